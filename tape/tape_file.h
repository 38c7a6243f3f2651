// What both tape readers share: the 16-byte header block that opens every file on a tape, the
// name taken from it, and the one staging buffer in which a file's bytes are gathered before they
// are handed to write_file in a single call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/n88_file.h"

// Tape header block: ten sync bytes 0xD3, then six name bytes with no terminator.
constexpr std::size_t TAPE_HEADER_SIZE = 16;
constexpr std::size_t TAPE_SYNC_COUNT = 10;
constexpr std::uint8_t TAPE_SYNC_BYTE = 0xD3;
constexpr std::size_t TAPE_NAME_AT = 10;
constexpr std::size_t TAPE_NAME_SIZE = 6;

using TapeHeaderBlock = std::array<std::uint8_t, TAPE_HEADER_SIZE>;

// The name of a tape file: the six name bytes cut at the first space in positions 1 to 5, and a
// terminator. Bytes pass as they are, with no code-page conversion.
using TapeFileName = std::array<char, TAPE_NAME_SIZE + 1>;

// True when the first ten of the 16 bytes at block are all sync bytes; the name is not looked at.
bool is_tape_header(const std::uint8_t* block);
TapeFileName take_tape_name(const std::uint8_t* block);

constexpr std::int32_t STAGING_SIZE = 65536;

// The bytes of the tape file being gathered. A file longer than the buffer does not fit: the
// bytes that fit are kept, the rest are dropped and `overflowed` says so, and the file is then
// never stored.
struct StagingBuffer {
    std::array<std::uint8_t, STAGING_SIZE> bytes{};
    std::int32_t fill = 0;
    bool overflowed = false;
};

// The one buffer of the run, all zero at program start.
const StagingBuffer& staging();
// All bytes to zero, nothing gathered.
void clear_staging();
// Nothing gathered, the bytes left as they are: the tail of a short file's last sector then
// holds what an earlier, longer file left there.
void reset_staging();
// Appends count bytes behind the fill count; what would not fit is dropped and marks the
// buffer overflowed.
void stage_bytes(const std::uint8_t* bytes, std::int32_t count);
// Cuts the fill count back (trim_to_end_mark), never beyond the gathered bytes.
void set_staging_fill(std::int32_t fill);
