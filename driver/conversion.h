// One run of morvane: morvane TAPE DISK copies the programs of the tape image onto the disk image.
#pragma once

#include "common/file_store.h"

// Takes the program's argument count and vector; returns the exit status: 255 for too few
// arguments, 1 when the disk image or the tape cannot be opened (a write-protected disk, a tape
// that is no regular file), the disk has a media type without a BASIC layout, is no N88-BASIC
// disk or has a damaged directory or FAT, 0 otherwise. Everything it prints goes to standard
// output; SIGPIPE is ignored from the start, so that a closed standard output stops nothing.
int run_conversion(int argc, char* argv[]);
// The same, reaching the disk image and the tape through `files` (a test's wrapping store, a
// fuzzer's bytes).
int run_conversion(int argc, char* argv[], StoreOpener& files);
