// Stores a byte buffer as a new file: free clusters, data sectors, FAT chain, directory entry,
// then the three FAT copies.

#include <algorithm>

#include "disk/disk.h"
#include "disk/disk_state.h"

namespace {

constexpr std::array<std::uint8_t, SECTOR_SIZE> ZERO_SECTOR{};

// The FAT as it stood before the call, put back when the call fails before its entry is on the
// disk: the clusters it linked then belong to no file and stay free.
class FatRollback {
public:
    FatRollback() : saved_(mutable_fat()) {}
    ~FatRollback()
    {
        if (!kept_) mutable_fat() = saved_;
    }
    void keep() { kept_ = true; }

private:
    Fat saved_;
    bool kept_ = false;
};

}  // namespace

int write_file(const char* name, std::uint8_t attribute, const std::uint8_t* data, std::int32_t size)
{
    if (size < 1) return ERR_BAD_SIZE;
    // A key that begins with 0xFF would read as the end of the directory.
    if (static_cast<std::uint8_t>(name[0]) == DIR_END) return ERR_BAD_NAME;

    const std::int32_t per_cluster = disk_geometry().sectors_per_cluster;
    const std::int32_t need = clusters_needed(size);
    const std::uint8_t first = first_free_cluster();
    if (need > count_free_clusters()) return ERR_DISK_FULL;
    const int existing = find_file(name);
    if (existing >= 0) return ERR_NAME_EXISTS;
    if (existing != NOT_FOUND) return existing;
    const int slot = find_free_entry();
    if (slot < 0) return slot;

    FatRollback rollback;
    Fat& fat = mutable_fat();
    std::int32_t remaining = size;
    std::int32_t data_sectors = 0;
    const std::uint8_t* source = data;
    std::uint8_t current = first;
    while (remaining > 0) {
        const ClusterLocation at = cluster_location(current);
        // The cluster's sectors, written in ascending order in one pass over its track: data
        // while it lasts, then zeros for the rest of the cluster.
        std::array<const std::uint8_t*, MAX_SECTOR_RUN> from{};
        const std::int32_t sectors = std::min<std::int32_t>(per_cluster, MAX_SECTOR_RUN);
        for (std::int32_t i = 0; i < sectors; ++i) {
            from[static_cast<std::size_t>(i)] = remaining > 0 ? source : ZERO_SECTOR.data();
            if (remaining > 0) {
                ++data_sectors;
                source += SECTOR_SIZE;
                remaining -= static_cast<std::int32_t>(SECTOR_SIZE);
            }
        }
        if (write_sectors(at.cylinder, at.head, at.sector, sectors, from.data()) != sectors) return ERR_SECTOR_NOT_FOUND;
        if (remaining <= 0) {
            fat[current] = static_cast<std::uint8_t>(FAT_LAST_BASE + 1 + (data_sectors - 1) % per_cluster);
        } else {
            // Taken for the moment, so that the search passes over it.
            fat[current] = FAT_RESERVED;
            const std::uint8_t next = first_free_cluster();
            fat[current] = next;
            current = next;
        }
    }

    const int added = add_entry(name, attribute, first);
    if (added != 0) return added;
    // The entry is on the disk: its clusters stay taken in memory whatever the FAT copies say.
    rollback.keep();
    return store_fat() ? WRITE_OK : ERR_SECTOR_NOT_FOUND;
}
