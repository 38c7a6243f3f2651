// The tokeniser, line by line: typed lines and the bytes the machine's line input stores for
// them, each written by hand from the format's rules (the keyword order, when a keyword counts,
// names, line numbers, constants by the machine's input arithmetic); the errors with their
// columns; whole programs with their links; and the round trips with the lister.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "basic/listing.h"
#include "basic/tokeniser.h"
#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"

namespace {

using fixture::BasicProgram;
using fixture::Bytes;

struct LineCase {
    const char* typed;
    std::uint16_t number;
    Bytes body;
};

void check_lines(const LineCase* begin, const LineCase* end, Dialect dialect)
{
    for (const LineCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->typed);
        const TokenisedLine t = tokenise_line(c->typed, {dialect, false});
        ASSERT_EQ(t.status, TokeniseStatus::Ok) << "column " << t.column;
        EXPECT_EQ(t.number, c->number);
        EXPECT_EQ(Bytes(t.body.begin(), t.body.end()), c->body);
    }
}

// The examples the format gives, and the rules one by one.
TEST(Tokeniser, TypedLinesAsTheMachineStoresThem)
{
    const LineCase cases[] = {
        // The line number: one space after it dropped, the others kept.
        {"1 REM mlf88", 1, {0x8F, 0x20, 'm', 'l', 'f', '8', '8'}},
        {"110  PRINT", 110, {0x20, 0x91}},
        {"10PRINT", 10, {0x91}},
        {"  1 0 PRINT", 10, {0x91}},
        {"10\tPRINT", 10, {0x09, 0x91}},
        {"65529 END", 65529, {0x81}},
        {"10", 10, {}},
        {"10 ", 10, {}},
        // Keywords count only where no letter, digit or '.' follows.
        {"10 FORI=1TO9", 10, {'F', 'O', 'R', 'I', 0xF1, 0x12, 'T', 'O', '9'}},
        {"10 FOR I=1 TO 9", 10, {0x82, 0x20, 'I', 0xF1, 0x12, 0x20, 0xDC, 0x20, 0x1A}},
        {"10 GOTO10", 10, {'G', 'O', 'T', 'O', '1', '0'}},
        {"10 PRINTA", 10, {'P', 'R', 'I', 'N', 'T', 'A'}},
        {"10 PRINT.5", 10, {'P', 'R', 'I', 'N', 'T', '.', '5'}},
        {"10 print a", 10, {0x91, 0x20, 'A'}},
        {"10 Print a$", 10, {0x91, 0x20, 'A', '$'}},
        {"10 A$=INPUT$(1)", 10, {'A', '$', 0xF1, 0x85, '$', '(', 0x12, ')'}},
        {"10 A=LEFT$(B$,1)", 10, {'A', 0xF1, 0xFF, 0x81, '(', 'B', '$', ',', 0x12, ')'}},
        {"10 DEFINT A", 10, {0xAB, 0x20, 'A'}},
        {"10 DEF FNA(X)=X*X", 10, {0x97, 0x20, 0xE1, 'A', '(', 'X', ')', 0xF1, 'X', 0xF5, 'X'}},
        {"10 A=USR1", 10, {'A', 0xF1, 0xE0, 0x12}},
        {"10 PRINT TAB(5);SPC(2)", 10, {0x91, 0x20, 0xDE, 0x16, ')', ';', 0xE2, 0x13, ')'}},
        {"10 IF INKEY$=\"\" THEN 10", 10, {0x8B, 0x20, 0xEF, 0xF1, '"', '"', 0x20, 0xDD, 0x20, 0x0E, 0x0A, 0x00}},
        {"10 A=B AND C OR NOT D", 10, {'A', 0xF1, 'B', 0x20, 0xF8, 0x20, 'C', 0x20, 0xF9, 0x20, 0xE3, 0x20, 'D'}},
        {"10 X=A MOD B", 10, {'X', 0xF1, 'A', 0x20, 0xFD, 0x20, 'B'}},
        {"10 ERROR 5", 10, {0xA5, 0x20, 0x16}},
        // The forms LIST undoes.
        {"10 ?A", 10, {0x91, 'A'}},
        {"10 'AB", 10, {0x3A, 0x8F, 0xE9, 'A', 'B'}},
        {"10 PRINT:'?\"", 10, {0x91, 0x3A, 0x3A, 0x8F, 0xE9, '?', '"'}},
        {"10 GO TO 100", 10, {0x89, 0x20, 0x0E, 0x64, 0x00}},
        {"10 GO TO100", 10, {'G', 'O', 0x20, 'T', 'O', '1', '0', '0'}},
        {"10 GO SUB 100", 10, {0x8D, 0x0E, 0x64, 0x00}},
        {"10 go sub 100", 10, {0x8D, 0x0E, 0x64, 0x00}},
        {"10 IF A THEN 10 ELSE 20", 10,
         {0x8B, 0x20, 'A', 0x20, 0xDD, 0x20, 0x0E, 0x0A, 0x00, 0x20, 0x3A, 0x9F, 0x20, 0x0E, 0x14, 0x00}},
        {"10 IF A=1ELSE 20", 10, {0x8B, 0x20, 'A', 0xF1, 0x12, 0x3A, 0x9F, 0x20, 0x0E, 0x14, 0x00}},
        {"10 IF A=1EQV B", 10, {0x8B, 0x20, 'A', 0xF1, 0x12, 0xFB, 0x20, 'B'}},
        {"10 WHILE A<5", 10, {0xAF, 0xF3, 0x20, 'A', 0xF2, 0x16}},
        {"10 A<>B", 10, {'A', 0xF2, 0xF0, 'B'}},
        {"10 A>=B", 10, {'A', 0xF0, 0xF1, 'B'}},
        {"10 X=Y\\2", 10, {'X', 0xF1, 'Y', 0xFE, 0x13}},
        {"10 X=Y¥2", 10, {'X', 0xF1, 'Y', 0xFE, 0x13}},
        // Line numbers after the keywords that take them, through operators, commas and spaces.
        {"10 ON X GOTO 10,20", 10, {0x95, 0x20, 'X', 0x20, 0x89, 0x20, 0x0E, 0x0A, 0x00, ',', 0x0E, 0x14, 0x00}},
        {"10 ON X GOSUB 1 0 0 ,2", 10, {0x95, 0x20, 'X', 0x20, 0x8D, 0x20, 0x0E, 0x64, 0x00, 0x20, ',', 0x0E, 0x02, 0x00}},
        {"10 LIST 10-20", 10, {0x93, 0x20, 0x0E, 0x0A, 0x00, 0xF4, 0x0E, 0x14, 0x00}},
        {"10 LIST .", 10, {0x93, 0x20, '.'}},
        {"10 IF ERL=100 THEN RESUME NEXT", 10,
         {0x8B, 0x20, 0xE4, 0xF1, 0x0E, 0x64, 0x00, 0x20, 0xDD, 0x20, 0xA6, 0x20, 0x83}},
        {"10 RESTORE 100:READ A", 10, {0x8C, 0x20, 0x0E, 0x64, 0x00, ':', 0x87, 0x20, 'A'}},
        {"10 GOSUB 100:PRINT 5", 10, {0x8D, 0x20, 0x0E, 0x64, 0x00, ':', 0x91, 0x20, 0x16}},
        {"10 IF A THEN X=5", 10, {0x8B, 0x20, 'A', 0x20, 0xDD, 0x20, 'X', 0xF1, 0x16}},
        {"10 RUN 100", 10, {0x8A, 0x20, 0x0E, 0x64, 0x00}},
        {"10 AUTO 100,10", 10, {0xA8, 0x20, 0x0E, 0x64, 0x00, ',', 0x0E, 0x0A, 0x00}},
        {"10 GOTO 65529", 10, {0x89, 0x20, 0x0E, 0xF9, 0xFF}},
        // Integers.
        {"10 A=0", 10, {'A', 0xF1, 0x11}},
        {"10 A=9", 10, {'A', 0xF1, 0x1A}},
        {"10 A=10", 10, {'A', 0xF1, 0x0F, 0x0A}},
        {"10 A=255", 10, {'A', 0xF1, 0x0F, 0xFF}},
        {"10 A=256", 10, {'A', 0xF1, 0x1C, 0x00, 0x01}},
        {"10 A=32767", 10, {'A', 0xF1, 0x1C, 0xFF, 0x7F}},
        {"10 A=007", 10, {'A', 0xF1, 0x18}},
        {"10 A=1%", 10, {'A', 0xF1, 0x12}},
        {"10 A=-1", 10, {'A', 0xF1, 0xF4, 0x12}},
        {"10 PRINT 1 2", 10, {0x91, 0x20, 0x0F, 0x0C}},
        {"10 PRINT 1 ;2", 10, {0x91, 0x20, 0x12, 0x20, ';', 0x13}},
        // Singles and doubles (Microsoft binary format).
        {"10 A=32768", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x90}},
        {"10 A=0.1!", 10, {'A', 0xF1, 0x1D, 0xCD, 0xCC, 0x4C, 0x7D}},
        {"10 A=.1", 10, {'A', 0xF1, 0x1D, 0xCD, 0xCC, 0x4C, 0x7D}},
        {"10 A=.5", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x80}},
        {"10 A=1!", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x81}},
        {"10 A=1.", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x81}},
        {"10 A=1E", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x81}},
        {"10 A=12.5", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x48, 0x84}},
        // 314159 divided by ten five times, each quotient rounded: one below the nearest single.
        {"10 A=3.14159", 10, {'A', 0xF1, 0x1D, 0xCF, 0x0F, 0x49, 0x82}},
        {"10 A=1E+06", 10, {'A', 0xF1, 0x1D, 0x00, 0x24, 0x74, 0x94}},
        {"10 A=1e6", 10, {'A', 0xF1, 0x1D, 0x00, 0x24, 0x74, 0x94}},
        {"10 A=1234567", 10, {'A', 0xF1, 0x1D, 0x38, 0xB4, 0x16, 0x95}},
        {"10 A=1E+10#", 10, {'A', 0xF1, 0x1D, 0xF9, 0x02, 0x15, 0xA2, '#'}},
        {"10 A=0!", 10, {'A', 0xF1, 0x1D, 0x00, 0x00, 0x00, 0x00}},
        {"10 A=1.5#", 10, {'A', 0xF1, 0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}},
        {"10 A=.1#", 10, {'A', 0xF1, 0x1F, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}},
        {"10 A=2D0", 10, {'A', 0xF1, 0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x82}},
        {"10 A=1D+16", 10, {'A', 0xF1, 0x1F, 0x00, 0x00, 0x04, 0xBF, 0xC9, 0x1B, 0x0E, 0xB6}},
        {"10 A=1234567890123456#", 10, {'A', 0xF1, 0x1F, 0x00, 0x58, 0x57, 0x91, 0xA7, 0x5A, 0x0C, 0xB3}},
        // Eight digits make a double; a double marked ! is rounded to a single.
        {"10 A=12345678", 10, {'A', 0xF1, 0x1F, 0, 0, 0, 0, 0x4E, 0x61, 0x3C, 0x98}},
        {"10 A=12345678!", 10, {'A', 0xF1, 0x1D, 0x4E, 0x61, 0x3C, 0x98}},
        // &H, &O and & alone.
        {"10 A=&HFF", 10, {'A', 0xF1, 0x0C, 0xFF, 0x00}},
        {"10 A=&hffff", 10, {'A', 0xF1, 0x0C, 0xFF, 0xFF}},
        {"10 A=&O17", 10, {'A', 0xF1, 0x0B, 0x0F, 0x00}},
        {"10 A=&17", 10, {'A', 0xF1, 0x0B, 0x0F, 0x00}},
        {"10 A=&", 10, {'A', 0xF1, 0x0B, 0x00, 0x00}},
        {"10 A=&H", 10, {'A', 0xF1, 0x0C, 0x00, 0x00}},
        {"10 A=&O8", 10, {'A', 0xF1, 0x0B, 0x00, 0x00, 0x19}},
        // Text: stored as typed inside quotes, REM and DATA; 0x80 and up dropped elsewhere.
        {"10 PRINT \"a?'REM\"", 10, {0x91, 0x20, '"', 'a', '?', '\'', 'R', 'E', 'M', '"'}},
        {"10 PRINT \"ｱ", 10, {0x91, 0x20, '"', 0xB1}},
        {"10 PRINT \"\\\"", 10, {0x91, 0x20, '"', 0xFC, '"'}},
        {"10 PRINT \"¥\"", 10, {0x91, 0x20, '"', 0x5C, '"'}},
        {"10 PRINT \"\\xFCx41\\x01\"", 10, {0x91, 0x20, '"', 0xFC, 'x', '4', '1', 0x01, '"'}},
        {"10 REM PRINT 1", 10, {0x8F, 0x20, 'P', 'R', 'I', 'N', 'T', 0x20, '1'}},
        {"10 DATA 1,\"A:B\",ｱ:PRINT", 10, {0x84, 0x20, '1', ',', '"', 'A', ':', 'B', '"', ',', 0xB1, ':', 0x91}},
        {"10 PRINT ｱ", 10, {0x91, 0x20}},
        {"10 A\\x01B", 10, {'A', 0x20, 'B'}},
        // A dropped character ends a name: the number behind it is a constant. Its listing,
        // typed back, is more of the name, the exponent's sign an operator.
        {"10 A=ISｱ1000E3", 10, {'A', 0xF1, 'I', 'S', 0x1D, 0x00, 0x24, 0x74, 0x94}},
        {"10 A=IS1E+06", 10, {'A', 0xF1, 'I', 'S', '1', 'E', 0xF3, 0x17}},
        // ELSE right after a keyword is kept; the text LIST prints for it is a name.
        {"10 ?ELSE 20", 10, {0x91, 0x3A, 0x9F, 0x20, 0x0E, 0x14, 0x00}},
        {"10 PRINTELSE 20", 10, {'P', 'R', 'I', 'N', 'T', 'E', 'L', 'S', 'E', 0x20, 0x0F, 0x14}},
        {"10 A.B=1", 10, {'A', '.', 'B', 0xF1, 0x12}},
        {"10 PRINT #1,A", 10, {0x91, 0x20, '#', 0x12, ',', 'A'}},
    };
    check_lines(std::begin(cases), std::end(cases), Dialect::N88);
}

// N-BASIC's own codes, from the same table the lister uses.
TEST(Tokeniser, NBasicLines)
{
    const LineCase cases[] = {
        {"10 IF A THEN 10 ELSE 20", 10,
         {0x8B, 0x20, 'A', 0x20, 0xD8, 0x20, 0x0E, 0x0A, 0x00, 0x20, 0x3A, 0xA1, 0x20, 0x0E, 0x14, 0x00}},
        {"10 'A", 10, {0x3A, 0x8F, 0xE4, 'A'}},
        {"10 FOR M=0 TO 3", 10, {0x82, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD7, 0x20, 0x14}},
        {"110 CONSOLE 0,20,0,1", 110, {0x9F, 0x20, 0x11, ',', 0x0F, 0x14, ',', 0x11, ',', 0x12}},
        {"10 PRINT TAB(1);SPC(2)", 10, {0x91, 0x20, 0xD9, 0x12, ')', ';', 0xDD, 0x13, ')'}},
        {"10 DEF FNA=USR(0)", 10, {0x97, 0x20, 0xDC, 'A', 0xF1, 0xDB, '(', 0x11, ')'}},
        {"10 CSAVE \"A\"", 10, {0x9A, 0x20, '"', 'A', '"'}},
        {"10 A=PORT(1)+DEC(2)", 10, {'A', 0xF1, 0xFF, 0x9C, '(', 0x12, ')', 0xF3, 0xFF, 0x9D, '(', 0x13, ')'}},
        {"10 IF ERL=10 THEN 20", 10, {0x8B, 0x20, 0xDF, 0xF1, 0x0E, 0x0A, 0x00, 0x20, 0xD8, 0x20, 0x0E, 0x14, 0x00}},
        {"10 MAT A=B", 10, {0xC0, 0x20, 'A', 0xF1, 'B'}},
        {"10 REMOVE", 10, {0xC3}},
    };
    check_lines(std::begin(cases), std::end(cases), Dialect::N);
}

// Every keyword of each table, typed alone, is its token: the keyword lists of the letters hold
// them all, and none is hidden behind another.
TEST(Tokeniser, EveryKeywordOfBothTables)
{
    for (const Dialect dialect : {Dialect::N88, Dialect::N}) {
        const TokenTable& table = token_table(dialect);
        for (std::size_t i = 0; i < TOKEN_CODES; ++i) {
            const auto code = static_cast<std::uint8_t>(TOKEN_FIRST + i);
            for (const bool function : {false, true}) {
                const std::string_view keyword = function ? table.functions[i] : table.keywords[i];
                if (keyword.empty() || keyword[0] < 'A' || keyword[0] > 'Z') continue;
                SCOPED_TRACE(std::string(dialect_name(dialect)) + " " + std::string(keyword));
                Bytes expected = function ? Bytes{0xFF, code} : Bytes{code};
                if (!function && code == table.else_code) expected.insert(expected.begin(), 0x3A);
                if (!function && code == table.while_code) expected.push_back(0xF3);
                const TokenisedLine t = tokenise_line("10 " + std::string(keyword), {dialect, false});
                ASSERT_EQ(t.status, TokeniseStatus::Ok);
                EXPECT_EQ(Bytes(t.body.begin(), t.body.end()), expected);
            }
        }
    }
}

struct ErrorCase {
    const char* typed;
    TokeniseStatus status;
    std::size_t column;
    Dialect dialect = Dialect::N88;
};

TEST(Tokeniser, LinesThatCannotBeTokenised)
{
    const ErrorCase cases[] = {
        {"PRINT", TokeniseStatus::NoLineNumber, 1},
        {"  ?", TokeniseStatus::NoLineNumber, 3},
        {"65530 END", TokeniseStatus::LineNumberOutOfRange, 1},
        {"70000 PRINT", TokeniseStatus::LineNumberOutOfRange, 1},
        {"10 GOTO 65530", TokeniseStatus::LineNumberOutOfRange, 9},
        {"10 A=1E39", TokeniseStatus::NumberOutOfRange, 6},
        {"10 A=1D39", TokeniseStatus::NumberOutOfRange, 6},
        {"10 A=1701412" "00000000000000000000000000000000", TokeniseStatus::NumberOutOfRange, 6},
        {"10 A=&H10000", TokeniseStatus::NumberOutOfRange, 6},
        {"10 A=&O200000", TokeniseStatus::NumberOutOfRange, 6},
        {"10 A=40000%", TokeniseStatus::IntegerOutOfRange, 6},
        {"10 A=1.5%", TokeniseStatus::FractionInInteger, 6},
        {"10 PRINT \"\\x0E\"", TokeniseStatus::ByteNotAllowed, 11},
        {"10 REM \\x00", TokeniseStatus::ByteNotAllowed, 8},
        {"10 A=€", TokeniseStatus::NotInCharacterSet, 6},
        {"10 A=\x01", TokeniseStatus::NotInCharacterSet, 6},
        {"10 \xFF", TokeniseStatus::InvalidUtf8, 4},
        {"10 \\x41\xC3", TokeniseStatus::InvalidUtf8, 8},
        {"10 CSAVE", TokeniseStatus::OtherDialectKeyword, 4},
        {"10 A=BCD$(1)", TokeniseStatus::OtherDialectKeyword, 6},
        {"10 WHILE A", TokeniseStatus::OtherDialectKeyword, 4, Dialect::N},
        {"10 CLS", TokeniseStatus::OtherDialectKeyword, 4, Dialect::N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const TokenisedLine t = tokenise_line(c.typed, {c.dialect, false});
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.column, c.column);
        EXPECT_TRUE(t.body.empty());
    }
    const TokenisedLine csave = tokenise_line("10 CSAVE");
    EXPECT_EQ(csave.keyword, "CSAVE");

    // 255 characters after the number and its space are the most a body holds.
    const std::string fits = "10 " + std::string(255, 'A');
    EXPECT_EQ(tokenise_line(fits).status, TokeniseStatus::Ok);
    const TokenisedLine long_one = tokenise_line(fits + "A");
    EXPECT_EQ(long_one.status, TokeniseStatus::LineTooLong);
    EXPECT_EQ(long_one.column, 259u);
}

// With the option, a keyword of the other dialect is kept as a name, and reported.
TEST(Tokeniser, OtherDialectKeywordsKeptAsNames)
{
    const TokenisedLine t = tokenise_line("10 CSAVE:A=DEC(1)", {Dialect::N88, true});
    ASSERT_EQ(t.status, TokeniseStatus::Ok);
    EXPECT_EQ(Bytes(t.body.begin(), t.body.end()), (Bytes{'C', 'S', 'A', 'V', 'E', ':', 'A', 0xF1, 'D', 'E', 'C', '(', 0x12, ')'}));
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0].kind, TokeniseNoteKind::KeptAsName);
    EXPECT_EQ(t.notes[0].keyword, "CSAVE");
    EXPECT_EQ(t.notes[0].column, 4u);
    EXPECT_EQ(t.notes[1].keyword, "DEC");
    EXPECT_EQ(t.notes[1].column, 12u);
    // A name that only begins with one is no keyword of either.
    EXPECT_EQ(tokenise_line("10 MATRIX=1").status, TokeniseStatus::Ok);
}

// Whole programs: sorted lines, links from the dialect's text start, the zero link, 0x1A.
TEST(Tokeniser, Programs)
{
    struct Case {
        const char* what;
        const char* text;
        Dialect dialect;
        Bytes bytes;
    };
    const Case cases[] = {
        {"N88 links count from 0x0001", "10 END\n20 STOP\n", Dialect::N88,
         {0x07, 0x00, 0x0A, 0x00, 0x81, 0x00, 0x0D, 0x00, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00, 0x1A}},
        {"N-BASIC links count from 0x8021", "10 END\n20 STOP\n", Dialect::N,
         {0x27, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x2D, 0x80, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00, 0x1A}},
        {"sorted by number", "20 STOP\n10 END\n", Dialect::N88,
         {0x07, 0x00, 0x0A, 0x00, 0x81, 0x00, 0x0D, 0x00, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00, 0x1A}},
        {"CR LF, blank lines, no last line end and a byte-order mark", "\xEF\xBB\xBF" "10 END\r\n\r\n   \n20 STOP",
         Dialect::N88, {0x07, 0x00, 0x0A, 0x00, 0x81, 0x00, 0x0D, 0x00, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00, 0x1A}},
        {"no lines", "\n", Dialect::N88, {0x00, 0x00, 0x1A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TokenisedProgram p = tokenise_program(c.text, {c.dialect, false});
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(Bytes(p.bytes.begin(), p.bytes.end()), c.bytes);
        EXPECT_TRUE(p.notes.empty());
    }

    // A number typed twice: the later line stands, and is reported.
    const TokenisedProgram twice = tokenise_program("20 END\n10 PRINT\n20 STOP\n");
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(Bytes(twice.bytes.begin(), twice.bytes.end()),
              (Bytes{0x07, 0x00, 0x0A, 0x00, 0x91, 0x00, 0x0D, 0x00, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00, 0x1A}));
    ASSERT_EQ(twice.notes.size(), 1u);
    EXPECT_EQ(twice.notes[0].kind, TokeniseNoteKind::RepeatedLine);
    EXPECT_EQ(twice.notes[0].line, 3u);
    EXPECT_EQ(twice.notes[0].number, 20);

    // A failure names its line of the text and leaves no bytes.
    const TokenisedProgram bad = tokenise_program("10 END\n\n30 A=&H10000\n");
    EXPECT_EQ(bad.status, TokeniseStatus::NumberOutOfRange);
    EXPECT_EQ(bad.line, 3u);
    EXPECT_EQ(bad.column, 6u);
    EXPECT_TRUE(bad.bytes.empty());

    // A dropped character is reported where it stood.
    const TokenisedProgram dropped = tokenise_program("10 END\n20 PRINT ｱ\n");
    ASSERT_TRUE(dropped.ok());
    ASSERT_EQ(dropped.notes.size(), 1u);
    EXPECT_EQ(dropped.notes[0].kind, TokeniseNoteKind::CharacterDropped);
    EXPECT_EQ(dropped.notes[0].line, 2u);
    EXPECT_EQ(dropped.notes[0].column, 10u);
}

// The links of a program must stay within the address space: from 0x8021, an N-BASIC program
// holds less than an N88 one.
TEST(Tokeniser, ProgramsTooLargeForTheAddressSpace)
{
    std::string text;
    for (int n = 1; n <= 200; ++n) text += std::to_string(n) + " REM " + std::string(200, 'A') + "\n";
    EXPECT_EQ(tokenise_program(text, {Dialect::N, false}).status, TokeniseStatus::ProgramTooLarge);
    EXPECT_TRUE(tokenise_program(text, {Dialect::N88, false}).ok());
    std::string more = text;
    for (int n = 201; n <= 400; ++n) more += std::to_string(n) + " REM " + std::string(200, 'A') + "\n";
    EXPECT_EQ(tokenise_program(more, {Dialect::N88, false}).status, TokeniseStatus::ProgramTooLarge);
}

std::string listed(const std::vector<std::uint8_t>& program, Dialect dialect = Dialect::N88)
{
    std::string text;
    const ListingResult r = list_tokenised(program, text, LineEnd::Lf, dialect);
    EXPECT_FALSE(r.damaged());
    return text;
}

// The programs of the listing's tests, in the spacing LIST prints: they tokenise to the bytes the
// test builder (an independent model) makes of them, and list back as themselves.
TEST(Tokeniser, ListedProgramsTokeniseToTheirBytesAndListBack)
{
    // The builder rounds a constant to the nearest value, the machine digit by digit: they differ
    // on 3.14159 (see the typed lines), so the first program's bytes are not compared.
    const std::string programs[] = {
        fixture::SAMPLE_PROGRAM_TEXT,
        "10 PRINT \"HELLO\"\n20 GOTO 10\n",
        "10 REM GREETING\n20 PRINT \"HELLO, WORLD\"\n30 END\n",
        "10 FOR I=1 TO 3\n20 PRINT \"AGAIN\";I\n30 NEXT I\n",
        "10 N=0\n20 N=N+1:PRINT N\n30 IF N<10 THEN 20\n40 PRINT \"DONE\";N*1.5\n",
        "10 INPUT \"NAME\";N$\n20 PRINT \"HI THERE, \";N$\n",
        "10 S=0\n20 FOR I=1 TO 100:S=S+I:NEXT I\n30 IF S=5050 THEN PRINT \"SUM\";S ELSE PRINT \"WRONG\"\n"
        "40 PRINT &HFF;1000\n",
    };
    for (const std::string& text : programs) {
        SCOPED_TRACE(text);
        const TokenisedProgram p = tokenise_program(text);
        ASSERT_TRUE(p.ok()) << "line " << p.line << " column " << p.column;
        Bytes model = fixture::tokenise(text).lines();
        model.insert(model.end(), {0x00, 0x00, 0x1A});
        if (&text != &programs[0]) {
            EXPECT_EQ(Bytes(p.bytes.begin(), p.bytes.end()), model);
        }
        EXPECT_EQ(listed(p.bytes), text);
    }
}

// Programs made of statements in the spacing LIST prints, joined at random: each lists as its
// text, in both dialects, and its listing tokenises back to its own bytes.
TEST(Tokeniser, GeneratedProgramsListAsTheirText)
{
    const char* shared[] = {
        "PRINT \"ｻﾝﾌﾟﾙ\";TAB(10);\"SCORE\";S",
        "FOR I=1 TO 100 STEP 2",
        "X(I)=X(I)*2.5+RND(1)",
        "NEXT I",
        "IF A$=\"Y\" THEN 1000 ELSE 2000",
        "A$=LEFT$(B$,3)+CHR$(65)+MID$(C$,2,1)",
        "N=N¥2 MOD 7",
        "POKE &HE000,&O17",
        "A=PEEK(&HE000) AND 255 OR 1",
        "GOSUB 3000",
        "LOCATE 0,0",
        "PRINT USING \"##.#\";A",
        "ON N GOTO 100,200,300",
        "RETURN",
        "DEF FNA(X)=X*X+USR(0)",
        "PRINT SPC(3);-.25;1E+06;100000!;-32767;1.5#",
        "IF INKEY$=\"\" THEN 130",
        "A=NOT B XOR C EQV D IMP E",
        "INPUT \"NAME\";N$",
        "READ A,B$:RESTORE 100",
        "ERROR 5",
    };
    const char* endings[] = {"DATA 1,2,3,ABC,\"D:E\",-100000", "REM THE MAIN LOOP", "'SHOW IT", "END"};
    std::mt19937 random(17);
    for (const Dialect dialect : {Dialect::N88, Dialect::N}) {
        for (int n = 0; n < 200; ++n) {
            std::string text;
            int number = 0;
            const int lines = 1 + static_cast<int>(random() % 20);
            for (int l = 0; l < lines; ++l) {
                number += 1 + static_cast<int>(random() % 100);
                text += std::to_string(number) + " ";
                const int statements = 1 + static_cast<int>(random() % 4);
                for (int k = 0; k < statements; ++k) {
                    if (k) text += ":";
                    text += shared[random() % std::size(shared)];
                }
                if (random() % 3 == 0) text += std::string(":") + endings[random() % std::size(endings)];
                text += "\n";
            }
            SCOPED_TRACE(text);
            const TokenisedProgram p = tokenise_program(text, {dialect, false});
            ASSERT_TRUE(p.ok()) << "line " << p.line << " column " << p.column;
            const std::string once = listed(p.bytes, dialect);
            ASSERT_EQ(once, text);
            EXPECT_EQ(tokenise_program(once, {dialect, false}).bytes, p.bytes);
        }
    }
}

// Typed text LIST spaces otherwise: list, tokenise, list gives the same text, and the second
// tokenising gives the bytes of the first listing's program.
TEST(Tokeniser, ListTokeniseListKeepsTheText)
{
    const char* typed[] = {
        "10 ?A:IF A=1THEN 20ELSE 30\n",
        "10 FORI=1TO9:PRINTI;:NEXT\n",
        "10 FOR I=1TO 9:?I,:NEXT\n",
        "10 print \"abc\";x:goto 10\n",
        "10 A=1 2:B=.5E1:C=1.50:D=0001\n",
        "10 X=&17+&h1f+&\n",
        "10 GO TO 20:GO SUB 30\n",
        "10 REM:REM♥\n",
        "10 DATA a , b:? 1\n",
        "10 A=1E+10#:B=12345678!:C=1.2345678\n",
        "10 PRINT ｱ\"ｱ\"\n",
        "10 IF A THEN 10:ELSE 20\n",
    };
    for (const char* text : typed) {
        SCOPED_TRACE(text);
        const TokenisedProgram first = tokenise_program(text);
        ASSERT_TRUE(first.ok()) << "column " << first.column;
        const std::string once = listed(first.bytes);
        const TokenisedProgram second = tokenise_program(once);
        ASSERT_TRUE(second.ok()) << once;
        EXPECT_EQ(listed(second.bytes), once);
    }
}

// Every single the lister prints tokenises to a value that lists the same text, from about
// 1E-12 to 1E+24. Further out the roundings of the steps by ten, on the way out and on the way
// back, add up past the sixth digit for a few values in a hundred.
TEST(Tokeniser, EveryListedSingleListsBackTheSame)
{
    std::mt19937 random(18);
    std::uniform_int_distribution<int> byte(0, 255), exponent(0x80 - 38, 0x80 + 80);
    for (int n = 0; n < 20000; ++n) {
        const Bytes body = {'A', 0xF1, 0x1D, static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                            static_cast<std::uint8_t>(byte(random) & 0x7F), static_cast<std::uint8_t>(exponent(random))};
        const std::string text = listed(BasicProgram().line(10, body).file_bytes());
        const TokenisedProgram back = tokenise_program(text);
        ASSERT_TRUE(back.ok()) << text;
        ASSERT_EQ(listed(back.bytes), text);
    }
}

// The value of a constant's text as LIST prints it ("A=-1.5D+20" and the line around it).
long double value_of(const std::string& line)
{
    std::string digits = line.substr(line.find('=') + 1);
    for (char& c : digits)
        if (c == 'D') c = 'E';
    return std::strtold(digits.c_str(), nullptr);
}

// A listed double reads back as the same value but for its last digits now and then (the printed
// digits do not always name one binary value, and the steps by ten round).
TEST(Tokeniser, ListedDoublesReadBackAsTheirValue)
{
    std::mt19937 random(88);
    std::uniform_int_distribution<int> byte(0, 255), exponent(0x80 - 60, 0xFF);
    for (int n = 0; n < 5000; ++n) {
        Bytes body = {'A', 0xF1, 0x1F};
        for (int k = 0; k < 6; ++k) body.push_back(static_cast<std::uint8_t>(byte(random)));
        body.push_back(static_cast<std::uint8_t>(byte(random) & 0x7F));
        body.push_back(static_cast<std::uint8_t>(exponent(random)));
        const std::string text = listed(BasicProgram().line(10, body).file_bytes());
        const TokenisedProgram back = tokenise_program(text);
        ASSERT_TRUE(back.ok()) << text;
        const std::string again = listed(back.bytes);
        ASSERT_NEAR(value_of(again) / value_of(text), 1.0L, 1e-14L) << text << again;
    }
}

}  // namespace
