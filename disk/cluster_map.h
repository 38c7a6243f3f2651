// What each cluster of a BASIC disk holds, by the FAT and the chains the checks followed: one cell
// a cluster, for a map of the disk on which a damaged one shows where.
#pragma once

#include <vector>

#include "disk/basic_disk.h"
#include "disk/check.h"

enum class ClusterUse {
    Free,         // marked free in the FAT and not on the directory track: a file can be given it
    Reserved,     // marked reserved, or on the directory track
    File,         // in the chain of one live entry
    Lost,         // taken in the FAT but in no file's chain
    CrossLinked,  // in the chains of two or more live entries
};

struct ClusterCell {
    ClusterUse use = ClusterUse::Free;
    int file = -1;  // for File and CrossLinked: the index into DiskCheck::files of the first chain that holds it
};

// One cell for each cluster of the disk, from the FAT the tools read (copy 1) and the files of
// `check` (check_disk of the same disk): the chains as far as they are well formed. Nothing when
// the check found no FAT it could read.
std::vector<ClusterCell> cluster_map(const BasicDisk& disk, const DiskCheck& check);

// The fixed word for scripts that names each use, as "cross_linked".
const char* use_word(ClusterUse use);
