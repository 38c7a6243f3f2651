// What the modules of the disk side share among themselves and nobody else sees.
#pragma once

#include "disk/disk.h"

// The in-memory FAT, which write_file changes entry by entry.
Fat& mutable_fat();
// Puts the geometry and the FAT back to all zero, as before any image was opened.
void reset_layout();

// Sectors first .. first + count - 1 of one track (count at most MAX_SECTOR_RUN), found in one
// walk of the track's records, each transferred as read_sector and write_sector would.
constexpr int MAX_SECTOR_RUN = 32;
// ok[i] tells whether sector first + i was read into dest + 256 i.
void read_sectors(std::uint8_t cylinder, std::uint8_t head, std::uint8_t first, int count, std::uint8_t* dest,
                  bool* ok);
// Writes src[i] to sector first + i in ascending order and stops at the first that cannot be
// written; returns how many were.
int write_sectors(std::uint8_t cylinder, std::uint8_t head, std::uint8_t first, int count,
                  const std::uint8_t* const* src);
