// A file of a BASIC disk as the companions read it: its directory entry found by its key, and its
// bytes gathered along its cluster chain.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "disk/basic_disk.h"

namespace tools {

enum class [[nodiscard]] FindResult {
    Found,
    NotFound,        // no live entry before the directory's end mark has that key
    SectorNotFound,  // a directory sector the search needs cannot be read
};

struct [[nodiscard]] FileLookup {
    FindResult result = FindResult::NotFound;
    std::optional<DirectoryEntry> entry;
};

// The entry of the file with that key, as find_file finds its slot.
FileLookup find_entry(BasicDisk& disk, const NameKey& key);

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
