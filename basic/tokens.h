// The tokens of N88-BASIC and N-BASIC: the codes the listing and the tokeniser treat on their own
// and the keyword of every token code in each dialect, over the line layout and constant codes of
// a tokenised program (common/n88_program.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "basic/numbers.h"
#include "common/n88_program.h"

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

// N88-BASIC's keywords; 0xB2-0xB4 and 0xDA have none.
inline constexpr std::array<std::string_view, TOKEN_CODES> N88_KEYWORDS = {
    "END",       "FOR",       "NEXT",      "DATA",       // 81
    "INPUT",     "DIM",       "READ",      "LET",        // 85
    "GOTO",      "RUN",       "IF",        "RESTORE",    // 89
    "GOSUB",     "RETURN",    "REM",       "STOP",       // 8D
    "PRINT",     "CLEAR",     "LIST",      "NEW",        // 91
    "ON",        "WAIT",      "DEF",       "POKE",       // 95
    "CONT",      "OUT",       "LPRINT",    "LLIST",      // 99
    "CONSOLE",   "WIDTH",     "ELSE",      "TRON",       // 9D
    "TROFF",     "SWAP",      "ERASE",     "EDIT",       // A1
    "ERROR",     "RESUME",    "DELETE",    "AUTO",       // A5
    "RENUM",     "DEFSTR",    "DEFINT",    "DEFSNG",     // A9
    "DEFDBL",    "LINE",      "WHILE",     "WEND",       // AD
    "CALL",      {},          {},          {},           // B1
    "WRITE",     "COMMON",    "CHAIN",     "OPTION",     // B5
    "RANDOMIZE", "DSKO$",     "OPEN",      "FIELD",      // B9
    "GET",       "PUT",       "SET",       "CLOSE",      // BD
    "LOAD",      "MERGE",     "FILES",     "NAME",       // C1
    "KILL",      "LSET",      "RSET",      "SAVE",       // C5
    "LFILES",    "MON",       "COLOR",     "CIRCLE",     // C9
    "COPY",      "CLS",       "PSET",      "PRESET",     // CD
    "PAINT",     "TERM",      "SCREEN",    "BLOAD",      // D1
    "BSAVE",     "LOCATE",    "BEEP",      "ROLL",       // D5
    "HELP",      {},          "KANJI",     "TO",         // D9
    "THEN",      "TAB(",      "STEP",      "USR",        // DD
    "FN",        "SPC(",      "NOT",       "ERL",        // E1
    "ERR",       "STRING$",   "USING",     "INSTR",      // E5
    "'",         "VARPTR",    "ATTR$",     "DSKI$",      // E9
    "SRQ",       "OFF",       "INKEY$",    ">",          // ED
    "=",         "<",         "+",         "-",          // F1
    "*",         "/",         "^",         "AND",        // F5
    "OR",        "XOR",       "EQV",       "IMP",        // F9
    "MOD",       "\\",                                   // FD: 0xFE is the machine's character 0x5C
};

// 0xAA-0xCF and 0xE5-0xFE have none.
inline constexpr std::array<std::string_view, TOKEN_CODES> N88_FUNCTIONS = {
    "LEFT$",     "RIGHT$",    "MID$",      "SGN",        // 81
    "INT",       "ABS",       "SQR",       "RND",        // 85
    "SIN",       "LOG",       "EXP",       "COS",        // 89
    "TAN",       "ATN",       "FRE",       "INP",        // 8D
    "POS",       "LEN",       "STR$",      "VAL",        // 91
    "ASC",       "CHR$",      "PEEK",      "SPACE$",     // 95
    "OCT$",      "HEX$",      "LPOS",      "CINT",       // 99
    "CSNG",      "CDBL",      "FIX",       "CVI",        // 9D
    "CVS",       "CVD",       "EOF",       "LOC",        // A1
    "LOF",       "FPOS",      "MKI$",      "MKS$",       // A5
    "MKD$",      {},          {},          {},           // A9
    {},          {},          {},          {},           // AD
    {},          {},          {},          {},           // B1
    {},          {},          {},          {},           // B5
    {},          {},          {},          {},           // B9
    {},          {},          {},          {},           // BD
    {},          {},          {},          {},           // C1
    {},          {},          {},          {},           // C5
    {},          {},          {},          {},           // C9
    {},          {},          {},          "DSKF",       // CD
    "VIEW",      "WINDOW",    "POINT",     "CSRLIN",     // D1
    "MAP",       "SEARCH",    "MOTOR",     "PEN",        // D5
    "DATE$",     "COM",       "KEY",       "TIME$",      // D9
    "WBYTE",     "RBYTE",     "POLL",      "ISET",       // DD
    "IEEE",      "IRESET",    "STATUS",    "CMD",        // E1
    {},          {},          {},          {},           // E5
    {},          {},          {},          {},           // E9
    {},          {},          {},          {},           // ED
    {},          {},          {},          {},           // F1
    {},          {},          {},          {},           // F5
    {},          {},          {},          {},           // F9
    {},          {},                                     // FD
};

// N-BASIC: 0x81-0x99 and 0xF0-0xFE as in N88-BASIC, 0x9A-0xEF its own; 0xD6 and 0xEC have none.
inline constexpr std::array<std::string_view, TOKEN_CODES> N_KEYWORDS = {
    "END",       "FOR",       "NEXT",      "DATA",       // 81
    "INPUT",     "DIM",       "READ",      "LET",        // 85
    "GOTO",      "RUN",       "IF",        "RESTORE",    // 89
    "GOSUB",     "RETURN",    "REM",       "STOP",       // 8D
    "PRINT",     "CLEAR",     "LIST",      "NEW",        // 91
    "ON",        "WAIT",      "DEF",       "POKE",       // 95
    "CONT",      "CSAVE",     "CLOAD",     "OUT",        // 99
    "LPRINT",    "LLIST",     "CONSOLE",   "WIDTH",      // 9D
    "ELSE",      "TRON",      "TROFF",     "SWAP",       // A1
    "ERASE",     "ERROR",     "RESUME",    "DELETE",     // A5
    "AUTO",      "RENUM",     "DEFSTR",    "DEFINT",     // A9
    "DEFSNG",    "DEFDBL",    "LINE",      "PRESET",     // AD
    "PSET",      "BEEP",      "FORMAT",    "KEY",        // B1
    "COLOR",     "TERM",      "MON",       "CMD",        // B5
    "MOTOR",     "POLL",      "RBYTE",     "WBYTE",      // B9
    "ISET",      "IRESET",    "TALK",      "MAT",        // BD
    "LISTEN",    "DSKO$",     "REMOVE",    "MOUNT",      // C1
    "OPEN",      "FIELD",     "GET",       "PUT",        // C5
    "SET",       "CLOSE",     "LOAD",      "MERGE",      // C9
    "FILES",     "NAME",      "KILL",      "LSET",       // CD
    "RSET",      "SAVE",      "LFILES",    "INIT",       // D1
    "LOCATE",    {},          "TO",        "THEN",       // D5
    "TAB(",      "STEP",      "USR",       "FN",         // D9
    "SPC(",      "NOT",       "ERL",       "ERR",        // DD
    "STRING$",   "USING",     "INSTR",     "'",          // E1
    "VARPTR",    "CSRLIN",    "ATTR$",     "DSKI$",      // E5
    "INKEY$",    "TIME$",     "DATE$",     {},           // E9
    "SRQ",       "STATUS",    "POINT",     ">",          // ED
    "=",         "<",         "+",         "-",          // F1
    "*",         "/",         "^",         "AND",        // F5
    "OR",        "XOR",       "EQV",       "IMP",        // F9
    "MOD",       "\\",                                   // FD
};

// 0x81-0x9B as in N88-BASIC, then N-BASIC's own up to 0xAD, and IEEE at 0xEC.
inline constexpr std::array<std::string_view, TOKEN_CODES> N_FUNCTIONS = {
    "LEFT$",     "RIGHT$",    "MID$",      "SGN",        // 81
    "INT",       "ABS",       "SQR",       "RND",        // 85
    "SIN",       "LOG",       "EXP",       "COS",        // 89
    "TAN",       "ATN",       "FRE",       "INP",        // 8D
    "POS",       "LEN",       "STR$",      "VAL",        // 91
    "ASC",       "CHR$",      "PEEK",      "SPACE$",     // 95
    "OCT$",      "HEX$",      "LPOS",      "PORT",       // 99
    "DEC",       "BCD$",      "CINT",      "CSNG",       // 9D
    "CDBL",      "FIX",       "CVI",       "CVS",        // A1
    "CVD",       "DSKF",      "EOF",       "LOC",        // A5
    "LOF",       "FPOS",      "MKI$",      "MKS$",       // A9
    "MKD$",      {},          {},          {},           // AD
    {},          {},          {},          {},           // B1
    {},          {},          {},          {},           // B5
    {},          {},          {},          {},           // B9
    {},          {},          {},          {},           // BD
    {},          {},          {},          {},           // C1
    {},          {},          {},          {},           // C5
    {},          {},          {},          {},           // C9
    {},          {},          {},          {},           // CD
    {},          {},          {},          {},           // D1
    {},          {},          {},          {},           // D5
    {},          {},          {},          {},           // D9
    {},          {},          {},          {},           // DD
    {},          {},          {},          {},           // E1
    {},          {},          {},          {},           // E5
    {},          {},          {},          "IEEE",       // E9
    {},          {},          {},          {},           // ED
    {},          {},          {},          {},           // F1
    {},          {},          {},          {},           // F5
    {},          {},          {},          {},           // F9
    {},          {},                                     // FD
};

inline constexpr TokenTable N88_TOKENS = {N88_KEYWORDS, N88_FUNCTIONS, 0x9F, 0xAF, 0xDE, 0xE0, 0xE1, 0xE2, N88_APOSTROPHE};
inline constexpr TokenTable N_TOKENS = {N_KEYWORDS, N_FUNCTIONS, 0xA1, 0x00, 0xD9, 0xDB, 0xDC, 0xDD, N_APOSTROPHE};

constexpr const TokenTable& token_table(Dialect dialect) { return dialect == Dialect::N ? N_TOKENS : N88_TOKENS; }

// The name of a dialect as the commands write it: "n88" or "n".
constexpr std::string_view dialect_name(Dialect dialect) { return dialect == Dialect::N ? "n" : "n88"; }

// The dialect of a name as dialect_name writes it; nothing for any other text.
constexpr std::optional<Dialect> dialect_named(std::string_view name)
{
    if (name == "n88") return Dialect::N88;
    if (name == "n") return Dialect::N;
    return std::nullopt;
}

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
