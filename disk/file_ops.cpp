// Files already on a BASIC disk: found by name, their chains followed and read, replaced,
// removed and renamed, each in a write order that a stop at any point leaves without a cross-link.

#include <algorithm>
#include <climits>

#include "disk/basic_disk.h"

FileLookup BasicDisk::lookup_file(const NameKey& key)
{
    // A live entry behind the end mark is a file too (morvane-ls lists it, and its name is
    // taken), so it can be read, removed and renamed like any other.
    const SlotLookup found = find_anywhere(key);
    if (!found.slot) return {found.result, std::nullopt, {}, {}};
    // find_anywhere's walk has just read the slot's sector into directory_.
    const std::uint8_t* bytes = &(*directory_)[static_cast<std::size_t>(*found.slot) * DIR_ENTRY_SIZE];
    FileLookup file{DiskResult::Ok, found.slot, decode_directory_entry(bytes), {}};
    std::copy_n(bytes, DIR_ENTRY_SIZE, file.bytes.begin());
    return file;
}

ChainWalk BasicDisk::file_chain(std::uint8_t first_cluster) const
{
    ChainWalk walk{DiskResult::BadChain, {}, 0};
    std::array<bool, SECTOR_SIZE> seen{};
    std::uint8_t cluster = first_cluster;
    for (;;) {
        if (cluster >= geometry_.cluster_count || seen[cluster]) return {DiskResult::BadChain, {}, 0};
        seen[cluster] = true;
        walk.clusters.push_back(cluster);
        const std::uint8_t next = fat_[cluster];
        if (next > FAT_LAST_BASE && next <= FAT_LAST_BASE + geometry_.sectors_per_cluster) {
            walk.result = DiskResult::Ok;
            walk.last_sectors = next - FAT_LAST_BASE;
            return walk;
        }
        // Free, reserved, 0xC0 itself or a last-cluster value past the cluster's sectors.
        if (next >= FAT_LAST_BASE) return {DiskResult::BadChain, {}, 0};
        cluster = next;
    }
}

FileBytes BasicDisk::read_file(const DirectoryEntry& entry) const
{
    const ChainWalk chain = file_chain(entry.first_cluster);
    if (chain.result != DiskResult::Ok) return {chain.result, {}};
    FileBytes file{DiskResult::Ok, {}};
    const std::size_t whole = (chain.clusters.size() - 1) * static_cast<std::size_t>(geometry_.sectors_per_cluster);
    file.bytes.resize((whole + static_cast<std::size_t>(chain.last_sectors)) * SECTOR_SIZE);
    std::size_t at = 0;
    std::array<bool, MAX_SECTOR_RUN> ok{};
    for (std::size_t i = 0; i < chain.clusters.size(); ++i) {
        const bool last = i + 1 == chain.clusters.size();
        const std::int32_t sectors = std::min<std::int32_t>(last ? chain.last_sectors : geometry_.sectors_per_cluster, MAX_SECTOR_RUN);
        const ClusterLocation place = cluster_location(chain.clusters[i]);
        const auto count = static_cast<std::size_t>(sectors);
        // A cluster's sectors lie on one track and are read in one walk of its records.
        image_.read_sectors({place.cylinder, place.head, place.sector}, std::span(file.bytes).subspan(at, count * SECTOR_SIZE),
                            std::span(ok).first(count));
        if (!std::all_of(ok.begin(), ok.begin() + sectors, [](bool b) { return b; })) return {DiskResult::SectorNotFound, {}};
        at += count * SECTOR_SIZE;
    }
    return file;
}

DiskResult BasicDisk::replace_file(const NameKey& key, std::uint8_t attribute, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> tail)
{
    if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return DiskResult::BadSize;
    const FileLookup old = lookup_file(key);
    if (!old.slot) return old.result;
    const ChainWalk old_chain = file_chain(old.entry.first_cluster);
    if (old_chain.result != DiskResult::Ok) return old_chain.result;
    // The old file keeps its clusters until the new one is whole, so both must fit at once.
    if (clusters_needed(static_cast<std::int32_t>(data.size())) > count_free_clusters()) return DiskResult::DiskFull;

    if (unwritable_for_store(static_cast<std::int32_t>(data.size()), *old.slot)) return DiskResult::SectorNotFound;

    const std::uint8_t first = first_free_cluster();
    Fat chained = fat_;
    if (const DiskResult written = write_chain(data, tail, chained); written != DiskResult::Ok) return written;
    const Fat previous = fat_;
    if (const DiskResult stored = replace_fat(chained); stored != DiskResult::Ok) return stored;

    // The entry's one sector write is the moment the file changes: the old chain, the new one.
    // Both are taken in the FAT, on the medium too, before it.
    std::array<std::uint8_t, DIR_ENTRY_SIZE> entry = old.bytes;
    entry[DIR_ATTRIBUTE_AT] = attribute;
    entry[DIR_FIRST_CLUSTER_AT] = first;
    const bool synced = image_.sync();
    const DiskResult swapped = synced ? write_entry(*old.slot, entry) : DiskResult::WriteFailed;
    if (swapped != DiskResult::Ok) {
        // Only a slot that reads back as the old entry lets the new chain go: one that may point
        // at it keeps both chains taken.
        if (!synced || slot_holds(*old.slot, old.bytes)) {
            static_cast<void>(replace_fat(previous));
            fat_ = previous;
        }
        return swapped;
    }
    // The new entry reaches the medium before the old chain is freed.
    if (!image_.sync()) return DiskResult::WriteFailed;
    Fat freed = fat_;
    for (const std::uint8_t c : old_chain.clusters) freed[c] = FAT_FREE;
    if (const DiskResult released = replace_fat(freed); released != DiskResult::Ok) return released;
    return image_.sync() ? DiskResult::Ok : DiskResult::WriteFailed;
}

DiskResult BasicDisk::remove_file(const NameKey& key)
{
    const FileLookup found = lookup_file(key);
    if (!found.slot) return found.result;
    const ChainWalk chain = file_chain(found.entry.first_cluster);
    if (chain.result != DiskResult::Ok) return chain.result;
    const std::optional<CylHeadSector> at = slot_sector(*found.slot);
    const FatPlace fat = fat_place();
    if (!at || !image_.sector_writable(*at) || !image_.sectors_writable({fat.cylinder, fat.head, fat.sectors[0]}, 3))
        return DiskResult::SectorNotFound;
    if (const DiskResult deleted = delete_entry(*found.slot); deleted != DiskResult::Ok) return deleted;
    // The entry is gone on the medium before its clusters are freed: a power cut between the two
    // leaves them lost, never an entry on free clusters.
    if (!image_.sync()) return DiskResult::WriteFailed;
    Fat freed = fat_;
    for (const std::uint8_t c : chain.clusters) freed[c] = FAT_FREE;
    if (const DiskResult released = replace_fat(freed); released != DiskResult::Ok) return released;
    return image_.sync() ? DiskResult::Ok : DiskResult::WriteFailed;
}

DiskResult BasicDisk::rename_file(const NameKey& from, const NameKey& to)
{
    if (to[0] == DIR_END || to[0] == DIR_DELETED) return DiskResult::BadName;
    const FileLookup found = lookup_file(from);
    if (!found.slot) return found.result;
    const SlotLookup taken = find_anywhere(to);
    if (taken.slot) return DiskResult::NameExists;
    if (taken.result != DiskResult::NotFound) return taken.result;
    std::array<std::uint8_t, DIR_ENTRY_SIZE> entry = found.bytes;
    std::copy(to.begin(), to.end(), entry.begin() + DIR_NAME_AT);
    if (const DiskResult renamed = write_entry(*found.slot, entry); renamed != DiskResult::Ok) return renamed;
    return image_.sync() ? DiskResult::Ok : DiskResult::WriteFailed;
}

DiskResult BasicDisk::set_attribute(const NameKey& key, std::uint8_t attribute)
{
    const FileLookup found = lookup_file(key);
    if (!found.slot) return found.result;
    std::array<std::uint8_t, DIR_ENTRY_SIZE> entry = found.bytes;
    entry[DIR_ATTRIBUTE_AT] = attribute;
    if (const DiskResult written = write_entry(*found.slot, entry); written != DiskResult::Ok) return written;
    return image_.sync() ? DiskResult::Ok : DiskResult::WriteFailed;
}
