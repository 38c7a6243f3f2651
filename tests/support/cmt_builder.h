// Builds raw CMT streams for the tests: tape header blocks and tokenised N88-BASIC programs, the
// bytes as a machine writes them to tape.
//
//   auto program = BasicProgram().line(10, {0x91, '"', 'H', 'I', '"'});
//   auto tape = CmtStream().raw(Bytes(32, 0)).program("HELLO", program).build();
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/d88_builder.h"

namespace fixture {

class BasicProgram {
public:
    // The address the first line is loaded at; each link is the address of the line after it.
    explicit BasicProgram(std::uint16_t load_address = 0x0001);
    // A line: link, line number, the token bytes as given (operands included), then 0x00.
    BasicProgram& line(std::uint16_t number, const Bytes& tokens);
    // The two bytes that follow the zero link (zero unless set).
    BasicProgram& after_end(std::uint8_t first, std::uint8_t second);

    Bytes lines() const;
    // The program on tape: its lines, the zero link and the two bytes after it.
    Bytes tape_bytes() const;
    // The program as a disk file holds it: the tape bytes and the 0x1A end mark.
    Bytes file_bytes() const;

private:
    std::uint16_t next_address_;
    Bytes lines_;
    std::uint8_t after_[2] = {0, 0};
};

class CmtStream {
public:
    CmtStream& raw(const Bytes& bytes);
    // A tape header block: ten 0xD3 bytes and the name padded with spaces to six bytes.
    CmtStream& header(const std::string& name);
    // A header and the program right behind it.
    CmtStream& program(const std::string& name, const BasicProgram& program);
    Bytes build() const { return bytes_; }

private:
    Bytes bytes_;
};

// A tokenised program of `lines` lines of PRINT"text" (PRINT is 0x91), as a disk file holds it.
Bytes print_program(int lines, const std::string& text);
// The lines 10 PRINT "text" and on, saved as ASCII text, and the end mark.
Bytes text_program(int lines, const std::string& text);

}  // namespace fixture
