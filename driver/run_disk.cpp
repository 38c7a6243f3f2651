// The run's disk image through the disk library's one open image.

#include "driver/run_disk.h"

#include <algorithm>
#include <vector>

#include "disk/disk.h"

OpenedDisk open_run_disk(const char* path)
{
    if (!open_disk_image(path)) return {DiskOpening::CannotOpen, 0};
    const std::uint8_t media = media_type();
    // A disk without a BASIC layout this tool knows is refused before anything is read or
    // written on it.
    if (!select_geometry(media)) {
        close_disk_image();
        return {DiskOpening::NoLayout, media};
    }
    load_fat();
    return {DiskOpening::Open, media};
}

void close_run_disk() { close_disk_image(); }

bool store_on_disk(const char* name, std::uint8_t attribute, std::span<const std::uint8_t> data,
                   std::span<const std::uint8_t> tail)
{
    // write_file reads whole sectors from where data starts: the tail must stand right behind the
    // data and fill its last sector, as the readers hand it; anything else is laid out so first.
    const auto size = static_cast<std::int32_t>(data.size());
    const std::size_t whole = (data.size() + SECTOR_SIZE - 1) / SECTOR_SIZE * SECTOR_SIZE;
    const bool in_place = data.size() + tail.size() >= whole && (tail.empty() || data.data() + data.size() == tail.data());
    if (in_place) return write_file(name, attribute, data.data(), size) == WRITE_OK;
    std::vector<std::uint8_t> sectors(data.begin(), data.end());
    const auto behind = static_cast<std::ptrdiff_t>(std::min(tail.size(), whole - data.size()));
    sectors.insert(sectors.end(), tail.begin(), tail.begin() + behind);
    sectors.resize(whole, 0);
    return write_file(name, attribute, sectors.data(), size) == WRITE_OK;
}

bool disk_has_name(const char* name) { return find_file(name) >= 0; }
