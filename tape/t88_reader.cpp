// The T88 record walk.

#include "tape/t88_reader.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "common/n88_file.h"

void T88Reader::read(const ByteStore& tape, TapeListener& listener)
{
    tape_ = &tape;
    listener_ = &listener;
    window_start_ = 0;
    window_have_ = 0;
    countdown_ = 0;
    stored_since_header_ = false;
    staging_.clear_staging();

    std::uint64_t position = T88_SIGNATURE_SIZE;
    for (std::uint32_t number = 0;; ++number) {
        std::array<std::uint8_t, T88_RECORD_HEADER_SIZE> head;
        const std::size_t got = read_at(position, head.data(), head.size());
        if (got != head.size()) {
            // At a record boundary when the file holds every byte before it.
            std::uint8_t last;
            const bool boundary = got == 0 && read_at(position - 1, &last, 1) == 1;
            return end_walk(boundary ? TapeStop::EndOfFile : TapeStop::CutRecord, position);
        }
        const std::uint16_t tag = read_le16(&head[T88_TAG_AT]);
        const std::uint16_t length = read_le16(&head[T88_LENGTH_AT]);
        const std::uint64_t body = position + T88_RECORD_HEADER_SIZE;
        TapePlace place{position, number, 0};
        switch (tag) {
        case T88_TAG_END:
            listener_->record({tag, length, place, T88RecordKind::End, {}});
            return end_walk(TapeStop::EndRecord, position);
        case T88_TAG_VERSION:
            if (!read_version(body, place, length)) return end_walk(TapeStop::CutRecord, position);
            break;
        case T88_TAG_DATA:
            if (!read_data(body, place, length)) return end_walk(TapeStop::CutRecord, position);
            break;
        case T88_TAG_BLANK:
        case T88_TAG_SPACE:
        case T88_TAG_BLOCK_END:
            // The start time is only shown; a body too short to hold it has none.
            if (length >= T88_START_TIME_SIZE) {
                std::array<std::uint8_t, T88_START_TIME_SIZE> time{};
                if (read_at(body + T88_START_TIME_AT, time.data(), time.size()) == time.size())
                    place.ticks = read_le32(time.data());
            }
            listener_->record({tag, length, place,
                               tag == T88_TAG_BLOCK_END ? T88RecordKind::BlockEnd : T88RecordKind::Other, {}});
            if (tag == T88_TAG_BLOCK_END) block_end();
            break;
        default:
            // Unknown records are passed over by their length.
            listener_->record({tag, length, place, T88RecordKind::Other, {}});
            break;
        }
        // A body that runs past the end of the file: the file ends inside this record, and the
        // walk stops at its start rather than at an offset the file never reaches.
        if (body + length > tape.size()) return end_walk(TapeStop::CutRecord, position);
        position = body + length;
    }
}

std::size_t T88Reader::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        if ((offset < window_start_ || offset >= window_start_ + window_have_) && !fill_window(offset)) break;
        const auto at = static_cast<std::size_t>(offset - window_start_);
        const std::size_t step = std::min(n - done, window_have_ - at);
        std::memcpy(dest + done, window_.data() + at, step);
        done += step;
        offset += step;
    }
    return done;
}

bool T88Reader::fill_window(std::uint64_t offset)
{
    window_start_ = offset;
    window_have_ = tape_->read_at(offset, window_);
    return window_have_ > 0;
}

// A version record: minor and major number. False when the file ends before both bytes.
bool T88Reader::read_version(std::uint64_t body, const TapePlace& place, std::uint16_t length)
{
    if (read_at(body, data_block_.data(), T88_VERSION_SIZE) != T88_VERSION_SIZE) return false;
    listener_->record({T88_TAG_VERSION, length, place, T88RecordKind::Version, {data_block_.data(), T88_VERSION_SIZE}, T88_VERSION_SIZE});
    listener_->version(data_block_[T88_VERSION_MAJOR_AT], data_block_[T88_VERSION_MINOR_AT]);
    return true;
}

// A data record: a header block starts a new file, anything else is gathered while a file is
// open. False when the file ends before the fixed fields, which then are not acted on.
bool T88Reader::read_data(std::uint64_t body, TapePlace& place, std::uint16_t length)
{
    std::array<std::uint8_t, T88_DATA_AT> fields;
    if (read_at(body, fields.data(), fields.size()) != fields.size()) return false;
    place.ticks = read_le32(&fields[T88_START_TIME_AT]);
    const std::size_t count = read_le16(&fields[T88_DATA_COUNT_AT]);
    // The data count alone says how much is read; what the file does not hold reads as zero.
    // Only the first 16 bytes (the header test and the name) and the data count's bytes are ever
    // looked at, so only those are set to zero.
    const std::size_t got = read_at(body + T88_DATA_AT, data_block_.data(), count);
    const std::size_t looked_at = std::max(count, TAPE_HEADER_SIZE);
    std::fill(data_block_.begin() + static_cast<std::ptrdiff_t>(got),
              data_block_.begin() + static_cast<std::ptrdiff_t>(looked_at), 0);
    const std::span<const std::uint8_t> bytes(data_block_.data(), count);
    const std::span<const std::uint8_t> held = bytes.first(std::min(got, count));

    if (is_tape_header(data_block_.data())) {
        listener_->record({T88_TAG_DATA, length, place, T88RecordKind::Header, bytes, held.size()});
        // A file still being gathered is dropped: it never got its end.
        if (countdown_ != 0) listener_->program(program(TapeEnding::CutShort));
        std::copy_n(data_block_.begin(), TAPE_HEADER_SIZE, header_.begin());
        name_ = take_tape_name(header_.data());
        header_place_ = place;
        listener_->header(header_, name_, header_place_);
        staging_.clear_staging();
        countdown_ = T88_BLOCK_ENDS_PER_FILE;
        stored_since_header_ = false;
    } else if (countdown_ != 0) {
        listener_->record({T88_TAG_DATA, length, place, T88RecordKind::FileData, bytes, held.size()});
        staging_.stage_bytes(bytes);
    } else {
        listener_->record({T88_TAG_DATA, length, place, T88RecordKind::OtherData, bytes, held.size()});
    }
    return true;
}

void T88Reader::block_end()
{
    if (countdown_ == 0) return;
    // The stored bytes stay gathered: a file stored at the first block end is stored again at the
    // second, with whatever came in between behind it.
    if (staging_.fill() > 0)
        store_file();
    else if (countdown_ == 1)
        listener_->program(program(TapeEnding::NoData));
    --countdown_;
}

void T88Reader::store_file()
{
    // A file that did not fit in the staging buffer keeps its bytes as they are: it is never stored.
    if (!staging_.overflowed()) staging_.set_fill(trim_to_end_mark(staging_.bytes().data(), staging_.fill()));
    listener_->program(program(staging_.overflowed() ? TapeEnding::TooLong : TapeEnding::Complete));
    stored_since_header_ = true;
}

void T88Reader::end_walk(TapeStop how, std::uint64_t offset)
{
    // A file still being gathered never got its end.
    if (countdown_ != 0) listener_->program(program(TapeEnding::CutShort));
    countdown_ = 0;
    listener_->stopped(how, offset);
}

TapeProgram T88Reader::program(TapeEnding ending) const
{
    TapeProgram p;
    p.header = header_;
    p.name = name_;
    // The data block holds the start of the last data record read, or a version record's bytes
    // when one came after it.
    p.attribute = t88_attribute(data_block_.data());
    p.data = staging_.data();
    p.tail = staging_.tail();
    p.length = p.data.size() + staging_.dropped();
    p.place = header_place_;
    p.ending = ending;
    p.again = stored_since_header_;
    return p;
}

void read_t88(const ByteStore& tape, TapeListener& listener)
{
    const auto reader = std::make_unique<T88Reader>();
    reader->read(tape, listener);
}

std::uint8_t t88_attribute(const std::uint8_t* first_bytes)
{
    const auto value = static_cast<std::int16_t>(read_le16(first_bytes));
    return value < 256 ? ATTR_TOKENISED : ATTR_TEXT;
}
