// The consistency checks of a BASIC disk that every tool shares: a regular file with a whole D88
// header, the disk's size against that header, every sector of the directory track there and
// writable, the three FAT copies alike, only bytes an N88 FAT holds for a cluster, the directory
// track reserved in the FAT, no live entry behind the end mark, every chain (of the entries behind
// the end mark too) well formed and ending in a last-cluster value within its cluster's sector
// count, no chain through a free or reserved cluster, looping or leaving the disk, no cluster in
// two files or in none, and every sector of a file or of a free cluster there.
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
    NotRegularFile,              // a device, a pipe or a socket: no disk image
    HeaderMissing,               // the disk holds fewer bytes than a D88 header
    DiskSizeBelowHeader,         // the header's size field is smaller than the header itself
    DirectorySectorNotWritable,  // there and read, but its record overlaps another or two tracks reach it
    FatCopyNotWritable,
    BadFatByte,                  // a FAT entry no N88 FAT holds for a cluster
    EntryAfterEnd,               // a live entry behind the first end mark, which BASIC does not see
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
    bool after_end = false;     // it stands behind the first end mark
};

struct DiskCheck {
    // The D88 header's write-protect byte is not zero: reported, and no tool writes the disk.
    bool write_protected = false;
    // False when no copy of the FAT can be read: the disk has nothing to check against, and only
    // the problems met before that are listed.
    bool fat_readable = true;
    // The live entries (first byte neither DIR_END nor DIR_DELETED) in slot order, the ones behind
    // the end mark included, up to a directory sector that cannot be read.
    std::vector<FileInfo> files;
    int free_clusters = 0;        // as the allocator counts them
    long free_bytes = 0;
    std::vector<Problem> problems;  // empty for a consistent disk
};

// Reads the FAT as every tool does (copy 1, load_fat) and compares the other copies against it;
// when copy 1 cannot be read that is a problem, and the next copy that can stands in for the
// checks. Only reads the image.
DiskCheck check_disk(BasicDisk& disk);
