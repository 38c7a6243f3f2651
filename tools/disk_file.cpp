/*
 * Finds a file's directory entry by its key and gathers a file's bytes by following its cluster
 * chain in the FAT. The entry from find_entry gives the first cluster that read_file starts from.
 * Both report failure in their result field, and read_file keeps the sectors it had read by then.
 */
#include "tools/disk_file.h"

#include <algorithm>
#include <array>

namespace tools {

FileLookup find_entry(BasicDisk& disk, const NameKey& key)
{
    FileLookup found;
    disk.for_each_slot([&](const DirectorySlot& slot) {
        if (!slot.bytes) {
            found.result = FindResult::SectorNotFound;
            return true;
        }
        // The end mark is tested before the key, so a slot behind it with the same key is not
        // found. Returning true ends the walk.
        if (slot.bytes[0] == DIR_END) return true;
        if (slot.bytes[0] == DIR_DELETED) return false;
        if (!std::equal(key.begin(), key.end(), slot.bytes + DIR_NAME_AT)) return false;
        found = {FindResult::Found, decode_directory_entry(slot.bytes)};
        return true;
    });
    return found;
}

FileBytes read_file(const BasicDisk& disk, std::uint8_t first_cluster)
{
    const DiskGeometry& g = disk.geometry();
    const Fat& fat = disk.fat();
    const auto per_cluster = static_cast<std::size_t>(g.sectors_per_cluster);
    std::array<bool, MAX_SECTOR_RUN> ok{};
    FileBytes file;
    int cluster = first_cluster;
    // A chain visits each cluster once at most: one step more than there are clusters is a loop.
    for (std::int32_t steps = 0; steps <= g.cluster_count; ++steps) {
        // Set before the checks, so a failure names the cluster it happened at.
        file.cluster = cluster;
        const auto c = static_cast<std::uint8_t>(cluster);
        // The range test comes first, so is_directory_cluster sees only clusters the disk has; the
        // last test keeps the run within ok.
        if (cluster >= g.cluster_count || disk.is_directory_cluster(c) || per_cluster > ok.size()) {
            file.result = ReadResult::ChainBroken;
            return file;
        }
        const std::uint8_t value = fat[c];
        std::size_t sectors = per_cluster;
        if (value == FAT_FREE || value == FAT_RESERVED) {
            file.result = ReadResult::ChainBroken;
            return file;
        }
        // With 8 sectors to a cluster, 0xC3 ends the chain after 3 sectors of this one, while 0xC0
        // and 0xC9 are broken.
        if (value >= FAT_LAST_BASE) {
            sectors = value - FAT_LAST_BASE;
            if (sectors == 0 || sectors > per_cluster) {
                file.result = ReadResult::ChainBroken;
                return file;
            }
        }
        const ClusterLocation at = disk.cluster_location(c);
        const std::size_t start = file.bytes.size();
        file.bytes.resize(start + sectors * SECTOR_SIZE);
        const std::span<bool> read = std::span(ok).first(sectors);
        disk.image().read_sectors({at.cylinder, at.head, at.sector}, std::span(file.bytes).subspan(start), read);
        for (std::size_t s = 0; s < sectors; ++s) {
            if (read[s]) continue;
            // Cuts off the first missing sector and what follows it: if read[1] is false in a run
            // of 3, one sector of the run stays.
            file.bytes.resize(start + s * SECTOR_SIZE);
            file.result = ReadResult::SectorNotFound;
            return file;
        }
        if (value >= FAT_LAST_BASE) return file;
        cluster = value;
    }
    file.result = ReadResult::ChainBroken;
    return file;
}

}  // namespace tools
