// The D88 container, written down once: a 688-byte header, then tracks of sector records. A file
// may hold several disks one after another, each a header and its tracks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "common/n88_file.h"

// D88 header: 688 bytes at the start of each disk.
constexpr std::size_t D88_HEADER_SIZE = 0x2B0;
constexpr std::size_t D88_NAME_AT = 0x00;
constexpr std::size_t D88_NAME_SIZE = 17;  // ends at its first zero byte, if any
constexpr std::size_t D88_WRITE_PROTECT_AT = 0x1A;
constexpr std::size_t D88_MEDIA_TYPE_AT = 0x1B;
constexpr std::size_t D88_DISK_SIZE_AT = 0x1C;  // u32: size of this disk, header included; the next
                                                // disk of the file starts where it ends
constexpr std::size_t D88_TRACK_TABLE_AT = 0x20;  // u32 offset of each track's first record, from
                                                  // the start of the disk's header
constexpr std::size_t D88_TRACK_COUNT = 164;

// Sector record: a 16-byte header, then the data.
constexpr std::size_t D88_RECORD_HEADER_SIZE = 16;
constexpr std::size_t D88_RECORD_CYLINDER_AT = 0;
constexpr std::size_t D88_RECORD_HEAD_AT = 1;
constexpr std::size_t D88_RECORD_SECTOR_AT = 2;
constexpr std::size_t D88_RECORD_SIZE_CODE_AT = 3;  // 128 << n bytes
constexpr std::size_t D88_RECORD_SECTORS_AT = 4;    // u16: sectors in this track
constexpr std::size_t D88_RECORD_DENSITY_AT = 6;    // 0x00 double, 0x40 single density
constexpr std::size_t D88_RECORD_DELETED_AT = 7;
constexpr std::size_t D88_RECORD_STATUS_AT = 8;
constexpr std::size_t D88_RECORD_DATA_SIZE_AT = 14;  // u16: bytes of data that follow

// The sector of a BASIC disk (SECTOR_SIZE, common/n88_file.h): every transfer moves 256 bytes.

// Media type byte. The two with a BASIC layout this toolset knows: 2D and 2HD.
constexpr std::uint8_t MEDIA_2D = 0x00;
constexpr std::uint8_t MEDIA_2HD = 0x20;
// Media type 0x40 (1DD) has one track per cylinder; every other type two, head 0 first.
constexpr std::uint8_t D88_MEDIA_1DD = 0x40;
// The other media types the container names: 2DD and 1D.
constexpr std::uint8_t D88_MEDIA_2DD = 0x10;
constexpr std::uint8_t D88_MEDIA_1D = 0x30;
