// A file of a BASIC disk as the companions read it: found by the name morvane-ls shows, and its
// bytes gathered along its cluster chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "disk/basic_disk.h"

namespace tools {

enum class [[nodiscard]] FindResult {
    Found,
    NotFound,        // no live entry before the directory's end mark shows that name
    SectorNotFound,  // a directory sector the search needs cannot be read
};

struct [[nodiscard]] FileLookup {
    FindResult result = FindResult::NotFound;
    std::optional<DirectoryEntry> entry;
};

// The first live entry, in slot order, whose name morvane-ls shows as `name` (display_name:
// NAME or NAME.EXT, padding spaces cut, katakana as UTF-8, other bytes \xNN).
FileLookup find_by_display_name(BasicDisk& disk, std::string_view name);

enum class [[nodiscard]] ReadResult {
    Ok,
    SectorNotFound,  // a data sector of the chain is not in the image
    ChainBroken,     // the chain runs off the disk, onto the directory track, through a free or
                     // reserved cluster, into a bad last-cluster value, or loops
};

struct [[nodiscard]] FileBytes {
    ReadResult result = ReadResult::Ok;
    std::vector<std::uint8_t> bytes;  // whole sectors; on failure those read before it
    int cluster = 0;                  // on failure, the cluster where reading stopped
};

// The file's data sectors in chain order, from first_cluster, as FAT copy 1 gives them: every
// sector of each cluster but the last, and of the last the count its 0xC0 + n value says.
FileBytes read_file(const BasicDisk& disk, std::uint8_t first_cluster);

}  // namespace tools
