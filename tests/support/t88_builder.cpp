/*
 * Appends records to one byte buffer in the order of the calls, and build() returns the signature
 * followed by a copy of that buffer, so a tape can be built, extended and built again. Data and
 * block-end records take their start time from a shared clock and then advance it, so the call
 * order also sets the times; record() and raw() leave the clock alone.
 */
#include "tests/support/t88_builder.h"

#include <algorithm>

namespace fixture {

namespace {

const char SIGNATURE[] = "PC-8801 Tape Image(T88)";  // and its zero byte

// Low byte first: 0xC000 becomes 0x00, 0xC0.
void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

Bytes tape_header(const std::string& name)
{
    Bytes block(10, 0xD3);
    for (std::size_t i = 0; i < 6; ++i) block.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ');
    return block;
}

// sizeof counts the terminating zero, so the 23 characters give the 24 bytes.
T88Tape::T88Tape() : signature_(SIGNATURE, SIGNATURE + sizeof SIGNATURE) {}

T88Tape& T88Tape::signature(const Bytes& bytes)
{
    signature_ = bytes;
    return *this;
}

T88Tape& T88Tape::record(std::uint16_t tag, const Bytes& body)
{
    put16(records_, tag);
    // The length field has 16 bits, so a body must stay within 65535 bytes; data() puts 12 bytes
    // of its own in front.
    put16(records_, static_cast<std::uint16_t>(body.size()));
    records_.insert(records_.end(), body.begin(), body.end());
    return *this;
}

// The minor number goes first, as the low byte of a word: version(1, 0) stores 0x00, 0x01.
T88Tape& T88Tape::version(std::uint8_t major, std::uint8_t minor) { return record(T88_VERSION, {minor, major}); }

T88Tape& T88Tape::data(const Bytes& bytes) { return data(bytes, static_cast<std::uint16_t>(bytes.size())); }

T88Tape& T88Tape::data(const Bytes& bytes, std::uint16_t count)
{
    // Start time and length in tape time, the data count, and the record's type word.
    Bytes body;
    // Taken from the real size, not from count, so a false count leaves the times consistent. 16
    // bytes last 704.
    const auto length = static_cast<std::uint32_t>(bytes.size() * 44);
    put32(body, clock_);
    put32(body, length);
    clock_ += length;
    put16(body, count);
    put16(body, 0x00CC);
    body.insert(body.end(), bytes.begin(), bytes.end());
    return record(T88_DATA, body);
}

T88Tape& T88Tape::header(const std::string& name) { return data(tape_header(name)); }

T88Tape& T88Tape::header_block(const Bytes& block16) { return data(block16); }

T88Tape& T88Tape::block_end()
{
    Bytes body;
    put32(body, clock_);
    put32(body, 1000);
    clock_ += 1000;
    return record(T88_MARK, body);
}

T88Tape& T88Tape::end() { return record(T88_END, {}); }

T88Tape& T88Tape::raw(const Bytes& bytes)
{
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
}

T88Tape& T88Tape::file(const std::string& name, const Bytes& bytes, std::size_t per_record)
{
    header(name).block_end();
    // 600 bytes at 256 per record become 256, 256 and 88. Empty data adds no data record, just the
    // two block ends. per_record must not be 0, or the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += per_record) {
        const std::size_t n = std::min(per_record, bytes.size() - at);
        data(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n)));
    }
    return block_end();
}

Bytes T88Tape::build() const
{
    Bytes image = signature_;
    image.insert(image.end(), records_.begin(), records_.end());
    return image;
}

}  // namespace fixture
