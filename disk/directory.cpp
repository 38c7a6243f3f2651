// The BASIC directory: 16-byte entries, sixteen to a sector, on the directory track.

#include <algorithm>
#include <cstring>
#include <optional>

#include "disk/disk.h"
#include "disk/disk_state.h"

namespace {

constexpr std::size_t KEY_NAME_BYTES = 6;
constexpr std::size_t KEY_DOT_SEARCH = 7;  // a dot is looked for among the first seven characters

std::array<std::uint8_t, SECTOR_SIZE> directory_sector{};

std::int32_t directory_sectors() { return disk_geometry().dir_span - 1; }

std::uint8_t directory_sector_number(int index)
{
    return static_cast<std::uint8_t>(disk_geometry().dir_first_sector + index / static_cast<int>(DIR_ENTRIES_PER_SECTOR));
}

// The directory sectors of one walk, read together in one pass over the directory track.
constexpr std::size_t MAX_DIRECTORY_SECTORS = 23;
std::array<std::uint8_t, MAX_DIRECTORY_SECTORS * SECTOR_SIZE> directory_sectors_read{};

// Walks the directory slots in order, sector by sector, from the directory sectors as the image
// holds them when the walk starts. visit(index, entry bytes) returns a result to stop with, or
// nothing to go on; `exhausted` is the result once every slot has been passed. A directory
// sector that cannot be read ends the walk when it is reached.
template <typename Visit>
int walk_directory(int exhausted, Visit visit)
{
    const DiskGeometry& g = disk_geometry();
    const std::int32_t sectors = std::min<std::int32_t>(directory_sectors(), MAX_DIRECTORY_SECTORS);
    std::array<bool, MAX_DIRECTORY_SECTORS> read{};
    read_sectors(g.dir_cylinder, g.dir_head, g.dir_first_sector, sectors, directory_sectors_read.data(), read.data());
    for (std::int32_t n = 0; n < sectors; ++n) {
        if (!read[static_cast<std::size_t>(n)]) return ERR_SECTOR_NOT_FOUND;
        const std::uint8_t* sector = &directory_sectors_read[static_cast<std::size_t>(n) * SECTOR_SIZE];
        for (std::size_t slot = 0; slot < DIR_ENTRIES_PER_SECTOR; ++slot) {
            int index = static_cast<int>(n * DIR_ENTRIES_PER_SECTOR + slot);
            if (auto result = visit(index, &sector[slot * DIR_ENTRY_SIZE])) return *result;
        }
    }
    return exhausted;
}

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
            const std::size_t taken = std::min<std::size_t>(after, 3);
            std::copy_n(dot + 1, taken, key.begin() + KEY_NAME_BYTES);
            if (taken < 3) key[KEY_NAME_BYTES + taken] = 0;
        }
    }
    // A key that would begin with a space takes the name's first nine characters whole.
    if (key[0] == ' ') std::copy_n(name, std::min(length, key.size()), key.begin());
    return key;
}

int find_file(const char* name)
{
    const NameKey key = make_name_key(name);
    return walk_directory(NOT_FOUND, [&](int index, const std::uint8_t* entry) -> std::optional<int> {
        if (entry[0] == DIR_END) return NOT_FOUND;
        if (entry[0] == DIR_DELETED) return std::nullopt;
        if (std::equal(key.begin(), key.end(), entry + DIR_NAME_AT)) return index;
        return std::nullopt;
    });
}

int find_free_entry()
{
    return walk_directory(ERR_DIRECTORY_FULL, [](int index, const std::uint8_t* entry) -> std::optional<int> {
        if (entry[0] == DIR_END || entry[0] == DIR_DELETED) return index;
        return std::nullopt;
    });
}

int add_entry(const char* name, std::uint8_t attribute, std::uint8_t first_cluster)
{
    const NameKey key = make_name_key(name);
    const int index = find_free_entry();
    if (index < 0) return index;
    const DiskGeometry& g = disk_geometry();
    const std::uint8_t sector = directory_sector_number(index);
    // The walk that found the slot has just read its sector.
    std::copy_n(&directory_sectors_read[static_cast<std::size_t>(index) / DIR_ENTRIES_PER_SECTOR * SECTOR_SIZE],
                SECTOR_SIZE, directory_sector.begin());
    // Bytes 11 to 15 of the slot, and the other entries of the sector, stay as they were.
    std::uint8_t* entry = &directory_sector[(index % DIR_ENTRIES_PER_SECTOR) * DIR_ENTRY_SIZE];
    std::copy(key.begin(), key.end(), entry + DIR_NAME_AT);
    entry[DIR_ATTRIBUTE_AT] = attribute;
    entry[DIR_FIRST_CLUSTER_AT] = first_cluster;
    if (!write_sector(g.dir_cylinder, g.dir_head, sector, directory_sector.data())) return ERR_SECTOR_NOT_FOUND;
    return 0;
}
