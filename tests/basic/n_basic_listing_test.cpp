// The listing of tokenised N-BASIC programs (the PC-8001's, and the PC-8801's N mode): its own
// keyword table, its own codes for ELSE, ', TAB(, SPC(, FN and USR, no WHILE, and the dialect
// that a program's first link shows. Every expected text is written from the N-BASIC token table.

#include <gtest/gtest.h>

#include <string>

#include "basic/listing.h"
#include "basic/tokens.h"
#include "tests/support/cmt_builder.h"

namespace {

using fixture::BasicProgram;
using fixture::Bytes;

// N-BASIC keeps its text from 0x8021.
constexpr std::uint16_t N_START = 0x8021;

struct Listed {
    std::string text;
    ListingResult result;
};

// Line 10 with this body, listed as N-BASIC; the text without its line end.
Listed n_line10(const Bytes& body)
{
    Listed l;
    l.result = list_tokenised(BasicProgram(N_START).line(10, body).file_bytes(), l.text, LineEnd::Lf, Dialect::N);
    if (!l.text.empty() && l.text.back() == '\n') l.text.pop_back();
    return l;
}

struct TokenCase {
    std::uint8_t code;
    const char* text;
    bool damaged = false;
};

// Each one-byte token alone in line 10. ELSE (0xA1) alone loses its own E, as in N88-BASIC.
TEST(NBasicListing, EveryOneByteToken)
{
    const TokenCase cases[] = {
        {0x81, "END"}, {0x82, "FOR"}, {0x83, "NEXT"}, {0x84, "DATA"}, {0x85, "INPUT"}, {0x86, "DIM"},
        {0x87, "READ"}, {0x88, "LET"}, {0x89, "GOTO"}, {0x8A, "RUN"}, {0x8B, "IF"}, {0x8C, "RESTORE"},
        {0x8D, "GOSUB"}, {0x8E, "RETURN"}, {0x8F, "REM"}, {0x90, "STOP"}, {0x91, "PRINT"}, {0x92, "CLEAR"},
        {0x93, "LIST"}, {0x94, "NEW"}, {0x95, "ON"}, {0x96, "WAIT"}, {0x97, "DEF"}, {0x98, "POKE"},
        {0x99, "CONT"}, {0x9A, "CSAVE"}, {0x9B, "CLOAD"}, {0x9C, "OUT"}, {0x9D, "LPRINT"}, {0x9E, "LLIST"},
        {0x9F, "CONSOLE"}, {0xA0, "WIDTH"}, {0xA1, "LSE"}, {0xA2, "TRON"}, {0xA3, "TROFF"}, {0xA4, "SWAP"},
        {0xA5, "ERASE"}, {0xA6, "ERROR"}, {0xA7, "RESUME"}, {0xA8, "DELETE"}, {0xA9, "AUTO"}, {0xAA, "RENUM"},
        {0xAB, "DEFSTR"}, {0xAC, "DEFINT"}, {0xAD, "DEFSNG"}, {0xAE, "DEFDBL"}, {0xAF, "LINE"}, {0xB0, "PRESET"},
        {0xB1, "PSET"}, {0xB2, "BEEP"}, {0xB3, "FORMAT"}, {0xB4, "KEY"}, {0xB5, "COLOR"}, {0xB6, "TERM"},
        {0xB7, "MON"}, {0xB8, "CMD"}, {0xB9, "MOTOR"}, {0xBA, "POLL"}, {0xBB, "RBYTE"}, {0xBC, "WBYTE"},
        {0xBD, "ISET"}, {0xBE, "IRESET"}, {0xBF, "TALK"}, {0xC0, "MAT"}, {0xC1, "LISTEN"}, {0xC2, "DSKO$"},
        {0xC3, "REMOVE"}, {0xC4, "MOUNT"}, {0xC5, "OPEN"}, {0xC6, "FIELD"}, {0xC7, "GET"}, {0xC8, "PUT"},
        {0xC9, "SET"}, {0xCA, "CLOSE"}, {0xCB, "LOAD"}, {0xCC, "MERGE"}, {0xCD, "FILES"}, {0xCE, "NAME"},
        {0xCF, "KILL"}, {0xD0, "LSET"}, {0xD1, "RSET"}, {0xD2, "SAVE"}, {0xD3, "LFILES"}, {0xD4, "INIT"},
        {0xD5, "LOCATE"}, {0xD6, "{D6}", true}, {0xD7, "TO"}, {0xD8, "THEN"}, {0xD9, "TAB("}, {0xDA, "STEP"},
        {0xDB, "USR"}, {0xDC, "FN"}, {0xDD, "SPC("}, {0xDE, "NOT"}, {0xDF, "ERL"}, {0xE0, "ERR"},
        {0xE1, "STRING$"}, {0xE2, "USING"}, {0xE3, "INSTR"}, {0xE4, "'"}, {0xE5, "VARPTR"}, {0xE6, "CSRLIN"},
        {0xE7, "ATTR$"}, {0xE8, "DSKI$"}, {0xE9, "INKEY$"}, {0xEA, "TIME$"}, {0xEB, "DATE$"}, {0xEC, "{EC}", true},
        {0xED, "SRQ"}, {0xEE, "STATUS"}, {0xEF, "POINT"}, {0xF0, ">"}, {0xF1, "="}, {0xF2, "<"},
        {0xF3, "+"}, {0xF4, "-"}, {0xF5, "*"}, {0xF6, "/"}, {0xF7, "^"}, {0xF8, "AND"},
        {0xF9, "OR"}, {0xFA, "XOR"}, {0xFB, "EQV"}, {0xFC, "IMP"}, {0xFD, "MOD"}, {0xFE, "¥"},
    };
    ASSERT_EQ(std::size(cases), 0xFEu - 0x81u + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Listed l = n_line10({c.code});
        EXPECT_EQ(l.text, std::string("10 ") + c.text);
        EXPECT_EQ(l.result.damaged(), c.damaged);
    }
}

// The two-byte tokens where N-BASIC has its own, and where it has none that N88-BASIC has.
TEST(NBasicListing, FunctionTokens)
{
    const TokenCase cases[] = {
        {0x81, "LEFT$"}, {0x9B, "LPOS"}, {0x9C, "PORT"}, {0x9D, "DEC"}, {0x9E, "BCD$"}, {0x9F, "CINT"},
        {0xA0, "CSNG"}, {0xA1, "CDBL"}, {0xA2, "FIX"}, {0xA3, "CVI"}, {0xA4, "CVS"}, {0xA5, "CVD"},
        {0xA6, "DSKF"}, {0xA7, "EOF"}, {0xA8, "LOC"}, {0xA9, "LOF"}, {0xAA, "FPOS"}, {0xAB, "MKI$"},
        {0xAC, "MKS$"}, {0xAD, "MKD$"}, {0xEC, "IEEE"},
        {0xAE, "{FF AE}", true}, {0xD0, "{FF D0}", true}, {0xDB, "{FF DB}", true}, {0xE1, "{FF E1}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Listed l = n_line10({0xFF, c.code});
        EXPECT_EQ(l.text, std::string("10 ") + c.text);
        EXPECT_EQ(l.result.damaged(), c.damaged);
    }
}

struct BodyCase {
    const char* what;
    Bytes body;
    const char* n_text;    // as N-BASIC lists it
    const char* n88_text;  // the same bytes as N88-BASIC lists them
};

// The codes with a rule of their own sit elsewhere in N-BASIC's table; the same bytes list
// otherwise in the other dialect.
TEST(NBasicListing, HiddenFormsAndSpacingByItsOwnCodes)
{
    const BodyCase cases[] = {
        {"' is : REM 0xE4", {0x3A, 0x8F, 0xE4, 0x41}, "10 'A", "10 :REM◢ A"},
        {"0xE9 after :REM is a character", {0x3A, 0x8F, 0xE9}, "10 :REM♥", "10 '"},
        {"0xE4 in REM text elsewhere is ◢", {0x8F, 0x20, 0xE4}, "10 REM ◢", "10 REM ◢"},
        {"ELSE is : 0xA1",
         {0x8B, 0x20, 0x41, 0x20, 0xD8, 0x20, 0x0E, 0x0A, 0x00, 0x20, 0x3A, 0xA1, 0x20, 0x0E, 0x14, 0x00},
         "10 IF A THEN 10 ELSE 20", "10 IF A ROLL 10 :TROFF 20"},
        {"0xAF + is LINE and the +", {0xAF, 0xF3, 0x41}, "10 LINE+A", "10 WHILE A"},
        {"TAB( leaves a separator", {0x91, 0xD9, 0x12, 0x29}, "10 PRINT TAB(1)", "10 PRINT HELP 1)"},
        {"SPC( leaves a separator", {0x91, 0xDD, 0x12, 0x29}, "10 PRINT SPC(1)", "10 PRINT THEN 1)"},
        {"FN after a keyword", {0x97, 0xDC, 0x41}, "10 DEF FNA", "10 DEF TO A"},
        {"USR leaves a separator", {0x41, 0xF1, 0xDB, 0x12}, "10 A=USR1", "10 A=KANJI 1"},
        {"the issue's TO", {0x82, 0x20, 0x4D, 0xF1, 0x11, 0x20, 0xD7, 0x20, 0x14}, "10 FOR M=0 TO 3",
         "10 FOR M=0 BEEP 3"},
        {"the issue's THEN", {0x8B, 0x20, 0x4D, 0xF1, 0x11, 0x20, 0xD8, 0x20, 0x91}, "10 IF M=0 THEN PRINT",
         "10 IF M=0 ROLL PRINT"},
        {"the issue's CONSOLE", {0x9F, 0x20, 0x11, 0x2C, 0x0F, 0x14, 0x2C, 0x11, 0x2C, 0x12}, "10 CONSOLE 0,20,0,1",
         "10 LSE 0,20,0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(n_line10(c.body).text, c.n_text);
        std::string n88;
        (void)list_tokenised(BasicProgram(N_START).line(10, c.body).file_bytes(), n88);
        EXPECT_EQ(n88, std::string(c.n88_text) + "\n");
    }
}

// The first link tells the dialect: N-BASIC keeps its text from 0x8021, N88-BASIC from 0x0001.
TEST(NBasicListing, TheFirstLinkTellsTheDialect)
{
    struct Case {
        const char* what;
        Bytes program;
        Dialect dialect;
    };
    const Case cases[] = {
        {"an N88 file", BasicProgram().line(10, {0x81}).file_bytes(), Dialect::N88},
        {"an N-BASIC tape's program", BasicProgram(N_START).line(10, {0x81}).file_bytes(), Dialect::N},
        {"0x8000, as a third-party tokeniser writes", {0x00, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00}, Dialect::N},
        {"0x7FFF", {0xFF, 0x7F, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00}, Dialect::N88},
        {"a zero link", {0x00, 0x00}, Dialect::N88},
        {"one byte", {0x80}, Dialect::N88},
        {"nothing", {}, Dialect::N88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dialect_of(c.program), c.dialect);
    }
}

}  // namespace
