// Builds machine code as the monitor's W command writes it to tape, from the format alone: a
// header block (0x3A, load address high, low, checksum), data blocks (0x3A, length, bytes,
// checksum) and an end block (0x3A, 0x00, 0x00).
//
//   auto bytes = MonitorFile(0xC000, code).per_block(8).bad_checksum(2).build();
#pragma once

#include <cstdint>

#include "tests/support/d88_builder.h"

namespace fixture {

class MonitorFile {
public:
    MonitorFile(std::uint16_t load_address, const Bytes& data);
    // Data bytes per block, 1 to 255 (255 unless set).
    MonitorFile& per_block(std::size_t n);
    // The checksum of one block made wrong: 0 the header, 1 the first data block, blocks() + 1
    // the end block.
    MonitorFile& bad_checksum(int block);
    MonitorFile& without_end_block();

    int blocks() const;
    Bytes build() const;

private:
    std::uint16_t load_address_;
    Bytes data_;
    std::size_t per_block_ = 255;
    int bad_block_ = -1;
    bool end_block_ = true;
};

}  // namespace fixture
