#include "basic/tokens.h"

constinit const std::array<std::string_view, TOKEN_CODES> KEYWORDS = {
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
constinit const std::array<std::string_view, TOKEN_CODES> FUNCTION_KEYWORDS = {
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
