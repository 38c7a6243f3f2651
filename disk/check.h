// The consistency checks of a BASIC disk that every tool shares: the disk's size against its D88
// header, every sector of the directory track there, the three FAT copies alike, the directory
// track reserved in the FAT, every chain well formed and ending in a last-cluster value within its
// cluster's sector count, no chain through a free or reserved cluster, looping or leaving the
// disk, no cluster in two files or in none, and every sector of a file or of a free cluster there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/basic_disk.h"

enum class ProblemKind {
    DiskSize,
    FatCopyMissing,
    FatCopiesDiffer,
    DirectorySectorMissing,
    DirectoryClusterNotReserved,
    ChainLeavesDisk,
    ChainLoops,
    ChainThroughFreeCluster,
    ChainThroughReservedCluster,
    CrossLinked,
    BadLastCluster,
    DataSectorMissing,
    LostCluster,
    FreeClusterSectorMissing,
};

// The fixed word for scripts that names each kind, as "fat_copies_differ".
const char* kind_word(ProblemKind kind);

struct Problem {
    ProblemKind kind;
    std::optional<SlotIndex> entry;  // the directory slot of the file it concerns
    std::vector<int> clusters;       // the clusters (or FAT entries) it concerns
    std::string message;             // one English sentence, names as UTF-8 text
};

// A live directory entry and its chain.
struct FileInfo {
    SlotIndex index = 0;
    NameKey key{};
    std::uint8_t attribute = 0;
    std::uint8_t first_cluster = 0;
    std::vector<int> clusters;  // the chain as far as it is well formed
    int sectors = 0;            // its data sectors, by the FAT
};

struct DiskCheck {
    // The D88 header's write-protect byte is not zero: reported, and no tool writes the disk.
    bool write_protected = false;
    // False when no copy of the FAT can be read: the disk has nothing to check against, and only
    // the problems met before that are listed.
    bool fat_readable = true;
    std::vector<FileInfo> files;  // in slot order, up to the end mark or a sector that cannot be read
    int free_clusters = 0;        // as the allocator counts them
    long free_bytes = 0;
    std::vector<Problem> problems;  // empty for a consistent disk
};

// Reads the FAT as every tool does (copy 1, load_fat) and compares the other copies against it;
// when copy 1 cannot be read that is a problem, and the next copy that can stands in for the
// checks. Only reads the image.
DiskCheck check_disk(BasicDisk& disk);
