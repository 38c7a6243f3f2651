// The T88 tape image container, written down once: a 24-byte signature, then records of tag,
// body length and body.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// A T88 image opens with these 23 characters and a zero byte.
inline constexpr char T88_SIGNATURE[] = "PC-8801 Tape Image(T88)";
constexpr std::size_t T88_SIGNATURE_SIZE = sizeof T88_SIGNATURE;  // 24, the zero byte included

// True when the bytes begin with the whole signature, its zero byte included.
inline bool has_t88_signature(std::span<const std::uint8_t> start)
{
    return start.size() >= T88_SIGNATURE_SIZE &&
           std::equal(T88_SIGNATURE, T88_SIGNATURE + T88_SIGNATURE_SIZE, start.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Record: tag (u16), length of the body (u16), body. The next record starts at this one's
// start + 4 + length, whatever was taken from the body.
constexpr std::size_t T88_RECORD_HEADER_SIZE = 4;
constexpr std::size_t T88_TAG_AT = 0;
constexpr std::size_t T88_LENGTH_AT = 2;
constexpr std::uint16_t T88_TAG_END = 0x0000;
constexpr std::uint16_t T88_TAG_VERSION = 0x0001;    // body: minor, major
constexpr std::uint16_t T88_TAG_BLANK = 0x0100;      // body: start time, length
constexpr std::uint16_t T88_TAG_DATA = 0x0101;       // body: start time, length, data count, type, data
constexpr std::uint16_t T88_TAG_SPACE = 0x0102;      // body: start time, length, ...
constexpr std::uint16_t T88_TAG_BLOCK_END = 0x0103;  // body: start time, length, ...

// Version record body.
constexpr std::size_t T88_VERSION_SIZE = 2;
constexpr std::size_t T88_VERSION_MINOR_AT = 0;
constexpr std::size_t T88_VERSION_MAJOR_AT = 1;

// The timed records (blank, data, space, block end) begin with their start time on the tape, a
// u32 count of ticks.
constexpr std::size_t T88_START_TIME_AT = 0;
constexpr std::size_t T88_START_TIME_SIZE = 4;
constexpr std::uint32_t T88_TICKS_PER_SECOND = 4800;

// Data record body.
constexpr std::size_t T88_DATA_COUNT_AT = 8;
constexpr std::size_t T88_DATA_AT = 12;

// Block ends after a header until the file is complete: one closes the header block, the next
// the data.
constexpr int T88_BLOCK_ENDS_PER_FILE = 2;
