// A tokenised N88-BASIC program, as a disk file or a raw CMT stream holds it: the layout of a
// line, and the constant codes with the operand bytes behind them, written down once for the
// lister and the tape walk.
#pragma once

#include <cstddef>
#include <cstdint>

// A line: link (2 bytes, little-endian; 0x0000 ends the program), line number (2 bytes,
// little-endian, unsigned), the body, 0x00.
constexpr std::size_t LINE_LINK_AT = 0;
constexpr std::size_t LINE_NUMBER_AT = 2;
constexpr std::size_t LINE_BODY_AT = 4;
constexpr std::uint8_t LINE_END = 0x00;

// Microsoft binary format numbers: a single in 4 bytes, a double in 8.
constexpr std::size_t MBF_SINGLE_SIZE = 4;
constexpr std::size_t MBF_DOUBLE_SIZE = 8;

// Constant codes. 0x10 and 0x1E are never written and carry no value.
constexpr std::uint8_t CONST_OCTAL = 0x0B;         // 2 bytes
constexpr std::uint8_t CONST_HEX = 0x0C;           // 2 bytes
constexpr std::uint8_t CONST_LINE_POINTER = 0x0D;  // 2 bytes: address of the byte before a line
constexpr std::uint8_t CONST_LINE_NUMBER = 0x0E;   // 2 bytes
constexpr std::uint8_t CONST_BYTE = 0x0F;          // 1 byte: 10-255
constexpr std::uint8_t CONST_NO_VALUE_10 = 0x10;
constexpr std::uint8_t CONST_DIGIT_FIRST = 0x11;   // 0x11-0x1B: the integers 0-10, no operand
constexpr std::uint8_t CONST_DIGIT_LAST = 0x1B;
constexpr std::uint8_t CONST_WORD = 0x1C;          // 2 bytes, signed
constexpr std::uint8_t CONST_SINGLE = 0x1D;        // 4 bytes: a single in Microsoft binary format
constexpr std::uint8_t CONST_NO_VALUE_1E = 0x1E;
constexpr std::uint8_t CONST_DOUBLE = 0x1F;        // 8 bytes: a double

// The operand bytes that follow a byte of the body: those of a constant, 0 for any other byte
// (keywords, characters and the line end stand alone).
constexpr std::size_t operand_size(std::uint8_t code)
{
    switch (code) {
    case CONST_OCTAL:
    case CONST_HEX:
    case CONST_LINE_POINTER:
    case CONST_LINE_NUMBER:
    case CONST_WORD: return 2;
    case CONST_BYTE: return 1;
    case CONST_SINGLE: return MBF_SINGLE_SIZE;
    case CONST_DOUBLE: return MBF_DOUBLE_SIZE;
    default: return 0;
    }
}

// The one difference of the raw CMT walk: it follows 0x1E, which the tokeniser never writes, over
// 8 bytes as the stream format has always been read, where the lister takes it as having none.
constexpr std::size_t CMT_OPERAND_SIZE_1E = 8;

constexpr std::size_t cmt_operand_size(std::uint8_t code)
{
    return code == CONST_NO_VALUE_1E ? CMT_OPERAND_SIZE_1E : operand_size(code);
}
