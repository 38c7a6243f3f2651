// Builds T88 tape images for the tests, from the container format alone: the 24-byte signature,
// then records of tag (u16), body length (u16) and body.
//
//   auto tape = T88Tape().version(1, 0).file("HELLO", program).end().build();
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/d88_builder.h"

namespace fixture {

constexpr std::uint16_t T88_END = 0x0000;
constexpr std::uint16_t T88_VERSION = 0x0001;
constexpr std::uint16_t T88_BLANK = 0x0100;
constexpr std::uint16_t T88_DATA = 0x0101;
constexpr std::uint16_t T88_SPACE = 0x0102;
constexpr std::uint16_t T88_MARK = 0x0103;  // the block end

// A tape header block: ten 0xD3 bytes and the name, cut or padded with spaces to six bytes.
Bytes tape_header(const std::string& name);

class T88Tape {
public:
    T88Tape();  // the signature, nothing else
    // The first 24 bytes replaced by these (any length): a tape that is no T88 image.
    T88Tape& signature(const Bytes& bytes);

    T88Tape& version(std::uint8_t major, std::uint8_t minor);
    // A data record holding the bytes, its data count their number.
    T88Tape& data(const Bytes& bytes);
    // A data record holding the bytes, with a data count of its own.
    T88Tape& data(const Bytes& bytes, std::uint16_t count);
    // A data record holding a tape header block.
    T88Tape& header(const std::string& name);
    T88Tape& header_block(const Bytes& block16);
    T88Tape& block_end();
    T88Tape& end();
    T88Tape& record(std::uint16_t tag, const Bytes& body);
    // Bytes as they are, such as a record cut short by the end of the file.
    T88Tape& raw(const Bytes& bytes);
    // One tape file as a machine saves it: header, block end, the data in records of at most
    // per_record bytes, block end.
    T88Tape& file(const std::string& name, const Bytes& data, std::size_t per_record = 256);

    Bytes build() const;

private:
    Bytes signature_;
    Bytes records_;
    std::uint32_t clock_ = 0;  // the running tape time of the records' time fields
};

}  // namespace fixture
