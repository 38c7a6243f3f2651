#include "disk/cluster_map.h"

std::vector<ClusterCell> cluster_map(const BasicDisk& disk, const DiskCheck& check)
{
    if (!check.fat_readable) return {};
    const DiskGeometry& g = disk.geometry();
    const Fat& fat = disk.fat();
    std::vector<ClusterCell> cells(static_cast<std::size_t>(g.cluster_count));
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::uint8_t v = fat[c];
        const auto cluster = static_cast<std::uint8_t>(c);
        if (disk.is_directory_cluster(cluster) || v == FAT_RESERVED)
            cells[c].use = ClusterUse::Reserved;
        else if (v == FAT_FREE)
            cells[c].use = ClusterUse::Free;
        else
            cells[c].use = ClusterUse::Lost;
    }
    // A chain is only followed while it is well formed, so every cluster of one is within the disk
    // and taken in the FAT; a cluster a second chain reaches is shared by both.
    for (std::size_t f = 0; f < check.files.size(); ++f) {
        for (const int c : check.files[f].clusters) {
            if (c < 0 || static_cast<std::size_t>(c) >= cells.size()) continue;
            ClusterCell& cell = cells[static_cast<std::size_t>(c)];
            if (cell.file >= 0) {
                cell.use = ClusterUse::CrossLinked;
                continue;
            }
            cell.use = ClusterUse::File;
            cell.file = static_cast<int>(f);
        }
    }
    return cells;
}

const char* use_word(ClusterUse use)
{
    switch (use) {
    case ClusterUse::Free: return "free";
    case ClusterUse::Reserved: return "reserved";
    case ClusterUse::File: return "file";
    case ClusterUse::Lost: return "lost";
    case ClusterUse::CrossLinked: return "cross_linked";
    }
    return "free";
}
