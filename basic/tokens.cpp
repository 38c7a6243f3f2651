#include "basic/tokens.h"

#include <array>

namespace {

// Indexed by code - 0x81.
constexpr std::array<const char*, 126> KEYWORDS = {
    "END",       "FOR",       "NEXT",      "DATA",      // 81
    "INPUT",     "DIM",       "READ",      "LET",       // 85
    "GOTO",      "RUN",       "IF",        "RESTORE",   // 89
    "GOSUB",     "RETURN",    "REM",       "STOP",      // 8D
    "PRINT",     "CLEAR",     "LIST",      "NEW",       // 91
    "ON",        "WAIT",      "DEF",       "POKE",      // 95
    "CONT",      "OUT",       "LPRINT",    "LLIST",     // 99
    "CONSOLE",   "WIDTH",     "ELSE",      "TRON",      // 9D
    "TROFF",     "SWAP",      "ERASE",     "EDIT",      // A1
    "ERROR",     "RESUME",    "DELETE",    "AUTO",      // A5
    "RENUM",     "DEFSTR",    "DEFINT",    "DEFSNG",    // A9
    "DEFDBL",    "LINE",      "WHILE",     "WEND",      // AD
    "CALL",      nullptr,     nullptr,     nullptr,     // B1
    "WRITE",     "COMMON",    "CHAIN",     "OPTION",    // B5
    "RANDOMIZE", "DSKO$",     "OPEN",      "FIELD",     // B9
    "GET",       "PUT",       "SET",       "CLOSE",     // BD
    "LOAD",      "MERGE",     "FILES",     "NAME",      // C1
    "KILL",      "LSET",      "RSET",      "SAVE",      // C5
    "LFILES",    "MON",       "COLOR",     "CIRCLE",    // C9
    "COPY",      "CLS",       "PSET",      "PRESET",    // CD
    "PAINT",     "TERM",      "SCREEN",    "BLOAD",     // D1
    "BSAVE",     "LOCATE",    "BEEP",      "ROLL",      // D5
    "HELP",      nullptr,     "KANJI",     "TO",        // D9
    "THEN",      "TAB(",      "STEP",      "USR",       // DD
    "FN",        "SPC(",      "NOT",       "ERL",       // E1
    "ERR",       "STRING$",   "USING",     "INSTR",     // E5
    "'",         "VARPTR",    "ATTR$",     "DSKI$",     // E9
    "SRQ",       "OFF",       "INKEY$",    ">",         // ED
    "=",         "<",         "+",         "-",         // F1
    "*",         "/",         "^",         "AND",       // F5
    "OR",        "XOR",       "EQV",       "IMP",       // F9
    "MOD",       "\\",                                  // FD: 0xFE is the machine's character 0x5C
};

// Indexed by code - 0x81; 0xAA-0xCF and 0xE5-0xFE have none.
constexpr std::array<const char*, 126> FUNCTION_KEYWORDS = {
    "LEFT$",     "RIGHT$",    "MID$",      "SGN",       // 81
    "INT",       "ABS",       "SQR",       "RND",       // 85
    "SIN",       "LOG",       "EXP",       "COS",       // 89
    "TAN",       "ATN",       "FRE",       "INP",       // 8D
    "POS",       "LEN",       "STR$",      "VAL",       // 91
    "ASC",       "CHR$",      "PEEK",      "SPACE$",    // 95
    "OCT$",      "HEX$",      "LPOS",      "CINT",      // 99
    "CSNG",      "CDBL",      "FIX",       "CVI",       // 9D
    "CVS",       "CVD",       "EOF",       "LOC",       // A1
    "LOF",       "FPOS",      "MKI$",      "MKS$",      // A5
    "MKD$",      nullptr,     nullptr,     nullptr,     // A9
    nullptr,     nullptr,     nullptr,     nullptr,     // AD
    nullptr,     nullptr,     nullptr,     nullptr,     // B1
    nullptr,     nullptr,     nullptr,     nullptr,     // B5
    nullptr,     nullptr,     nullptr,     nullptr,     // B9
    nullptr,     nullptr,     nullptr,     nullptr,     // BD
    nullptr,     nullptr,     nullptr,     nullptr,     // C1
    nullptr,     nullptr,     nullptr,     nullptr,     // C5
    nullptr,     nullptr,     nullptr,     nullptr,     // C9
    nullptr,     nullptr,     nullptr,     "DSKF",      // CD
    "VIEW",      "WINDOW",    "POINT",     "CSRLIN",    // D1
    "MAP",       "SEARCH",    "MOTOR",     "PEN",       // D5
    "DATE$",     "COM",       "KEY",       "TIME$",     // D9
    "WBYTE",     "RBYTE",     "POLL",      "ISET",      // DD
    "IEEE",      "IRESET",    "STATUS",    "CMD",       // E1
    nullptr,     nullptr,     nullptr,     nullptr,     // E5
    nullptr,     nullptr,     nullptr,     nullptr,     // E9
    nullptr,     nullptr,     nullptr,     nullptr,     // ED
    nullptr,     nullptr,     nullptr,     nullptr,     // F1
    nullptr,     nullptr,     nullptr,     nullptr,     // F5
    nullptr,     nullptr,     nullptr,     nullptr,     // F9
    nullptr,     nullptr,                               // FD
};

const char* look_up(const std::array<const char*, 126>& table, std::uint8_t code)
{
    if (code < TOKEN_FIRST || code >= TOKEN_FIRST + table.size()) return nullptr;
    return table[code - TOKEN_FIRST];
}

}  // namespace

const char* keyword_of(std::uint8_t code) { return look_up(KEYWORDS, code); }

const char* function_keyword_of(std::uint8_t code) { return look_up(FUNCTION_KEYWORDS, code); }
