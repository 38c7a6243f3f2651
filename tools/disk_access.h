// How the file commands open a disk, and how they name what went wrong: one English line on
// standard error for each failure, through tools::fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "disk/basic_disk.h"
#include "tools/command_line.h"

namespace tools {

// Opens disk `disk_number` of the D88 file at path through `files` (a shared lock for ReadOnly, an
// exclusive one, waited for, for ReadWrite); what keeps it from opening is reported.
std::optional<DiskImage> open_image(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number,
                                    Access access);

// The BASIC disk of an opened image; a media type without a BASIC layout is reported.
std::optional<BasicDisk> basic_disk_of(const CommandLine& tool, const char* path, DiskImage image);

// Opens disk `disk_number` of the D88 file at path as a BASIC disk, with a shared lock, for a
// command that only reads it. A disk that is not a BASIC disk this toolset can read (the
// refusal NotBasicDisk) is reported and refused; a damaged or write-protected one is read.
std::optional<BasicDisk> open_for_reading(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number);
// The same for an image already opened.
std::optional<BasicDisk> basic_disk_for_reading(const CommandLine& tool, const char* path, DiskImage image);

// Opens it with an exclusive lock, waiting while another tool holds the disk, for a command that
// writes it, and checks it as morvane does before its first write: a write-protected disk, one
// that is not a BASIC disk and a damaged one are reported and refused, nothing written.
std::optional<BasicDisk> open_for_writing(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number);

// The key of a NAME operand, typed as morvane-ls shows names; reported when it reads as none.
std::optional<NameKey> name_operand(const CommandLine& tool, const char* text);
// The file a NAME operand means on the disk (match_name): the exact name, else the one name that
// matches it but for the case of ASCII letters, as the disk holds it. When none does, the typed
// key itself, which the command's own lookup then reports missing. Nothing, reported ("IMAGE:
// 'hello' is not on the disk, and 'Hello' and 'HELLO' ..."), when two or more match but for case.
std::optional<NameKey> file_name_on_disk(const CommandLine& tool, const char* image, BasicDisk& disk,
                                         const NameKey& typed);
// The key of a name a file is to take: as name_operand, and reported unless check_new_name
// takes it.
std::optional<NameKey> new_name_operand(const CommandLine& tool, const char* text);
// Reports a key that check_new_name refuses ("WHAT is not a valid file name: why"); true when
// it takes the key.
bool accept_new_name(const CommandLine& tool, const NameKey& key, const std::string& what);

// The name of a key as morvane-ls shows it, quoted for a message.
std::string quoted(const NameKey& key);

// What a failed disk operation means, for a message: "no such file on the disk", ...
const char* result_text(DiskResult result);
// result_text for the file typed; for NotFound, the names on the disk near it as well (the same
// but for case, one character apart, or the same name part): "no such file on the disk; near
// it: 'HELLO.001'".
std::string lookup_text(BasicDisk& disk, const NameKey& typed, DiskResult result);

}  // namespace tools
