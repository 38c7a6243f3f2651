// What both tape readers share: the 16-byte header block that opens every file on a tape, the
// name taken from it, and the staging buffer in which a file's bytes are gathered before they are
// handed on whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

// The fill count once trailing zero bytes, at most 256 of them, are cut back to a 0x1A end mark;
// fill unchanged when another byte or nothing but zeros is met first.
std::int32_t trim_to_end_mark(const std::uint8_t* bytes, std::int32_t fill);

// The largest tape file a reader gathers: the 64 KiB the machine loads it into.
constexpr std::int32_t STAGING_SIZE = MAX_FILE_SIZE;

// A disk stores a file in whole sectors (SECTOR_SIZE), so the bytes behind a file up to the next
// multiple of a sector reach the disk in its last sector: the tail.

// The bytes of the tape file being gathered, all zero when made. A file longer than the buffer
// does not fit: the bytes that fit are kept, the rest are counted and dropped, `overflowed` says
// so, and such a file is never stored.
class StagingBuffer {
public:
    // All bytes to zero, nothing gathered.
    void clear_staging();
    // Nothing gathered, the bytes left as they are: the tail of a short file's last sector then
    // holds what an earlier, longer file left there.
    void reset_staging();
    // Appends the bytes behind the fill count; what would not fit is dropped and marks the
    // buffer overflowed.
    void stage_bytes(std::span<const std::uint8_t> bytes);
    // Cuts the fill count back (trim_to_end_mark), never beyond the gathered bytes.
    void set_fill(std::int32_t fill);

    std::int32_t fill() const { return fill_; }
    bool overflowed() const { return overflowed_; }
    // The bytes appended since the last clear or reset that did not fit.
    std::uint64_t dropped() const { return dropped_; }
    // The gathered bytes.
    std::span<const std::uint8_t> data() const { return {bytes_.data(), static_cast<std::size_t>(fill_)}; }
    // What the buffer holds behind the gathered bytes up to the next multiple of 256.
    std::span<const std::uint8_t> tail() const;
    const std::array<std::uint8_t, STAGING_SIZE>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, STAGING_SIZE> bytes_{};
    std::int32_t fill_ = 0;
    bool overflowed_ = false;
    std::uint64_t dropped_ = 0;
};
