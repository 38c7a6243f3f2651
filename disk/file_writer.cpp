// Stores a byte buffer as a new file: free clusters, data sectors, the FAT copies with the new
// chain, then the directory entry. Until the entry is written no file points at the clusters, so
// a stop anywhere leaves them at worst taken and in no file. Every sector the store writes is
// looked at first: when one is missing or may not be written, nothing is.

#include <algorithm>

#include "disk/basic_disk.h"

namespace {

constexpr std::array<std::uint8_t, SECTOR_SIZE> ZERO_SECTOR{};

}  // namespace

DiskResult BasicDisk::write_file(const char* name, std::uint8_t attribute, std::span<const std::uint8_t> data,
                                 std::span<const std::uint8_t> tail)
{
    return write_file(make_name_key(name), attribute, data, tail);
}

DiskResult BasicDisk::write_file(const NameKey& key, std::uint8_t attribute, std::span<const std::uint8_t> data,
                                 std::span<const std::uint8_t> tail)
{
    const SlotLookup slot = check_new_file(key, data.size(), count_free_clusters(), geometry_,
                                           [&] { return find_anywhere(key); }, [&] { return find_free_entry(); });
    if (!slot.slot) return slot.result;
    return write_new_file(*slot.slot, key, attribute, data, tail);
}

DiskResult BasicDisk::write_new_file(SlotIndex slot, const NameKey& key, std::uint8_t attribute,
                                     std::span<const std::uint8_t> data, std::span<const std::uint8_t> tail)
{
    if (unwritable_for_store(static_cast<std::int32_t>(data.size()), slot)) return DiskResult::SectorNotFound;

    const std::uint8_t first = first_free_cluster();
    Fat chained = fat_;
    if (const DiskResult written = write_chain(data, tail, chained); written != DiskResult::Ok) return written;

    const Fat previous = fat_;
    const DiskResult stored = replace_fat(chained);
    if (stored != DiskResult::Ok) return stored;
    // The data and the FAT copies reach the medium before the entry that points at them, so that
    // a power cut leaves no entry on clusters the FAT there calls free.
    EntryWrite added{DiskResult::WriteFailed, false};
    if (image_.sync()) added = place_entry(slot, key, attribute, first);
    // The entry reaches the medium before the file is reported stored.
    if (added.result == DiskResult::Ok) return image_.sync() ? DiskResult::Ok : DiskResult::WriteFailed;
    if (added.maybe_live) return added.result;  // the chain stays taken: at worst lost clusters
    // No entry points at the new chain: the old table goes back to the copies (best effort) and
    // stays in memory whatever they take, so that the clusters are handed out again.
    static_cast<void>(replace_fat(previous));
    fat_ = previous;
    return added.result;
}

std::optional<CylHeadSector> BasicDisk::unwritable_for_store(const Fat& table, std::int32_t size, SlotIndex slot) const
{
    // The clusters write_chain takes: the lowest free ones, in ascending order.
    const std::int32_t sectors = std::min<std::int32_t>(geometry_.sectors_per_cluster, MAX_SECTOR_RUN);
    std::int32_t left = clusters_needed(size);
    for (std::int32_t c = 0; c < geometry_.cluster_count && left > 0; ++c) {
        const auto cluster = static_cast<std::uint8_t>(c);
        if (table[cluster] != FAT_FREE || is_directory_cluster(cluster)) continue;
        const ClusterLocation at = cluster_location(cluster);
        if (!image_.sectors_writable({at.cylinder, at.head, at.sector}, sectors))
            for (std::int32_t i = 0; i < sectors; ++i) {
                const CylHeadSector s{at.cylinder, at.head, static_cast<std::uint8_t>(at.sector + i)};
                if (!image_.sector_writable(s)) return s;
            }
        --left;
    }
    const FatPlace fat = fat_place();
    for (const std::uint8_t sector : fat.sectors)
        if (!image_.sector_writable({fat.cylinder, fat.head, sector})) return CylHeadSector{fat.cylinder, fat.head, sector};
    const std::optional<CylHeadSector> entry = slot_sector(slot);
    if (!entry) return CylHeadSector{geometry_.dir_cylinder, geometry_.dir_head, 0};
    if (!image_.sector_writable(*entry)) return entry;
    return std::nullopt;
}

DiskResult BasicDisk::write_chain(std::span<const std::uint8_t> data, std::span<const std::uint8_t> tail, Fat& chained)
{
    const auto size = static_cast<std::int32_t>(data.size());
    const std::int32_t per_cluster = geometry_.sectors_per_cluster;
    const std::uint8_t first = ::first_free_cluster(geometry_, chained);

    // The last data sector when the data ends inside it: the data's last bytes, then the tail.
    std::array<std::uint8_t, SECTOR_SIZE> last{};
    const std::size_t last_bytes = data.size() % SECTOR_SIZE;
    if (last_bytes != 0) {
        std::copy(data.end() - static_cast<std::ptrdiff_t>(last_bytes), data.end(), last.begin());
        const std::size_t filled = std::min(tail.size(), SECTOR_SIZE - last_bytes);
        std::copy_n(tail.begin(), filled, last.begin() + static_cast<std::ptrdiff_t>(last_bytes));
    }

    std::int32_t remaining = size;
    std::int32_t data_sectors = 0;
    std::size_t source = 0;  // where the next data sector starts in data
    std::uint8_t current = first;
    while (remaining > 0) {
        const ClusterLocation at = cluster_location(current);
        // The cluster's sectors, written in ascending order in one pass over its track: data
        // while it lasts, then zeros for the rest of the cluster.
        std::array<const std::uint8_t*, MAX_SECTOR_RUN> from{};
        const std::int32_t sectors = std::min<std::int32_t>(per_cluster, MAX_SECTOR_RUN);
        for (std::int32_t i = 0; i < sectors; ++i) {
            const std::uint8_t* sector = ZERO_SECTOR.data();
            if (remaining > 0) {
                sector = remaining >= static_cast<std::int32_t>(SECTOR_SIZE) ? data.data() + source : last.data();
                ++data_sectors;
                source += SECTOR_SIZE;
                remaining -= static_cast<std::int32_t>(SECTOR_SIZE);
            }
            from[static_cast<std::size_t>(i)] = sector;
        }
        const auto run = std::span<const std::uint8_t* const>(from.data(), static_cast<std::size_t>(sectors));
        if (const int written = image_.write_sectors({at.cylinder, at.head, at.sector}, run); written != sectors)
            return failed_write({at.cylinder, at.head, static_cast<std::uint8_t>(at.sector + written)});
        if (remaining <= 0) {
            chained[current] = static_cast<std::uint8_t>(FAT_LAST_BASE + 1 + (data_sectors - 1) % per_cluster);
        } else {
            // Taken for the moment, so that the search passes over it.
            chained[current] = FAT_RESERVED;
            const std::uint8_t next = ::first_free_cluster(geometry_, chained);
            chained[current] = next;
            current = next;
        }
    }
    return DiskResult::Ok;
}
