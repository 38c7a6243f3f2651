// Numbered names for tape files whose name the disk already holds.

#include "plan/disk_name.h"

#include <cstdio>

namespace {

constexpr int LAST_NUMBERED_NAME = 999;

}  // namespace

DiskName choose_disk_name(const char* tape_name, const std::function<bool(const char* name)>& name_taken)
{
    DiskName candidate{};
    std::snprintf(candidate.data(), candidate.size(), "%-6s", tape_name);
    for (int counter = 0; counter < LAST_NUMBERED_NAME && name_taken(candidate.data());) {
        ++counter;
        std::snprintf(candidate.data(), candidate.size(), "%-6s.%03d", tape_name, counter);
    }
    return candidate;
}
