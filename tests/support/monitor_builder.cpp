/*
 * Builds a machine-code file as a run of blocks: a header with the load address, the data in
 * pieces, and an end block unless it is left out. The setters return the object so that calls
 * chain, and build() only reads what they stored.
 */
#include "tests/support/monitor_builder.h"

#include <algorithm>

namespace fixture {

namespace {

constexpr std::uint8_t MARK = 0x3A;

// Appends the block's checksum: the bytes after its mark sum to 0 modulo 256.
void close_block(Bytes& out, std::size_t from, bool wrong)
{
    unsigned sum = 0;
    for (std::size_t i = from; i < out.size(); ++i) sum += out[i];
    out.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF) + (wrong ? 1 : 0)));
}

}  // namespace

MonitorFile::MonitorFile(std::uint16_t load_address, const Bytes& data) : load_address_(load_address), data_(data) {}

MonitorFile& MonitorFile::per_block(std::size_t n)
{
    // The length goes into a single byte, hence 255; and 0 is the length the end block carries.
    per_block_ = std::clamp<std::size_t>(n, 1, 255);
    return *this;
}

// Blocks are numbered from 0, the header; data blocks follow from 1, and the end block is blocks()
// + 1. A later call replaces the earlier choice.
MonitorFile& MonitorFile::bad_checksum(int block)
{
    bad_block_ = block;
    return *this;
}

MonitorFile& MonitorFile::without_end_block()
{
    end_block_ = false;
    return *this;
}

// Counts data blocks only, rounding up: 9 bytes at 8 a block make 2, and no data makes 0.
int MonitorFile::blocks() const { return static_cast<int>((data_.size() + per_block_ - 1) / per_block_); }

Bytes MonitorFile::build() const
{
    Bytes out{MARK, static_cast<std::uint8_t>(load_address_ >> 8), static_cast<std::uint8_t>(load_address_)};
    // Summing starts at 1 to pass over the mark. For address C000 the sum is C0, so the checksum
    // is 40.
    close_block(out, 1, bad_block_ == 0);
    int block = 1;
    for (std::size_t at = 0; at < data_.size(); at += per_block_, ++block) {
        // The last block may be shorter than the rest.
        const std::size_t n = std::min(per_block_, data_.size() - at);
        out.push_back(MARK);
        const std::size_t from = out.size();
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(at), data_.begin() + static_cast<std::ptrdiff_t>(at + n));
        close_block(out, from, bad_block_ == block);
    }
    if (end_block_) {
        out.push_back(MARK);
        const std::size_t from = out.size();
        out.push_back(0x00);
        // After the loop, block is one past the last data block; the lone 00 has checksum 00.
        close_block(out, from, bad_block_ == block);
    }
    return out;
}

}  // namespace fixture
