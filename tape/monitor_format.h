// Machine code on tape as the monitor's W command writes it, written down once: a header block
// (0x3A, load address high byte, low byte, checksum), data blocks (0x3A, length 1-255, that many
// bytes, checksum), and an end block (0x3A, 0x00, 0x00). Each checksum makes the bytes after the
// 0x3A sum to 0 modulo 256. Such a file carries no name.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t MONITOR_BLOCK_MARK = 0x3A;

// Header block: mark, address high, address low, checksum.
constexpr std::size_t MONITOR_HEADER_SIZE = 4;
constexpr std::size_t MONITOR_ADDRESS_AT = 1;

// Data block: mark, length, the bytes, checksum. A length of 0 is the end block.
constexpr std::size_t MONITOR_LENGTH_AT = 1;
constexpr std::size_t MONITOR_BLOCK_OVERHEAD = 3;
constexpr std::size_t MONITOR_MAX_BLOCK_DATA = 255;
