// The BASIC directory: 16-byte entries, sixteen to a sector, on the directory track.

#include <algorithm>
#include <cstring>

#include "disk/basic_disk.h"

namespace {

constexpr std::size_t KEY_DOT_SEARCH = 7;  // a dot is looked for among the first seven characters

}  // namespace

DirectoryEntry decode_directory_entry(const std::uint8_t* bytes)
{
    DirectoryEntry entry;
    std::copy_n(bytes + DIR_NAME_AT, entry.name.size(), entry.name.begin());
    entry.attribute = bytes[DIR_ATTRIBUTE_AT];
    entry.first_cluster = bytes[DIR_FIRST_CLUSTER_AT];
    return entry;
}

NameKey make_name_key(const char* name)
{
    NameKey key;
    key.fill(' ');
    const std::size_t length = std::strlen(name);
    const std::size_t search = std::min(length, KEY_DOT_SEARCH);
    const char* dot = static_cast<const char*>(std::memchr(name, '.', search));
    if (dot) {
        const std::size_t p = static_cast<std::size_t>(dot - name);
        std::copy_n(name, p, key.begin());
        // The extension is the characters after the dot and a zero byte, cut to three bytes.
        const std::size_t after = length - p - 1;
        if (after > 0) {
            const std::size_t taken = std::min(after, DIR_EXTENSION_BYTES);
            std::copy_n(dot + 1, taken, key.begin() + DIR_NAME_BYTES);
            if (taken < DIR_EXTENSION_BYTES) key[DIR_NAME_BYTES + taken] = 0;
        }
    }
    // A key that would begin with a space takes the name's first nine characters whole.
    if (key[0] == ' ') std::copy_n(name, std::min(length, key.size()), key.begin());
    return key;
}

std::int32_t BasicDisk::read_directory()
{
    const std::int32_t sectors = std::min<std::int32_t>(directory_sector_count(geometry_), MAX_DIRECTORY_SECTORS);
    const auto count = static_cast<std::size_t>(std::max(sectors, 0));
    image_.read_sectors({geometry_.dir_cylinder, geometry_.dir_head, geometry_.dir_first_sector},
                        std::span(*directory_).first(count * SECTOR_SIZE), std::span(directory_read_).first(count));
    return sectors;
}

SlotLookup BasicDisk::find_before_end_mark(const char* name) { return find_before_end_mark(make_name_key(name)); }

SlotLookup BasicDisk::find_before_end_mark(const NameKey& key) { return find_live_entry(key, PastEndMark::Stop); }

SlotLookup BasicDisk::find_anywhere(const NameKey& key) { return find_live_entry(key, PastEndMark::Look); }

SlotLookup BasicDisk::find_live_entry(const NameKey& key, PastEndMark past_end)
{
    SlotLookup found{DiskResult::NotFound, std::nullopt};
    for_each_slot([&](const DirectorySlot& slot) {
        if (!slot.bytes) {
            found = {DiskResult::SectorNotFound, std::nullopt};
            return true;
        }
        if (slot.bytes[0] == DIR_END) return past_end == PastEndMark::Stop;
        if (slot.bytes[0] == DIR_DELETED) return false;
        if (!std::equal(key.begin(), key.end(), slot.bytes + DIR_NAME_AT)) return false;
        found = {DiskResult::Ok, slot.index};
        return true;
    });
    return found;
}

SlotLookup BasicDisk::find_free_entry()
{
    SlotLookup found{DiskResult::DirectoryFull, std::nullopt};
    for_each_slot([&](const DirectorySlot& slot) {
        if (!slot.bytes) {
            found = {DiskResult::SectorNotFound, std::nullopt};
            return true;
        }
        if (slot.bytes[0] != DIR_END && slot.bytes[0] != DIR_DELETED) return false;
        found = {DiskResult::Ok, slot.index};
        return true;
    });
    return found;
}

DiskResult BasicDisk::add_entry(const char* name, std::uint8_t attribute, std::uint8_t first_cluster)
{
    return add_entry(make_name_key(name), attribute, first_cluster);
}

DiskResult BasicDisk::add_entry(const NameKey& key, std::uint8_t attribute, std::uint8_t first_cluster)
{
    const SlotLookup free = find_free_entry();
    if (!free.slot) return free.result;
    return place_entry(*free.slot, key, attribute, first_cluster).result;
}

// A sector write cut short, or failing after part of it landed, leaves the slot's first bytes new
// and the rest as they were. Were the name's first byte among them, a deleted slot would come back
// live with its old first cluster, which may be free or another file's. So the entry goes on the
// disk in two writes of its sector: first every byte but byte 0, which keeps the slot deleted (or
// the end mark) whatever part of that write lands; then byte 0, the one byte that makes it live.
// Every other byte of the sector is written as the disk holds it, so no other slot changes. A
// slot's 16 bytes lie inside one 512-byte block of the file on every D88 image laid out in
// 16-byte steps, and a device writes such a block whole: a power cut tears neither write inside
// the slot.
EntryWrite BasicDisk::place_entry(SlotIndex slot, const NameKey& key, std::uint8_t attribute, std::uint8_t first_cluster)
{
    const std::optional<CylHeadSector> at = slot_sector(slot);
    std::array<std::uint8_t, SECTOR_SIZE> sector;
    if (!at || !image_.read_sector(*at, sector)) return {DiskResult::SectorNotFound, false};
    std::uint8_t* entry = &sector[static_cast<std::size_t>(slot) % DIR_ENTRIES_PER_SECTOR * DIR_ENTRY_SIZE];
    if (entry[0] != DIR_END && entry[0] != DIR_DELETED) return {DiskResult::DirectoryFull, false};
    // Bytes 11 to 15 of the slot stay as they were.
    std::copy(key.begin() + 1, key.end(), entry + DIR_NAME_AT + 1);
    entry[DIR_ATTRIBUTE_AT] = attribute;
    entry[DIR_FIRST_CLUSTER_AT] = first_cluster;
    if (!image_.write_sector(*at, sector)) return {failed_write(*at), false};
    entry[0] = key[0];
    if (image_.write_sector(*at, sector)) return {DiskResult::Ok, true};
    return {failed_write(*at), !slot_dead(slot)};
}

bool BasicDisk::slot_dead(SlotIndex slot)
{
    const std::optional<CylHeadSector> at = slot_sector(slot);
    std::array<std::uint8_t, SECTOR_SIZE> sector;
    if (!at || !image_.read_sector(*at, sector)) return false;
    const std::uint8_t first = sector[static_cast<std::size_t>(slot) % DIR_ENTRIES_PER_SECTOR * DIR_ENTRY_SIZE];
    return first == DIR_END || first == DIR_DELETED;
}

bool BasicDisk::slot_holds(SlotIndex slot, std::span<const std::uint8_t, DIR_ENTRY_SIZE> bytes)
{
    const std::optional<CylHeadSector> at = slot_sector(slot);
    std::array<std::uint8_t, SECTOR_SIZE> sector;
    if (!at || !image_.read_sector(*at, sector)) return false;
    return std::equal(bytes.begin(), bytes.end(), &sector[static_cast<std::size_t>(slot) % DIR_ENTRIES_PER_SECTOR * DIR_ENTRY_SIZE]);
}

std::optional<CylHeadSector> BasicDisk::slot_sector(SlotIndex slot) const
{
    const std::int32_t sectors = std::min<std::int32_t>(directory_sector_count(geometry_), MAX_DIRECTORY_SECTORS);
    if (slot < 0 || slot >= sectors * static_cast<std::int32_t>(DIR_ENTRIES_PER_SECTOR)) return std::nullopt;
    return CylHeadSector{geometry_.dir_cylinder, geometry_.dir_head,
                         static_cast<std::uint8_t>(geometry_.dir_first_sector + static_cast<std::size_t>(slot) / DIR_ENTRIES_PER_SECTOR)};
}

template <typename Change>
DiskResult BasicDisk::change_slot(SlotIndex slot, Change change)
{
    const std::optional<CylHeadSector> at = slot_sector(slot);
    std::array<std::uint8_t, SECTOR_SIZE> sector;
    if (!at || !image_.read_sector(*at, sector)) return DiskResult::SectorNotFound;
    change(&sector[static_cast<std::size_t>(slot) % DIR_ENTRIES_PER_SECTOR * DIR_ENTRY_SIZE]);
    return image_.write_sector(*at, sector) ? DiskResult::Ok : failed_write(*at);
}

DiskResult BasicDisk::write_entry(SlotIndex slot, std::span<const std::uint8_t, DIR_ENTRY_SIZE> bytes)
{
    return change_slot(slot, [&](std::uint8_t* entry) { std::copy(bytes.begin(), bytes.end(), entry); });
}

DiskResult BasicDisk::delete_entry(SlotIndex slot)
{
    return change_slot(slot, [](std::uint8_t* entry) { entry[0] = DIR_DELETED; });
}
