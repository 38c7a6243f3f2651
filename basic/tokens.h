// N88-BASIC's tokens: the codes the listing treats on their own and the keyword of every token
// code, over the line layout and constant codes of a tokenised program (common/n88_program.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "basic/numbers.h"
#include "common/n88_program.h"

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
