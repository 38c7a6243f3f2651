// Tape header blocks, tape file names and the staging buffer.

#include "tape/tape_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t TRIM_LOOK_BACK = 256;

}  // namespace

bool is_tape_header(const std::uint8_t* block)
{
    return std::all_of(block, block + TAPE_SYNC_COUNT, [](std::uint8_t b) { return b == TAPE_SYNC_BYTE; });
}

TapeFileName take_tape_name(const std::uint8_t* block)
{
    TapeFileName name{};
    std::memcpy(name.data(), block + TAPE_NAME_AT, TAPE_NAME_SIZE);
    name[TAPE_NAME_SIZE] = 0;
    // Every space in positions 1 to 5 becomes a terminator, so the name ends at its first space
    // there. Position 0 is kept whatever it holds: a leading space is part of the name.
    for (std::size_t i = TAPE_NAME_SIZE - 1; i >= 1; --i)
        if (name[i] == ' ') name[i] = 0;
    return name;
}

std::int32_t trim_to_end_mark(const std::uint8_t* bytes, std::int32_t fill)
{
    const std::int32_t stop = std::max(0, fill - TRIM_LOOK_BACK);
    for (std::int32_t i = fill - 1; i >= stop; --i) {
        if (bytes[i] == END_MARK) return i + 1;
        if (bytes[i] != 0) break;
    }
    return fill;
}

void StagingBuffer::clear_staging()
{
    bytes_.fill(0);
    reset_staging();
}

void StagingBuffer::reset_staging()
{
    fill_ = 0;
    overflowed_ = false;
    dropped_ = 0;
}

void StagingBuffer::stage_bytes(std::span<const std::uint8_t> bytes)
{
    const auto room = static_cast<std::size_t>(STAGING_SIZE - fill_);
    const std::size_t taken = std::min(bytes.size(), room);
    if (taken > 0) std::memcpy(bytes_.data() + fill_, bytes.data(), taken);
    fill_ += static_cast<std::int32_t>(taken);
    if (taken < bytes.size()) {
        overflowed_ = true;
        dropped_ += bytes.size() - taken;
    }
}

void StagingBuffer::set_fill(std::int32_t fill) { fill_ = std::clamp(fill, 0, fill_); }

std::span<const std::uint8_t> StagingBuffer::tail() const
{
    const auto fill = static_cast<std::size_t>(fill_);
    const std::size_t end = (fill + SECTOR_SIZE - 1) / SECTOR_SIZE * SECTOR_SIZE;
    return {bytes_.data() + fill, end - fill};
}
