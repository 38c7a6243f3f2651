// N88-BASIC's tokenised program text: the layout of a line, the constant codes with their operand
// bytes, and the keyword of every token code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

// Token codes both dialects share and the listing treats on their own.
constexpr std::uint8_t TOKEN_DATA = 0x84;
constexpr std::uint8_t TOKEN_PRINT = 0x91;  // what `?` is stored as
constexpr std::uint8_t TOKEN_REM = 0x8F;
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

// The two keyword tables: N88-BASIC's, and N-BASIC's (the PC-8001's, and the PC-8801's N mode).
// They share the line format, the constants and the hidden forms, and differ in the codes.
enum class Dialect { N88, N };

// The keywords of the one-byte tokens 0x81-0xFE and of the two-byte tokens 0xFF 0x81-0xFE, in
// the machine's characters, indexed by code - 0x81 (empty for a code without one), and the codes
// that have a rule of their own in a listing or a typed line.
constexpr std::size_t TOKEN_CODES = 126;
struct TokenTable {
    std::array<std::string_view, TOKEN_CODES> keywords;
    std::array<std::string_view, TOKEN_CODES> functions;
    std::uint8_t else_code;        // stored behind a ':'
    std::uint8_t while_code;       // stored with a '+' token behind it; 0 where there is no WHILE
    std::uint8_t tab_code;         // TAB(
    std::uint8_t usr_code;
    std::uint8_t fn_code;
    std::uint8_t spc_code;         // SPC(
    std::uint8_t apostrophe_code;  // `'`, stored behind ':' REM
};

// `'` in each table, which the listing's tables of plain bytes need at compile time.
constexpr std::uint8_t N88_APOSTROPHE = 0xE9;
constexpr std::uint8_t N_APOSTROPHE = 0xE4;

extern const TokenTable N88_TOKENS;
extern const TokenTable N_TOKENS;

inline const TokenTable& token_table(Dialect dialect) { return dialect == Dialect::N ? N_TOKENS : N88_TOKENS; }

// The name of a dialect as the commands write it: "n88" or "n".
constexpr std::string_view dialect_name(Dialect dialect) { return dialect == Dialect::N ? "n" : "n88"; }

// The program text of N88-BASIC starts at address 0x0001, N-BASIC's at 0x8021: a first link of
// 0x8000 or more marks an N-BASIC program.
constexpr std::uint16_t N88_TEXT_START = 0x0001;
constexpr std::uint16_t N_TEXT_START = 0x8021;
constexpr std::uint16_t N_FIRST_LINK_MIN = 0x8000;
constexpr std::uint16_t text_start(Dialect dialect) { return dialect == Dialect::N ? N_TEXT_START : N88_TEXT_START; }

// The dialect a tokenised program's first link points to; N88 when the data holds no link.
Dialect dialect_of(std::span<const std::uint8_t> program);

// The operators, which take no space before them and leave the listing "after a separator":
// ' > = < + - * / ^ and the integer division (0xF0-0xF7 and 0xFE in both tables).
constexpr bool is_operator(const TokenTable& table, std::uint8_t code)
{
    return code == table.apostrophe_code || (code >= 0xF0 && code <= 0xF7) || code == 0xFE;
}

// The keyword of a one-byte token, empty for a code without one (0x80, 0xFF and everything below
// 0x81 too).
inline std::string_view keyword_of(const TokenTable& table, std::uint8_t code)
{
    return code >= TOKEN_FIRST && code < TOKEN_FIRST + TOKEN_CODES ? table.keywords[code - TOKEN_FIRST] : std::string_view();
}

// The keyword of the two-byte token 0xFF code (code with its top bit set), empty for none.
inline std::string_view function_keyword_of(const TokenTable& table, std::uint8_t code)
{
    return code >= TOKEN_FIRST && code < TOKEN_FIRST + TOKEN_CODES ? table.functions[code - TOKEN_FIRST] : std::string_view();
}
