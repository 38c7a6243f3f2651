// The name a T88 tape file is stored under on the disk.
#pragma once

#include <array>
#include <functional>

// At most 10 characters ("%-6s.%03d") and a terminator.
using DiskName = std::array<char, 11>;

// "%-6s", then "%-6s.001" to "%-6s.999": the first that name_taken denies. When all are taken the
// last one is still returned (its write then fails).
DiskName choose_disk_name(const char* tape_name, const std::function<bool(const char* name)>& name_taken);
