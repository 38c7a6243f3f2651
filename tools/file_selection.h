// Which files of a disk the NAME and PATTERN operands of a file command mean. A pattern is a
// shell-style pattern (*, ?, [...], fnmatch(3) without backslash escapes, since a backslash begins
// a name's own escapes) on the names as morvane-ls shows them; an operand without *, ? or [ is a
// name, looked up as every command looks a name up (exact, else the one name that differs only in
// case).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/basic_disk.h"
#include "tools/command_line.h"

namespace tools {

// True when the operand holds a pattern character (*, ? or [).
bool is_pattern(const char* operand);

// True when the name, as morvane-ls shows it, matches the pattern; `ignore_case` folds the ASCII
// letters.
bool name_matches(const NameKey& key, const char* pattern, bool ignore_case);

// The live files (before and behind the end mark, as morvane-ls lists them) that a pattern
// matches, in slot order: those that match it exactly, else those that match it but for the case
// of ASCII letters. Nothing when a directory sector cannot be read.
std::optional<std::vector<NameKey>> files_matching(BasicDisk& disk, const char* pattern);

// The files the operands mean, each once, in the order the operands give them (a pattern's in
// slot order). A pattern that matches no file, and a name no file has, are reported, one line
// each; nothing is then returned.
std::optional<std::vector<NameKey>> select_files(const CommandLine& tool, const char* image, BasicDisk& disk,
                                                 const std::vector<const char*>& operands);

}  // namespace tools
