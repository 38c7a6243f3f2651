/*
 * Sorts the bytes of one directory-track sector into blank, auto-start or other, and copies out a
 * command only in the auto-start case. Reading and decoding are apart, so bytes from elsewhere can
 * be decoded too.
 */
#include "disk/id_sector.h"

#include <algorithm>
#include <array>

IdSector decode_id_sector(std::span<const std::uint8_t, SECTOR_SIZE> bytes)
{
    IdSector id;
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
        id.state = IdSectorState::Blank;
        return id;
    }
    const auto text = bytes.begin() + ID_AUTO_START_AT;
    // With no zero byte after the mark, end is bytes.end() and the command fills the rest of the
    // sector.
    const auto end = std::find(text, bytes.end(), 0);
    // The command runs to its first zero byte.
    const bool marked = std::equal(bytes.begin(), text, std::begin(ID_AUTO_START_MARK));
    if (!marked || end == text) {
        id.state = IdSectorState::Other;
        return id;
    }
    id.state = IdSectorState::AutoStart;
    id.command.assign(text, end);
    return id;
}

IdSector read_id_sector(const BasicDisk& disk)
{
    const DiskGeometry& g = disk.geometry();
    std::array<std::uint8_t, SECTOR_SIZE> bytes;
    // The empty braces give the default state, Missing.
    if (!disk.image().read_sector({g.dir_cylinder, g.dir_head, id_sector_number(g)}, bytes)) return {};
    return decode_id_sector(bytes);
}
