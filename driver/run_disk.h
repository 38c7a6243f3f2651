// The disk image of a run: every call the run makes into the disk library, so that nothing else
// in the driver depends on how that library holds its image.
#pragma once

#include <cstdint>
#include <span>

enum class [[nodiscard]] DiskOpening {
    Open,        // open for update, its BASIC layout selected and its FAT loaded
    CannotOpen,  // the file cannot be opened for reading and writing
    NoLayout,    // a media type without a BASIC layout; the image is closed again
};

struct OpenedDisk {
    DiskOpening result;
    std::uint8_t media_type;
};

OpenedDisk open_run_disk(const char* path);
void close_run_disk();

// Stores data as a new file; the tail is what the last sector holds behind it. True when the file
// is on the disk.
[[nodiscard]] bool store_on_disk(const char* name, std::uint8_t attribute, std::span<const std::uint8_t> data,
                                 std::span<const std::uint8_t> tail);
// True when the directory holds the name.
[[nodiscard]] bool disk_has_name(const char* name);
