#include "basic/tokens.h"

#include "common/little_endian.h"

namespace {

constexpr std::array<std::string_view, TOKEN_CODES> N88_KEYWORDS = {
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
constexpr std::array<std::string_view, TOKEN_CODES> N88_FUNCTIONS = {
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
constexpr std::array<std::string_view, TOKEN_CODES> N_KEYWORDS = {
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
constexpr std::array<std::string_view, TOKEN_CODES> N_FUNCTIONS = {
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

}  // namespace

constinit const TokenTable N88_TOKENS = {N88_KEYWORDS, N88_FUNCTIONS, 0x9F, 0xAF, 0xDE, 0xE0, 0xE1, 0xE2, N88_APOSTROPHE};
constinit const TokenTable N_TOKENS = {N_KEYWORDS, N_FUNCTIONS, 0xA1, 0x00, 0xD9, 0xDB, 0xDC, 0xDD, N_APOSTROPHE};

Dialect dialect_of(std::span<const std::uint8_t> program)
{
    if (program.size() < LINE_NUMBER_AT) return Dialect::N88;
    return read_le16(program.data() + LINE_LINK_AT) >= N_FIRST_LINK_MIN ? Dialect::N : Dialect::N88;
}
