// Tape header blocks, tape file names and the staging buffer.

#include "tape/tape_file.h"

#include <algorithm>
#include <cstring>

namespace {

StagingBuffer buffer;  // static storage: all zero at program start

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

const StagingBuffer& staging() { return buffer; }

void clear_staging()
{
    buffer.bytes.fill(0);
    buffer.fill = 0;
    buffer.overflowed = false;
}

void reset_staging()
{
    buffer.fill = 0;
    buffer.overflowed = false;
}

void stage_bytes(const std::uint8_t* bytes, std::int32_t count)
{
    if (count <= 0) return;
    const std::int32_t room = STAGING_SIZE - buffer.fill;
    const std::int32_t taken = std::min(count, room);
    if (taken > 0) std::memcpy(buffer.bytes.data() + buffer.fill, bytes, static_cast<std::size_t>(taken));
    buffer.fill += taken;
    if (taken < count) buffer.overflowed = true;
}

void set_staging_fill(std::int32_t fill) { buffer.fill = std::clamp(fill, 0, buffer.fill); }
