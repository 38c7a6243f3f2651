// The T88 record walk.

#include "tape/t88_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "console/messages.h"
#include "disk/d88_format.h"
#include "disk/disk.h"
#include "tape/tape_file.h"

namespace {

constexpr std::int32_t TRIM_LOOK_BACK = 256;
constexpr int LAST_NUMBERED_NAME = 999;

// The data block: a data record's tape bytes land at its start. Only its first 16 bytes (the
// header test and the name) and the data count's bytes are ever looked at, so only those are set
// to zero before a record is read.
std::array<std::uint8_t, 65536> data_block;

// The tape read through a window of its own. Records are found by their absolute offset, and
// the next one almost always lies in the window already read, so the walk costs no seek of the
// file per record.
class TapeWindow {
public:
    explicit TapeWindow(std::FILE* tape) : tape_(tape) {}

    // Copies up to n bytes from offset; returns how many of them the file holds.
    std::size_t read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n)
    {
        std::size_t done = 0;
        while (done < n) {
            if ((offset < start_ || offset >= start_ + have_) && !fill(offset)) break;
            const auto at = static_cast<std::size_t>(offset - start_);
            const std::size_t step = std::min(n - done, have_ - at);
            std::memcpy(dest + done, window_.data() + at, step);
            done += step;
            offset += step;
        }
        return done;
    }

private:
    bool fill(std::uint64_t offset)
    {
        have_ = 0;
        start_ = offset;
        if (offset > static_cast<std::uint64_t>(LONG_MAX) || std::fseek(tape_, static_cast<long>(offset), SEEK_SET) != 0)
            return false;
        have_ = std::fread(window_.data(), 1, window_.size(), tape_);
        return have_ > 0;
    }

    static std::array<std::uint8_t, 65536> window_;
    std::FILE* tape_;
    std::uint64_t start_ = 0;
    std::size_t have_ = 0;
};

std::array<std::uint8_t, 65536> TapeWindow::window_;

struct T88Walk {
    BasicDisk& disk;
    int countdown = 0;
    TapeFileName name{};
};

// The bytes behind the fill that complete its last sector: what the staging buffer holds there.
std::span<const std::uint8_t> staging_tail(const StagingBuffer& buffer)
{
    const auto fill = static_cast<std::size_t>(buffer.fill);
    const std::size_t end = std::min((fill + SECTOR_SIZE - 1) / SECTOR_SIZE * SECTOR_SIZE, buffer.bytes.size());
    return std::span<const std::uint8_t>(buffer.bytes).subspan(fill, end - fill);
}

void store_file(const T88Walk& walk)
{
    const DiskName disk_name = choose_disk_name(walk.name.data(), walk.disk);
    const StagingBuffer& buffer = staging();
    bool stored = false;
    // A file that did not fit in the staging buffer is never stored: its bytes are incomplete.
    if (!buffer.overflowed) {
        set_staging_fill(trim_to_end_mark(buffer.bytes.data(), buffer.fill));
        const auto data = std::span<const std::uint8_t>(buffer.bytes).first(static_cast<std::size_t>(buffer.fill));
        stored = walk.disk.write_file(disk_name.data(), t88_attribute(data_block.data()), data, staging_tail(buffer)) ==
                 DiskResult::Ok;
    }
    print_message(stored ? MSG_WRITE_DONE : MSG_WRITE_FAILED, disk_name.data());
}

// A version record: minor and major number. False when the file ends before both bytes.
bool read_version(TapeWindow& tape, std::uint64_t body)
{
    if (tape.read_at(body, data_block.data(), 2) != 2) return false;
    print_message(MSG_T88_VERSION, data_block[1], data_block[0]);
    return true;
}

// A data record: a header block starts a new file, anything else is gathered while a file is
// open. False when the file ends before the fixed fields, which then are not acted on.
bool read_data(TapeWindow& tape, std::uint64_t body, T88Walk& walk)
{
    std::array<std::uint8_t, T88_DATA_AT> fields;
    if (tape.read_at(body, fields.data(), fields.size()) != fields.size()) return false;
    const std::size_t count = read_le16(&fields[T88_DATA_COUNT_AT]);
    // The data count alone says how much is read; what the file does not hold reads as zero.
    const std::size_t got = tape.read_at(body + T88_DATA_AT, data_block.data(), count);
    const std::size_t looked_at = std::max(count, TAPE_HEADER_SIZE);
    std::fill(data_block.begin() + static_cast<std::ptrdiff_t>(got),
              data_block.begin() + static_cast<std::ptrdiff_t>(looked_at), 0);

    if (is_tape_header(data_block.data())) {
        // A file still being gathered is dropped without a word.
        walk.name = take_tape_name(data_block.data());
        print_message(MSG_FOUND_T88, walk.name.data());
        clear_staging();
        walk.countdown = T88_BLOCK_ENDS_PER_FILE;
    } else if (walk.countdown != 0) {
        stage_bytes(data_block.data(), static_cast<std::int32_t>(count));
    }
    return true;
}

void block_end(T88Walk& walk)
{
    if (walk.countdown == 0) return;
    // The stored bytes stay gathered: a file stored at the first block end is stored again at the
    // second, with whatever came in between behind it.
    if (staging().fill > 0)
        store_file(walk);
    else if (walk.countdown == 1)
        print_message(MSG_NO_DATA);
    --walk.countdown;
}

}  // namespace

void convert_t88(std::FILE* tape, BasicDisk& disk)
{
    TapeWindow window(tape);
    T88Walk walk{disk};
    std::uint64_t position = T88_SIGNATURE_SIZE;
    for (;;) {
        std::array<std::uint8_t, T88_RECORD_HEADER_SIZE> record;
        if (window.read_at(position, record.data(), record.size()) != record.size()) return;
        const std::uint16_t tag = read_le16(&record[0]);
        const std::uint16_t length = read_le16(&record[2]);
        const std::uint64_t body = position + T88_RECORD_HEADER_SIZE;
        switch (tag) {
        case T88_TAG_END: return;
        case T88_TAG_VERSION:
            if (!read_version(window, body)) return;
            break;
        case T88_TAG_DATA:
            if (!read_data(window, body, walk)) return;
            break;
        case T88_TAG_BLOCK_END: block_end(walk); break;
        default: break;  // blank, space and unknown records are passed over by their length
        }
        position = body + length;
    }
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

DiskName choose_disk_name(const char* tape_name, const std::function<bool(const char* name)>& name_taken)
{
    DiskName candidate{};
    std::snprintf(candidate.data(), candidate.size(), "%-6s", tape_name);
    for (int counter = 0; counter < LAST_NUMBERED_NAME && name_taken(candidate.data());) {
        ++counter;
        std::snprintf(candidate.data(), candidate.size(), "%-6s.%03d", tape_name, counter);
    }
    return candidate;
}

DiskName choose_disk_name(const char* tape_name, BasicDisk& disk)
{
    return choose_disk_name(tape_name, [&](const char* name) { return disk.find_file(name).slot.has_value(); });
}

std::uint8_t t88_attribute(const std::uint8_t* first_bytes)
{
    const auto value = static_cast<std::int16_t>(read_le16(first_bytes));
    return value < 256 ? ATTR_TOKENISED : ATTR_TEXT;
}
