// N88-BASIC's tokenised program text: the layout of a line, the constant codes with their operand
// bytes, and the keyword of every token code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "basic/numbers.h"

// A line: link (2 bytes, little-endian; 0x0000 ends the program), line number (2 bytes,
// little-endian, unsigned), the body, 0x00.
constexpr std::size_t LINE_LINK_AT = 0;
constexpr std::size_t LINE_NUMBER_AT = 2;
constexpr std::size_t LINE_BODY_AT = 4;
constexpr std::uint8_t LINE_END = 0x00;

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

// A line pointer's target: the line number lies 2 bytes after the file offset the pointer gives
// (file offset = address - 1, and the number is at address + 3).
constexpr std::size_t LINE_POINTER_NUMBER_AT = 2;

// Token codes the listing treats on their own.
constexpr std::uint8_t TOKEN_DATA = 0x84;
constexpr std::uint8_t TOKEN_REM = 0x8F;
constexpr std::uint8_t TOKEN_ELSE = 0x9F;
constexpr std::uint8_t TOKEN_WHILE = 0xAF;
constexpr std::uint8_t TOKEN_TAB = 0xDE;  // TAB(
constexpr std::uint8_t TOKEN_USR = 0xE0;
constexpr std::uint8_t TOKEN_FN = 0xE1;
constexpr std::uint8_t TOKEN_SPC = 0xE2;  // SPC(
constexpr std::uint8_t TOKEN_APOSTROPHE = 0xE9;
constexpr std::uint8_t TOKEN_PLUS = 0xF3;
constexpr std::uint8_t TOKEN_FUNCTION = 0xFF;  // followed by the code of a function keyword
constexpr std::uint8_t TOKEN_FIRST = 0x81;

// Characters of the body with a meaning of their own.
constexpr std::uint8_t CHAR_TAB = 0x09;
constexpr std::uint8_t CHAR_QUOTE = 0x22;
constexpr std::uint8_t CHAR_COLON = 0x3A;

// The operand bytes that follow a byte of the body: those of a constant, 0 for any other byte.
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

// The operators, which take no space before them and leave the listing "after a separator":
// ' > = < + - * / ^ and the integer division.
constexpr bool is_operator(std::uint8_t code)
{
    return code == TOKEN_APOSTROPHE || (code >= 0xF0 && code <= 0xF7) || code == 0xFE;
}

// The keywords of the one-byte tokens 0x81-0xFE and of the two-byte tokens 0xFF 0x81-0xFE, in
// the machine's characters, indexed by code - 0x81; empty for a code without one.
constexpr std::size_t TOKEN_CODES = 126;
extern const std::array<std::string_view, TOKEN_CODES> KEYWORDS;
extern const std::array<std::string_view, TOKEN_CODES> FUNCTION_KEYWORDS;

// The keyword of a one-byte token, empty for a code without one (0x80, 0xB2-0xB4, 0xDA, 0xFF
// and everything below 0x81).
inline std::string_view keyword_of(std::uint8_t code)
{
    return code >= TOKEN_FIRST && code < TOKEN_FIRST + TOKEN_CODES ? KEYWORDS[code - TOKEN_FIRST] : std::string_view();
}

// The keyword of the two-byte token 0xFF code (code with its top bit set), empty for none.
inline std::string_view function_keyword_of(std::uint8_t code)
{
    return code >= TOKEN_FIRST && code < TOKEN_FIRST + TOKEN_CODES ? FUNCTION_KEYWORDS[code - TOKEN_FIRST] : std::string_view();
}
