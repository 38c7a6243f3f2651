// Every text that morvane prints, kept in one place. The texts are Shift-JIS (code page 932)
// bytes, as the PC-8801's own console shows them; messages.cpp gives each beside its readable
// form. Every message goes to standard output; the tool prints nothing to standard error.
#pragma once

// The run.
extern const char MSG_BANNER[];             // first line of every run
extern const char MSG_NOTICE[];             // what the tool does, then an empty line
extern const char MSG_USAGE[];              // %s: the name the tool was started under
extern const char MSG_USAGE_NOTE[];
extern const char MSG_OPEN_FAILED[];        // %s: the path that failed to open
extern const char MSG_UNSUPPORTED_MEDIA[];  // %s: the disk image path, %02X: its media type
extern const char MSG_NOT_BASIC_DISK[];     // %s: the disk image path
extern const char MSG_DISK_DAMAGED[];       // %s: the disk image path
extern const char MSG_OPEN_AS_CMT[];        // %s: the tape path
extern const char MSG_OPEN_AS_T88[];        // %s: the tape path
extern const char MSG_FINISHED[];

// The tape readers. The two found lines end without a line end: the outcome completes them.
extern const char MSG_T88_VERSION[];   // %d.%d: major, minor
extern const char MSG_FOUND_T88[];     // %-6s: the tape file name
extern const char MSG_FOUND_CMT[];     // %-6s: the tape file name
extern const char MSG_WRITE_DONE[];    // %s: the name the file was stored under
extern const char MSG_WRITE_FAILED[];  // %s: the name the file was to be stored under
extern const char MSG_NO_DATA[];

// printf to standard output with one of the texts above as the format.
void print_message(const char* format, ...);
