// The listing of tokenised N88-BASIC programs, case by case: every token code, every constant
// form, the spaces LIST inserts, the forms it undoes, the 255-character cut, damaged data, and
// whole programs built from their text. Every expected text is written from the format's rules.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic/listing.h"
#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"

namespace {

using fixture::BasicProgram;
using fixture::Bytes;

// Keeps the text and the result of one listing together, so a test can check what was printed and
// what was reported from the same run.
struct Listed {
    std::string text;
    ListingResult result;
};

// Runs the lister over a whole program and returns both outputs. The text starts empty because
// list_tokenised appends to the string it is given. Most expected texts rely on the default of a
// bare \n, and the tests of CrLf call list_tokenised themselves.
Listed list(const Bytes& program, LineEnd end = LineEnd::Lf)
{
    Listed l;
    l.result = list_tokenised(program, l.text, end);
    return l;
}

// Line 10 with this body, alone in a program as a file holds it; the text without its line end.
Listed line10(const Bytes& body)
{
    // The builder adds the link, the line number and the closing 0x00 around the body, so a case
    // gives only the bytes between them. A bare 0x00 in a body, outside the operand of a constant,
    // would end the line early.
    Listed l = list(BasicProgram().line(10, body).file_bytes());
    // This has to be an EXPECT: the fatal ASSERT macros return without a value, which does not
    // compile in a function that returns Listed.
    EXPECT_EQ(l.result.lines, 1u);
    // Calling back() on an empty string is undefined, hence the test for empty first. Just one \n
    // is removed, so a surplus line end would stay in the text and fail the comparison.
    if (!l.text.empty() && l.text.back() == '\n') l.text.pop_back();
    return l;
}

// Joins byte strings so that a long body can be written as prefix + repeat(...) + suffix. The left
// side is taken by value and extended in place, and the right side is only read.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The arguments are the byte and then the count, the reverse of the constructor's order. The
// parentheses matter too: with braces the two values would be taken as a list of elements.
Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

struct BodyCase {
    const char* what;
    Bytes body;
    std::string text;  // the line as listed, line number included
    // Defaults to false so that rows with ordinary bodies can leave it out. Setting it also makes
    // check() demand Damage::Escape.
    bool damaged = false;
};

void check(const BodyCase& c)
{
    // Adds the row's description to failures raised in this scope, including the line count check
    // inside line10.
    SCOPED_TRACE(c.what);
    const Listed l = line10(c.body);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.result.damaged(), c.damaged);
    // A body placed by line10 sits in a complete line, so the kind of damage expected here is an
    // escape. Damage::CutLine needs data that stops inside a line, which the Walk test covers.
    if (c.damaged) {
        EXPECT_EQ(l.result.damage, Damage::Escape);
    }
}

// A row for a single token code, shared by both token tests. The second test puts 0xFF in front of
// the code itself, so the rows there hold just the second byte.
struct TokenCase {
    std::uint8_t code;
    const char* text;
    bool damaged = false;
};

// Each one-byte token alone in line 10. ELSE alone has nothing before it to drop, so it loses its
// own E; the codes without a keyword show as escapes.
TEST(Listing, EveryOneByteToken)
{
    // Codes run upwards from 0x81 to 0xFE with no gaps. Codes without a keyword stay in the table
    // with their {XX} escape and damaged set, so that giving one of them a keyword by accident
    // would show up.
    const TokenCase cases[] = {
        {0x81, "END"}, {0x82, "FOR"}, {0x83, "NEXT"}, {0x84, "DATA"}, {0x85, "INPUT"}, {0x86, "DIM"},
        {0x87, "READ"}, {0x88, "LET"}, {0x89, "GOTO"}, {0x8A, "RUN"}, {0x8B, "IF"}, {0x8C, "RESTORE"},
        {0x8D, "GOSUB"}, {0x8E, "RETURN"}, {0x8F, "REM"}, {0x90, "STOP"}, {0x91, "PRINT"}, {0x92, "CLEAR"},
        {0x93, "LIST"}, {0x94, "NEW"}, {0x95, "ON"}, {0x96, "WAIT"}, {0x97, "DEF"}, {0x98, "POKE"},
        {0x99, "CONT"}, {0x9A, "OUT"}, {0x9B, "LPRINT"}, {0x9C, "LLIST"}, {0x9D, "CONSOLE"}, {0x9E, "WIDTH"},
        {0x9F, "LSE"}, {0xA0, "TRON"}, {0xA1, "TROFF"}, {0xA2, "SWAP"}, {0xA3, "ERASE"}, {0xA4, "EDIT"},
        {0xA5, "ERROR"}, {0xA6, "RESUME"}, {0xA7, "DELETE"}, {0xA8, "AUTO"}, {0xA9, "RENUM"}, {0xAA, "DEFSTR"},
        {0xAB, "DEFINT"}, {0xAC, "DEFSNG"}, {0xAD, "DEFDBL"}, {0xAE, "LINE"}, {0xAF, "WHILE"}, {0xB0, "WEND"},
        {0xB1, "CALL"}, {0xB2, "{B2}", true}, {0xB3, "{B3}", true}, {0xB4, "{B4}", true}, {0xB5, "WRITE"}, {0xB6, "COMMON"},
        {0xB7, "CHAIN"}, {0xB8, "OPTION"}, {0xB9, "RANDOMIZE"}, {0xBA, "DSKO$"}, {0xBB, "OPEN"}, {0xBC, "FIELD"},
        {0xBD, "GET"}, {0xBE, "PUT"}, {0xBF, "SET"}, {0xC0, "CLOSE"}, {0xC1, "LOAD"}, {0xC2, "MERGE"},
        {0xC3, "FILES"}, {0xC4, "NAME"}, {0xC5, "KILL"}, {0xC6, "LSET"}, {0xC7, "RSET"}, {0xC8, "SAVE"},
        {0xC9, "LFILES"}, {0xCA, "MON"}, {0xCB, "COLOR"}, {0xCC, "CIRCLE"}, {0xCD, "COPY"}, {0xCE, "CLS"},
        {0xCF, "PSET"}, {0xD0, "PRESET"}, {0xD1, "PAINT"}, {0xD2, "TERM"}, {0xD3, "SCREEN"}, {0xD4, "BLOAD"},
        {0xD5, "BSAVE"}, {0xD6, "LOCATE"}, {0xD7, "BEEP"}, {0xD8, "ROLL"}, {0xD9, "HELP"}, {0xDA, "{DA}", true},
        {0xDB, "KANJI"}, {0xDC, "TO"}, {0xDD, "THEN"}, {0xDE, "TAB("}, {0xDF, "STEP"}, {0xE0, "USR"},
        {0xE1, "FN"}, {0xE2, "SPC("}, {0xE3, "NOT"}, {0xE4, "ERL"}, {0xE5, "ERR"}, {0xE6, "STRING$"},
        {0xE7, "USING"}, {0xE8, "INSTR"}, {0xE9, "'"}, {0xEA, "VARPTR"}, {0xEB, "ATTR$"}, {0xEC, "DSKI$"},
        {0xED, "SRQ"}, {0xEE, "OFF"}, {0xEF, "INKEY$"}, {0xF0, ">"}, {0xF1, "="}, {0xF2, "<"},
        {0xF3, "+"}, {0xF4, "-"}, {0xF5, "*"}, {0xF6, "/"}, {0xF7, "^"}, {0xF8, "AND"},
        {0xF9, "OR"}, {0xFA, "XOR"}, {0xFB, "EQV"}, {0xFC, "IMP"}, {0xFD, "MOD"}, {0xFE, "¥"},
    };
    // 0xFE - 0x81 + 1 is 126 rows. This catches a row dropped or added while editing, but it
    // counts rows only and does not notice a code entered twice in place of another.
    ASSERT_EQ(std::size(cases), 0xFEu - 0x81u + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Listed l = line10({c.code});
        // The "10 " is the line number and its own space. The token opens the body, so no spacing
        // space comes before it, and a keyword's trailing space is inserted only when something
        // that needs it follows.
        EXPECT_EQ(l.text, std::string("10 ") + c.text);
        EXPECT_EQ(l.result.damaged(), c.damaged);
    }
    // 0x80 lies just below the table's range, so it is checked by itself. Outside text it is an
    // escape, although inside a string the same byte is a graphics character.
    check({"0x80 has no keyword", {0x80}, "10 {80}", true});
}

// Each 0xFF token alone in line 10; a code below 0x80 after 0xFF is read with its top bit set.
TEST(Listing, EveryFunctionToken)
{
    // Holds the second bytes 0x81 to 0xFE. An unknown pair is shown as one escape with both bytes,
    // such as {FF AA}, and not as {FF} followed by whatever 0xAA means by itself.
    const TokenCase cases[] = {
        {0x81, "LEFT$"}, {0x82, "RIGHT$"}, {0x83, "MID$"}, {0x84, "SGN"}, {0x85, "INT"}, {0x86, "ABS"},
        {0x87, "SQR"}, {0x88, "RND"}, {0x89, "SIN"}, {0x8A, "LOG"}, {0x8B, "EXP"}, {0x8C, "COS"},
        {0x8D, "TAN"}, {0x8E, "ATN"}, {0x8F, "FRE"}, {0x90, "INP"}, {0x91, "POS"}, {0x92, "LEN"},
        {0x93, "STR$"}, {0x94, "VAL"}, {0x95, "ASC"}, {0x96, "CHR$"}, {0x97, "PEEK"}, {0x98, "SPACE$"},
        {0x99, "OCT$"}, {0x9A, "HEX$"}, {0x9B, "LPOS"}, {0x9C, "CINT"}, {0x9D, "CSNG"}, {0x9E, "CDBL"},
        {0x9F, "FIX"}, {0xA0, "CVI"}, {0xA1, "CVS"}, {0xA2, "CVD"}, {0xA3, "EOF"}, {0xA4, "LOC"},
        {0xA5, "LOF"}, {0xA6, "FPOS"}, {0xA7, "MKI$"}, {0xA8, "MKS$"}, {0xA9, "MKD$"}, {0xAA, "{FF AA}", true},
        {0xAB, "{FF AB}", true}, {0xAC, "{FF AC}", true}, {0xAD, "{FF AD}", true}, {0xAE, "{FF AE}", true}, {0xAF, "{FF AF}", true}, {0xB0, "{FF B0}", true},
        {0xB1, "{FF B1}", true}, {0xB2, "{FF B2}", true}, {0xB3, "{FF B3}", true}, {0xB4, "{FF B4}", true}, {0xB5, "{FF B5}", true}, {0xB6, "{FF B6}", true},
        {0xB7, "{FF B7}", true}, {0xB8, "{FF B8}", true}, {0xB9, "{FF B9}", true}, {0xBA, "{FF BA}", true}, {0xBB, "{FF BB}", true}, {0xBC, "{FF BC}", true},
        {0xBD, "{FF BD}", true}, {0xBE, "{FF BE}", true}, {0xBF, "{FF BF}", true}, {0xC0, "{FF C0}", true}, {0xC1, "{FF C1}", true}, {0xC2, "{FF C2}", true},
        {0xC3, "{FF C3}", true}, {0xC4, "{FF C4}", true}, {0xC5, "{FF C5}", true}, {0xC6, "{FF C6}", true}, {0xC7, "{FF C7}", true}, {0xC8, "{FF C8}", true},
        {0xC9, "{FF C9}", true}, {0xCA, "{FF CA}", true}, {0xCB, "{FF CB}", true}, {0xCC, "{FF CC}", true}, {0xCD, "{FF CD}", true}, {0xCE, "{FF CE}", true},
        {0xCF, "{FF CF}", true}, {0xD0, "DSKF"}, {0xD1, "VIEW"}, {0xD2, "WINDOW"}, {0xD3, "POINT"}, {0xD4, "CSRLIN"},
        {0xD5, "MAP"}, {0xD6, "SEARCH"}, {0xD7, "MOTOR"}, {0xD8, "PEN"}, {0xD9, "DATE$"}, {0xDA, "COM"},
        {0xDB, "KEY"}, {0xDC, "TIME$"}, {0xDD, "WBYTE"}, {0xDE, "RBYTE"}, {0xDF, "POLL"}, {0xE0, "ISET"},
        {0xE1, "IEEE"}, {0xE2, "IRESET"}, {0xE3, "STATUS"}, {0xE4, "CMD"}, {0xE5, "{FF E5}", true}, {0xE6, "{FF E6}", true},
        {0xE7, "{FF E7}", true}, {0xE8, "{FF E8}", true}, {0xE9, "{FF E9}", true}, {0xEA, "{FF EA}", true}, {0xEB, "{FF EB}", true}, {0xEC, "{FF EC}", true},
        {0xED, "{FF ED}", true}, {0xEE, "{FF EE}", true}, {0xEF, "{FF EF}", true}, {0xF0, "{FF F0}", true}, {0xF1, "{FF F1}", true}, {0xF2, "{FF F2}", true},
        {0xF3, "{FF F3}", true}, {0xF4, "{FF F4}", true}, {0xF5, "{FF F5}", true}, {0xF6, "{FF F6}", true}, {0xF7, "{FF F7}", true}, {0xF8, "{FF F8}", true},
        {0xF9, "{FF F9}", true}, {0xFA, "{FF FA}", true}, {0xFB, "{FF FB}", true}, {0xFC, "{FF FC}", true}, {0xFD, "{FF FD}", true}, {0xFE, "{FF FE}", true},
    };
    // Again 126 rows, one for each second byte from 0x81 to 0xFE; the bytes outside that range are
    // tried in the rows below.
    ASSERT_EQ(std::size(cases), 0xFEu - 0x81u + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Listed l = line10({0xFF, c.code});
        EXPECT_EQ(l.text, std::string("10 ") + c.text);
        EXPECT_EQ(l.result.damaged(), c.damaged);
    }
    // Second bytes the table leaves out. Setting the top bit turns 0x20 into 0xA0, which is CVI,
    // and 0x7F into 0xFF, which has no keyword. 0x0E is not taken as a code because it brings two
    // operand bytes: {0xFF, 0x0E, 0x64, 0x00} gives {FF} and then 100, where swallowing 0x0E would
    // leave the 0x00 to end the line. 0x11 has no operand, so it is taken, becomes 0x91 and lists
    // as POS.
    const BodyCase odd[] = {
        {"0xFF 0x01 is LEFT$", {0xFF, 0x01}, "10 LEFT$"},
        {"0xFF 0x7F is none (0xFF)", {0xFF, 0x7F}, "10 {FF 7F}", true},
        {"0xFF 0x20 is 0xA0, CVI", {0xFF, 0x20}, "10 CVI"},
        {"0xFF 0x80", {0xFF, 0x80}, "10 {FF 80}", true},
        {"0xFF 0xFF", {0xFF, 0xFF}, "10 {FF FF}", true},
        {"0xFF at the end of the body", {0x41, 0xFF}, "10 A{FF}", true},
        {"0xFF before a constant: the constant is read on its own", {0xFF, 0x0E, 0x64, 0x00}, "10 {FF}100", true},
        {"0xFF before a digit constant takes it as a code", {0xFF, 0x11}, "10 POS", false},
    };
    for (const auto& c : odd) check(c);
}

// Each constant alone in line 10.
TEST(Listing, Constants)
{
    // Operands are stored low byte first: 0xCD 0xAB is &HABCD, and the signed word 0x00 0x80 is
    // 0x8000, or -32768. In a single the last byte is the exponent, offset by 0x80, and the byte
    // before it holds the sign in its top bit, where the mantissa's leading 1 is implied. So 0x00
    // 0x00 0x48 0x84 has the top mantissa byte 0xC8, which is 200/256 = .78125, times 2^4 = 12.5.
    // In 0x00 0x00 0x80 0x7F the sign is set and .5 times 2^-1 gives -.25.
    const BodyCase cases[] = {
        {"octal", {0x0B, 0x0F, 0x00}, "10 &O17"},
        {"octal 0", {0x0B, 0x00, 0x00}, "10 &O0"},
        {"octal largest", {0x0B, 0xFF, 0xFF}, "10 &O177777"},
        {"hex", {0x0C, 0xFF, 0x00}, "10 &HFF"},
        {"hex 0", {0x0C, 0x00, 0x00}, "10 &H0"},
        {"hex no leading zeros", {0x0C, 0x0A, 0x00}, "10 &HA"},
        {"hex upper case", {0x0C, 0xCD, 0xAB}, "10 &HABCD"},
        {"line number", {0x0E, 0x64, 0x00}, "10 100"},
        {"line number unsigned", {0x0E, 0xFF, 0xFF}, "10 65535"},
        {"byte 10", {0x0F, 0x0A}, "10 10"},
        {"byte 255", {0x0F, 0xFF}, "10 255"},
        {"0x11", {0x11}, "10 0"},
        {"0x12", {0x12}, "10 1"},
        {"0x13", {0x13}, "10 2"},
        {"0x14", {0x14}, "10 3"},
        {"0x15", {0x15}, "10 4"},
        {"0x16", {0x16}, "10 5"},
        {"0x17", {0x17}, "10 6"},
        {"0x18", {0x18}, "10 7"},
        {"0x19", {0x19}, "10 8"},
        {"0x1A", {0x1A}, "10 9"},
        {"0x1B never written, lists as 10", {0x1B}, "10 10"},
        {"word 256", {0x1C, 0x00, 0x01}, "10 256"},
        {"word 32767", {0x1C, 0xFF, 0x7F}, "10 32767"},
        {"word is signed", {0x1C, 0x00, 0x80}, "10 -32768"},
        {"word -1", {0x1C, 0xFF, 0xFF}, "10 -1"},
        {"0x10 has no value", {0x10}, "10 {10}", true},
        {"0x1E has no value", {0x1E}, "10 {1E}", true},

        // Singles: no 0 before the point, ! when the text has neither . nor E.
        {".5", {0x1D, 0x00, 0x00, 0x00, 0x80}, "10 .5"},
        {"1", {0x1D, 0x00, 0x00, 0x00, 0x81}, "10 1!"},
        {"3.141593", {0x1D, 0xDC, 0x0F, 0x49, 0x82}, "10 3.14159"},
        {"1E6", {0x1D, 0x00, 0x24, 0x74, 0x94}, "10 1E+06"},
        {"1E-8", {0x1D, 0x77, 0xCC, 0x2B, 0x66}, "10 1E-08"},
        {"6.9726744: the machine's last digit", {0x1D, 0x26, 0x20, 0x5F, 0x83}, "10 6.97268"},
        {"sign bit set", {0x1D, 0xCB, 0x81, 0x80, 0x80}, "10 -.501981"},
        {"-.25", {0x1D, 0x00, 0x00, 0x80, 0x7F}, "10 -.25"},
        {"12.5", {0x1D, 0x00, 0x00, 0x48, 0x84}, "10 12.5"},
        {"100000, fixed and marked", {0x1D, 0x00, 0x50, 0x43, 0x91}, "10 100000!"},
        {"123456", {0x1D, 0x00, 0x20, 0x71, 0x91}, "10 123456!"},
        {"1234567: six digits, exponent form", {0x1D, 0x38, 0xB4, 0x16, 0x95}, "10 1.23457E+06"},
        {"999999.5 rounds up to 1E+06", {0x1D, 0xF8, 0x23, 0x74, 0x94}, "10 1E+06"},
        {".01 still fixed", {0x1D, 0x0A, 0xD7, 0x23, 0x7A}, "10 .01"},
        {".0123456", {0x1D, 0x33, 0x45, 0x4A, 0x7A}, "10 .0123456"},
        {".001: 1 digit + 3 is below 9", {0x1D, 0x6F, 0x12, 0x03, 0x77}, "10 .001"},
        {".0000001: 1 digit + 7 is below 9", {0x1D, 0x95, 0xBF, 0x56, 0x69}, "10 .0000001"},
        {".00123456: 6 digits + 3 is not", {0x1D, 0xF6, 0xD0, 0x21, 0x77}, "10 1.23456E-03"},
        {"2^-10: 6 digits + 4", {0x1D, 0x00, 0x00, 0x00, 0x77}, "10 9.76563E-04"},
        {"largest single", {0x1D, 0xFF, 0xFF, 0x7F, 0xFF}, "10 1.70141E+38"},
        {"smallest single", {0x1D, 0x00, 0x00, 0x00, 0x01}, "10 2.93874E-39"},
        {"exponent byte 0 is 0", {0x1D, 0x12, 0x34, 0x56, 0x00}, "10 0!"},

        // Doubles: # when the text has no D.
        {"1.5#", {0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}, "10 1.5#"},
        {"2#", {0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x82}, "10 2#"},
        {"-2#", {0x1F, 0, 0, 0, 0, 0, 0, 0x80, 0x82}, "10 -2#"},
        {".1#", {0x1F, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}, "10 .1#"},
        {"pi to 15 digits", {0x1F, 0x88, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0x49, 0x82}, "10 3.14159265358979#"},
        {"16 digits, fixed", {0x1F, 0x00, 0x58, 0x57, 0x91, 0xA7, 0x5A, 0x0C, 0xB3}, "10 1234567890123456#"},
        {"1D+16", {0x1F, 0x00, 0x00, 0x04, 0xBF, 0xC9, 0x1B, 0x0E, 0xB6}, "10 1D+16"},
        {"1D+20", {0x1F, 0x00, 0x62, 0xAC, 0xC5, 0xEB, 0x78, 0x2D, 0xC3}, "10 1D+20"},
        {"2^-10: 7 digits + 4 is below 18", {0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x77}, "10 .0009765625#"},
        {"2^-20: 14 digits + 7 is not", {0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x6D}, "10 9.5367431640625D-07"},
        {".00001#", {0x1F, 0x84, 0x47, 0x1B, 0x47, 0xAC, 0xC5, 0x27, 0x70}, "10 .00001#"},
        {"1D-16: 16 zeros is too many", {0x1F, 0xE1, 0x4D, 0xC4, 0xBE, 0x94, 0x95, 0x66, 0x4B}, "10 1D-16"},
        {"largest double", {0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, "10 1.701411834604692D+38"},
        {"smallest double", {0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x01}, "10 2.938735877055719D-39"},
        {"double exponent byte 0", {0x1F, 1, 2, 3, 4, 5, 6, 7, 0x00}, "10 0#"},

        // Near the bounds of the digit loops and of the fixed form.
        {"999999: below the upper bound, six digits", {0x1D, 0xF0, 0x23, 0x74, 0x94}, "10 999999!"},
        {"999999.4375: its digits drop the fraction", {0x1D, 0xF7, 0x23, 0x74, 0x94}, "10 999999!"},
        {"123456.7 rounds to a whole number and is marked", {0x1D, 0x5A, 0x20, 0x71, 0x91}, "10 123457!"},
        {"the single below .01 rounds to .01", {0x1D, 0x09, 0xD7, 0x23, 0x7A}, "10 .01"},
        {".0000012: 2 digits + 6 is below 9", {0x1D, 0xB0, 0x0F, 0x21, 0x6D}, "10 .0000012"},
        {"1.5E-07: 2 digits + 7 is not", {0x1D, 0xB0, 0x0F, 0x21, 0x6A}, "10 1.5E-07"},
        {"2E-08", {0x1D, 0x77, 0xCC, 0x2B, 0x67}, "10 2E-08"},
        {".01#", {0x1F, 0xD7, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0x23, 0x7A}, "10 .01#"},
        {"a 16-digit fraction", {0x1F, 0xCB, 0xB2, 0x37, 0xBA, 0xE9, 0xD6, 0x7C, 0x7D}, "10 .1234567890123456#"},
        {"the largest 16 digits below 1D+16", {0x1F, 0xF8, 0xFF, 0x03, 0xBF, 0xC9, 0x1B, 0x0E, 0xB6}, "10 9999999999999998#"},
        {"1D+15 is fixed", {0x1F, 0x00, 0x00, 0xA0, 0x31, 0xA9, 0x5F, 0x63, 0xB2}, "10 1000000000000000#"},
        {"1D-15: 1 digit + 15 zeros is fixed", {0x1F, 0xAD, 0xB0, 0x3A, 0xF7, 0x7C, 0x1D, 0x10, 0x4F}, "10 .000000000000001#"},
        {"-1D+20: the sign bit", {0x1F, 0x00, 0x62, 0xAC, 0xC5, 0xEB, 0x78, 0xAD, 0xC3}, "10 -1D+20"},

        // A negative number is the - token before the constant.
        {"minus token", {0xF4, 0x12}, "10 -1"},
        {"minus before a single", {0xF4, 0x1D, 0x00, 0x00, 0x00, 0x80}, "10 -.5"},
        {"minus before a double", {0xF4, 0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}, "10 -1.5#"},
        {"PRINT, minus and a single", {0x91, 0xF4, 0x1D, 0x00, 0x00, 0x00, 0x7F}, "10 PRINT-.25"},
    };
    // Small numbers are fixed or exponential by digits plus exponent. For singles the sum must
    // stay below 9: .0123456 has 6 + 2 = 8 and is fixed, while .00123456 has 6 + 3 = 9 and lists
    // as 1.23456E-03. Doubles use 18, but that sum alone does not decide: 1D-16 has 1 + 16 = 17
    // and still takes the exponent form, while 1D-15 is fixed.
    for (const auto& c : cases) check(c);
}

// A line pointer gives the 2 bytes 2 after the offset it holds, whatever line they belong to.
TEST(Listing, LinePointers)
{
    // Line 10 is at offset 0; its body is 0x89 0x0D lo hi (4 bytes), so line 20 starts at 9.
    const auto program = [](std::uint8_t lo, std::uint8_t hi) {
        // Varies only the two pointer bytes after GOTO, so the offsets stay the same in all the
        // cases. The first line takes 2 link bytes, 2 number bytes, 4 body bytes and the 0x00, 9
        // in all.
        return BasicProgram().line(10, {0x89, 0x0D, lo, hi}).line(20, {0x81}).file_bytes();
    };
    // Carries the pointer's two bytes and the first line as listed. The second line is the same in
    // each case, so the loop adds it.
    struct Case {
        const char* what;
        std::uint8_t lo, hi;
        std::string first_line;
        bool damaged;
    };
    const Case cases[] = {
        {"the byte before line 20", 9, 0, "10 GOTO 20\n", false},
        {"the byte before line 10 (address 0)", 0, 0, "10 GOTO 10\n", false},
        {"inside a line: its bytes as a number (0x89 0x0D)", 2, 0, "10 GOTO 3465\n", false},
        {"past the data", 0xFF, 0xFF, "10 GOTO {0D FF FF}\n", true},
        {"the last two bytes of the data", 16, 0, "10 GOTO 6656\n", false},
        {"one byte too far", 17, 0, "10 GOTO {0D 11 00}\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = program(c.lo, c.hi);
        // The pointers in the table are worked out from this 20-byte layout. If the builder's
        // layout changed, the cases would point at other bytes, so the test stops here instead of
        // reporting misleading texts.
        ASSERT_EQ(bytes.size(), 9u + 6u + 4u + 1u);  // lines, zero link and two bytes, 0x1A
        const Listed l = list(bytes);
        EXPECT_EQ(l.text, c.first_line + "20 END\n");
        EXPECT_EQ(l.result.damaged(), c.damaged);
        if (c.damaged) {
            // Offset 5 is the 0x0D itself: 4 bytes of link and line number, then 0x89 at 4. Damage
            // is reported at the start of the constant and not at the place it points to.
            EXPECT_EQ(l.result.damage_at, 5u);
        }
    }
}

// The three spacing states: after a separator, a word or a keyword.
TEST(Listing, Spacing)
{
    // After a separator nothing is inserted. After a word a keyword gets a space, and after a
    // keyword so does a capital letter, digit, point, constant or another keyword. For 0x41 0xF9
    // 0x42, A leaves the word state, OR takes a space before it, and B takes one because a keyword
    // came last: A OR B. Operators and quotes take no space, and lower case behaves as a
    // separator. FN, USR, TAB( and SPC( are spaced in front like keywords but leave a separator,
    // hence A FNB.
    const BodyCase cases[] = {
        {"keyword after a word", {0x41, 0xF9, 0x42}, "10 A OR B"},
        {"keyword after a separator", {0x29, 0xFD, 0x42}, "10 )MOD B"},
        {"a character from 0x80 keeps the state", {0x8F, 0xB2, 0x2E}, "10 REMｲ ."},
        {"an escape keeps the state", {0x91, 0xB2, 0x2E}, "10 PRINT{B2} .", true},
        {"? is PRINT", {0x91, 0x41}, "10 PRINT A"},
        {"THEN after a constant", {0x8B, 0x20, 0x41, 0xF1, 0x12, 0xDD, 0x20, 0x0E, 0x14, 0x00}, "10 IF A=1 THEN 20"},
        {"TO after a constant", {0x82, 0x20, 0x49, 0xF1, 0x12, 0xDC, 0x20, 0x1A}, "10 FOR I=1 TO 9"},
        {"keyword after keyword", {0x91, 0xFF, 0x88}, "10 PRINT RND"},
        {"keyword after constant", {0x12, 0x91}, "10 1 PRINT"},
        {"constant after keyword", {0x91, 0x12}, "10 PRINT 1"},
        {"constant after word", {0x41, 0x12}, "10 A1"},
        {"constant after separator", {0x28, 0x12}, "10 (1"},
        {"digit after keyword", {0x91, 0x31}, "10 PRINT 1"},
        {"point after keyword", {0x91, 0x2E}, "10 PRINT ."},
        {"operator after keyword: no space", {0x91, 0xF4, 0x12}, "10 PRINT-1"},
        {"operator after word: no space", {0x41, 0xF3, 0x42}, "10 A+B"},
        {"keyword after operator", {0x41, 0xF1, 0xE3, 0x42}, "10 A=NOT B"},
        {"all the operators", {0x41, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xFE, 0xE9, 0x42}, "10 A>=<+-*/^¥'B"},
        {"AND OR XOR EQV IMP are keywords", {0x41, 0xF8, 0x42, 0xFA, 0x43, 0xFB, 0x44, 0xFC, 0x45}, "10 A AND B XOR C EQV D IMP E"},
        {"MOD after a constant", {0x12, 0xFD, 0x13}, "10 1 MOD 2"},
        {"string after keyword", {0x91, 0x22, 0x41, 0x22}, "10 PRINT\"A\""},
        {"spaces stored are printed and are separators", {0x91, 0x20, 0x20, 0x41}, "10 PRINT  A"},
        {"FN after keyword", {0x97, 0xE1, 0x41}, "10 DEF FNA"},
        {"FN after operator", {0x41, 0xF1, 0xE1, 0x41}, "10 A=FNA"},
        {"FN after word", {0x41, 0xE1, 0x42}, "10 A FNB"},
        {"USR leaves a separator", {0x41, 0xF1, 0xE0, 0x12}, "10 A=USR1"},
        {"TAB( leaves a separator", {0x91, 0xDE, 0x12, 0x29}, "10 PRINT TAB(1)"},
        {"SPC( leaves a separator", {0x91, 0xE2, 0x12, 0x29}, "10 PRINT SPC(1)"},
        {"function after operator", {0x41, 0xF1, 0xFF, 0x85, 0x28}, "10 A=INT("},
        {"lower case after keyword", {0x91, 0x61}, "10 PRINTa"},
        {"keyword after lower case", {0x61, 0x91}, "10 aPRINT"},
        {"letter after keyword in REM text", {0x8F, 0x41}, "10 REM A"},
        {"constant in a string", {0x22, 0x12, 0x22}, "10 \"1\""},
        {"INPUT$ is INPUT and $", {0x41, 0x24, 0xF1, 0x85, 0x24, 0x28, 0x12, 0x29}, "10 A$=INPUT$(1)"},
        {"GO TO is GOTO", {0x89, 0x20, 0x0E, 0x0A, 0x00}, "10 GOTO 10"},
        {"<>", {0x41, 0xF2, 0xF0, 0x42}, "10 A<>B"},
        {">=", {0x41, 0xF0, 0xF1, 0x42}, "10 A>=B"},
        {"integer division", {0x58, 0xFE, 0x13}, "10 X¥2"},
        {"colon is a separator", {0x41, 0x3A, 0x91}, "10 A:PRINT"},
        {"escape after keyword gets no space", {0x91, 0xB3}, "10 PRINT{B3}", true},
        {"{10} spaced like a constant", {0x91, 0x10, 0x91}, "10 PRINT {10} PRINT", true},
        {"a word goes on after {FF AA} with no space", {0x41, 0xFF, 0xAA, 0x42}, "10 A{FF AA}B", true},
        {"a keyword after {B2} after a keyword", {0x91, 0xB2, 0x91}, "10 PRINT{B2} PRINT", true},
    };
    // The escape rows show that {B2} leaves the state as it was: in PRINT{B2} . the point gets its
    // space because of PRINT. {10} differs, since it takes the place of a constant and is spaced
    // like one.
    for (const auto& c : cases) check(c);
}

// Strings, REM and DATA text: bytes from 0x80 up are characters; constants stay constants.
TEST(Listing, Text)
{
    // A quote opens or closes string text, REM text runs to the end of the line, and DATA text
    // ends at a colon outside quotes. Inside text 0x8F is the character ┼ and 0xFF prefixes
    // nothing, but constant codes are still decoded, so 0x0E 0x0A 0x00 in a REM prints 10. The
    // backslash 0xFC is spelled \xFC when x and two hex digits follow, because a plain backslash
    // there would read as the escape of another byte.
    const BodyCase cases[] = {
        {"katakana in a string", {0x91, 0x22, 0xB1, 0xB2, 0x22}, "10 PRINT\"ｱｲ\""},
        {"graphics in a string", {0x22, 0x80, 0x9F, 0xE0, 0xF7, 0x22}, "10 \"▁╯═秒\""},
        {"0x5C is the yen sign", {0x22, 0x5C, 0x22}, "10 \"¥\""},
        {"0xFC is the backslash", {0x22, 0xFC, 0x22}, "10 \"\\\""},
        {"0xFC before x and hex digits", {0x22, 0xFC, 'x', '4', '1', 0x22}, "10 \"\\xFCx41\""},
        {"no Unicode: \\xNN", {0x22, 0xA0, 0xF8, 0xFD, 0xFF, 0x22}, "10 \"\\xA0\\xF8\\xFD\\xFF\""},
        {"control bytes in a string", {0x22, 0x01, 0x09, 0x7F, 0x22}, "10 \"\\x01\t\\x7F\""},
        {"a string to the end of the line", {0x22, 0x41, 0x8F}, "10 \"A┼"},
        {"tokens after the string", {0x22, 0x41, 0x22, 0x3A, 0x8F}, "10 \"A\":REM"},
        {"REM text", {0x8F, 0x20, 0x91, 0xB1, 0xFF}, "10 REM ┬ｱ\\xFF"},
        {"DATA text up to a colon", {0x84, 0x20, 0x91, 0x3A, 0x91}, "10 DATA ┬:PRINT"},
        {"a colon in quotes in DATA", {0x84, 0x22, 0x3A, 0x91, 0x22, 0x3A, 0x91}, "10 DATA\":┬\":PRINT"},
        {"DATA to the end of the line", {0x84, 0x20, 0x41, 0x2C, 0xB1}, "10 DATA A,ｱ"},
        {"constants in REM text", {0x8F, 0x20, 0x0E, 0x0A, 0x00, 0x1C, 0x00, 0x01}, "10 REM 10256"},
        {"{10} in a string", {0x22, 0x10, 0x22}, "10 \"{10}\"", true},
        {"{1E} in REM text", {0x8F, 0x1E}, "10 REM {1E}", true},
        {"0x80 in a string", {0x22, 0x80}, "10 \"▁"},
        {"0xFF in a string is a character", {0x22, 0xFF, 0x01}, "10 \"\\xFF\\x01"},
        {"control bytes outside text", {0x01, 0x0A, 0x7F}, "10 \\x01\\x0A\\x7F"},
    };
    // Control bytes print as \xNN both in and outside text and are not counted as damage, except
    // that TAB is printed as it is. A stored 0x0A therefore cannot break a listed line in two.
    for (const auto& c : cases) check(c);
}

// The stored forms that LIST undoes.
TEST(Listing, HiddenForms)
{
    // The ' replaces a :REM just listed before 0xE9, whether REM came from its token or from
    // letters; a space in between prevents it. ELSE removes the character before it, normally the
    // stored colon, and a \xNN goes as one character. Its spacing follows the state from before
    // the removal: PRINT, colon, ELSE gives PRINTELSE because the colon was a separator, while AB
    // and ELSE give A ELSE because B was part of a word.
    const BodyCase cases[] = {
        {"' is : REM '", {0x3A, 0x8F, 0xE9, 0x41, 0x42}, "10 'AB"},
        {"' after a statement", {0x91, 0x3A, 0x8F, 0xE9, 0xB1}, "10 PRINT'ｱ"},
        {"REM:REM typed, then 0xE9", {0x8F, 0x3A, 0x52, 0x45, 0x4D, 0xE9}, "10 REM'"},
        {"0xE9 in REM text elsewhere is a heart", {0x8F, 0x20, 0xE9}, "10 REM ♥"},
        {"0xE9 after : REM with a space", {0x3A, 0x20, 0x8F, 0xE9}, "10 : REM♥"},
        {"after ', the rest is REM text", {0x3A, 0x8F, 0xE9, 0x3A, 0x8F, 0xE9}, "10 ':┼♥"},
        {"0xE9 outside REM text is the operator", {0x41, 0xE9, 0x42}, "10 A'B"},
        {"0xE9 in a string", {0x22, 0xE9, 0x22}, "10 \"♥\""},
        {":REM and no 0xE9", {0x3A, 0x8F, 0x41}, "10 :REM A"},
        {"ELSE drops the colon", {0x8B, 0x20, 0x41, 0x20, 0xDD, 0x20, 0x0E, 0x0A, 0x00, 0x20, 0x3A, 0x9F, 0x20, 0x0E, 0x14, 0x00},
         "10 IF A THEN 10 ELSE 20"},
        {"ELSE drops an operator", {0x41, 0xFE, 0x9F}, "10 AELSE"},
        {"ELSE after a keyword: the colon dropped, no space", {0x91, 0x3A, 0x9F}, "10 PRINTELSE"},
        {"ELSE keeps the state: a word before the drop", {0x41, 0x42, 0x9F}, "10 A ELSE"},
        {"ELSE drops a yen sign whole", {0x41, 0x5C, 0x9F}, "10 AELSE"},
        {"ELSE drops a \\xNN whole", {0x41, 0x01, 0x9F}, "10 AELSE"},
        {"ELSE opening the body loses its E", {0x9F, 0x20, 0x0E, 0x14, 0x00}, "10 LSE 20"},
        {"ELSE after ELSE", {0x9F, 0x9F}, "10 LS ELSE"},
        {"ELSE after an escape drops its }", {0xB2, 0x9F}, "10 {B2ELSE", true},
        {"after ', ELSE's code is a character", {0x3A, 0x8F, 0xE9, 0x9F}, "10 '╯"},
        {"WHILE + is WHILE", {0xAF, 0xF3, 0x41}, "10 WHILE A"},
        {"WHILE without its +", {0xAF, 0x41}, "10 WHILE A"},
        {"only one + is skipped", {0xAF, 0xF3, 0xF3, 0x41}, "10 WHILE+A"},
        {"+ elsewhere", {0x41, 0xF3, 0x42}, "10 A+B"},
        {"WHILE + then a constant", {0xAF, 0xF3, 0x12}, "10 WHILE 1"},
        {"WHILE + then a minus", {0xAF, 0xF3, 0xF4, 0x12}, "10 WHILE-1"},
        {"ELSE after a string drops the colon",
         {0x8B, 0x41, 0xDD, 0x91, 0x22, 0x41, 0x22, 0x3A, 0x9F, 0x91, 0x22, 0x42, 0x22}, "10 IF A THEN PRINT\"A\"ELSE PRINT\"B\""},
        {"ELSE after a statement with its spaces",
         {0x8B, 0x20, 0x41, 0x20, 0xDD, 0x20, 0x91, 0x20, 0x12, 0x20, 0x3A, 0x9F, 0x20, 0x91, 0x20, 0x13},
         "10 IF A THEN PRINT 1 ELSE PRINT 2"},
        {"ELSE after a TAB that opens the body drops the TAB", {0x09, 0x9F}, "10ELSE"},
    };
    // With two ELSE tokens in a row, the first has nothing before it and becomes LSE. The second
    // removes that E and then gets its space as a keyword after a keyword, which gives LS ELSE.
    for (const auto& c : cases) check(c);
}

// The line number and its space, which are not part of the body.
TEST(Listing, LineNumbers)
{
    const BodyCase cases[] = {
        {"TAB first: no space", {0x09, 0x91}, "10\tPRINT"},
        {"TAB later", {0x91, 0x09, 0x41}, "10 PRINT\tA"},
        {"empty body", {}, "10 "},
    };
    for (const auto& c : cases) check(c);
    // The two ends of the 16-bit line number. A line numbered 0 is an ordinary line, because what
    // stops the walk is a zero link and not a zero number.
    const Listed l = list(BasicProgram().line(0, {0x81}).line(65535, {0x81}).file_bytes());
    EXPECT_EQ(l.text, "0 END\n65535 END\n");
}

// A body is cut at 255 characters; the line number and its space do not count.
TEST(Listing, BodyCut)
{
    // The length is chosen to land on the limit: PRINT and the opening quote are 6 characters, and
    // 6 + 249 = 255.
    const std::string a249(249, 'A');
    // With a quote on both sides this makes 253 characters, which leaves room for two more, so a
    // PRINT that follows is cut to PR. With the opening quote alone it is 252, and {10} keeps
    // three of its characters.
    const std::string a251(251, 'A');
    std::string controls;
    // This appends the four-character spelling \x01, not a control byte. The 254 copies are 1016
    // characters of output, yet together with the opening quote they fill the limit exactly, since
    // each counts as one.
    for (int i = 0; i < 254; ++i) controls += "\\x01";
    // The count follows what was put into the line, with one refund. A colon removed by ELSE stays
    // counted: 253 characters and the colon make 254, so just the E fits. The four characters of
    // :REM are given back when ' replaces them, so the ' counts 1 and 254 more fit. If :REM has
    // already filled the line to 255, a following 0xE9 no longer turns it into '. An escape that
    // starts within the limit is damage even when cut, while one wholly past it is not.
    const BodyCase cases[] = {
        {"a long string", Bytes{0x91, 0x22} + repeat('A', 300) + Bytes{0x22}, "10 PRINT\"" + a249},
        {"exactly 255", Bytes{0x22} + repeat('A', 254), "10 \"" + std::string(254, 'A')},
        {"cut inside a keyword", Bytes{0x22} + repeat('A', 251) + Bytes{0x22, 0x91}, "10 \"" + a251 + "\"PR"},
        {"cut inside an escape", Bytes{0x22} + repeat('A', 251) + Bytes{0x10}, "10 \"" + a251 + "{10", true},
        {"an escape past the cut is not damage", Bytes{0x22} + repeat('A', 260) + Bytes{0x10}, "10 \"" + std::string(254, 'A')},
        {"the character ELSE drops still counts", Bytes{0x22} + repeat('A', 251) + Bytes{0x22, 0x3A, 0x9F, 0x20},
         "10 \"" + a251 + "\"E"},
        {"the :REM that ' replaces is given back", Bytes{0x3A, 0x8F, 0xE9} + repeat('A', 300), "10 '" + std::string(254, 'A')},
        {"a ' after the cut changes nothing", Bytes{0x22} + repeat('A', 249) + Bytes{0x22, 0x3A, 0x8F, 0xE9, 0x41},
         "10 \"" + a249 + "\":REM"},
        {"\\xNN counts as one character", Bytes{0x22} + repeat(0x01, 300), "10 \"" + controls},
        {"a katakana counts as one", Bytes{0x22} + repeat(0xB1, 300), [] {
             // A katakana takes three bytes in UTF-8, so the string constructor that repeats a
             // single char cannot build this text. The limit counts these as 254 characters
             // although they are 762 bytes.
             std::string s = "10 \"";
             for (int i = 0; i < 254; ++i) s += "ｱ";
             return s;
         }()},
        {"an inserted space counts", repeat('A', 253) + Bytes{0x91}, "10 " + std::string(253, 'A') + " P"},
        {"cut inside a constant", Bytes{0x22} + repeat('A', 250) + Bytes{0x22, 0x1D, 0x38, 0xB4, 0x16, 0x95},
         "10 \"" + std::string(250, 'A') + "\"1.2"},
        {"cut inside a {FF AA}", Bytes{0x22} + repeat('A', 250) + Bytes{0x22, 0xFF, 0xAA}, "10 \"" + std::string(250, 'A') + "\"{FF",
         true},
    };
    for (const auto& c : cases) check(c);
    // The lines after a cut one are listed as usual.
    const Listed l = list(BasicProgram().line(10, Bytes{0x22} + repeat('A', 300)).line(20, {0x81}).file_bytes());
    EXPECT_EQ(l.text, "10 \"" + std::string(254, 'A') + "\n20 END\n");
}

// The walk over the lines: a zero link ends it, and so does the end of the data.
TEST(Listing, Walk)
{
    // lines() gives the stored lines without the zero link and what follows it, so the cases can
    // append their own endings. Each line is 2 + 2 + 1 + 1 = 6 bytes, which puts anything appended
    // at offset 12.
    const Bytes two_lines = BasicProgram().line(10, {0x81}).line(20, {0x90}).lines();
    // Unlike BodyCase, this takes the raw bytes of a whole program, because the links and the end
    // of the data are what is being tested.
    struct Case {
        const char* what;
        Bytes program;
        std::string text;
        std::size_t lines;
        Damage damage;
        // Compared only when the row expects damage; the 0 in the other rows is not checked.
        std::size_t damage_at;
    };
    const Case cases[] = {
        {"a file: zero link, two bytes, end mark", BasicProgram().line(10, {0x81}).line(20, {0x90}).file_bytes(),
         "10 END\n20 STOP\n", 2, Damage::None, 0},
        {"bytes after the zero link are not read", two_lines + Bytes{0x00, 0x00, 0x05, 0x00, 0x0A, 0x00, 0x81, 0x00},
         "10 END\n20 STOP\n", 2, Damage::None, 0},
        {"the data ends after a line", two_lines, "10 END\n20 STOP\n", 2, Damage::None, 0},
        {"empty data", {}, "", 0, Damage::None, 0},
        {"a zero link first", {0x00, 0x00, 0x1A}, "", 0, Damage::None, 0},
        {"only the link values' zeroness counts", Bytes{0x01, 0x00, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00}, "10 END\n", 1,
         Damage::None, 0},
        {"one byte of a link", two_lines + Bytes{0x05}, "10 END\n20 STOP\n", 2, Damage::CutLine, 12},
        {"a link without its line number", two_lines + Bytes{0x05, 0x80, 0x1E}, "10 END\n20 STOP\n", 2, Damage::CutLine, 12},
        {"a line without its 0x00", two_lines + Bytes{0x05, 0x80, 0x1E, 0x00, 0x81}, "10 END\n20 STOP\n", 2,
         Damage::CutLine, 12},
        {"a 0x00 inside a constant does not end the line", Bytes{0x05, 0x80, 0x0A, 0x00, 0x0E, 0x00, 0x00},
         "", 0, Damage::CutLine, 0},
        {"a constant cut by the end of the data", Bytes{0x05, 0x80, 0x0A, 0x00, 0x1D, 0x00, 0x00}, "", 0,
         Damage::CutLine, 0},
        {"operand bytes of every kind are skipped",
         BasicProgram()
                 .line(10, {0x0B, 0, 0, 0x0C, 0, 0, 0x0E, 0, 0, 0x0F, 0, 0x1C, 0, 0})
                 .line(20, {0x1D, 0, 0, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0})
                 .line(30, {0x0D, 0, 0})
                 .file_bytes(),
         "10 &O0&H0000\n20 0!0#\n30 10\n", 3, Damage::None, 0},
        {"escapes are reported where they stand", two_lines + BasicProgram().line(30, {0x41, 0xB4}).lines(),
         "10 END\n20 STOP\n30 A{B4}\n", 3, Damage::Escape, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listed l = list(c.program);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(l.result.lines, c.lines);
        EXPECT_EQ(l.result.damage, c.damage);
        EXPECT_EQ(l.result.damaged(), c.damage != Damage::None);
        // The offset has a meaning only together with damage, so it is left out of the comparison
        // for the other rows.
        if (c.damage != Damage::None) {
            EXPECT_EQ(l.result.damage_at, c.damage_at);
        }
    }
}

TEST(Listing, AppendsAndEndsLinesAsAsked)
{
    // The string starts with text of its own, so a lister that cleared or overwrote its output
    // would fail here. The LF already in it must also stay as it is, since CrLf applies just to
    // the lines being added.
    std::string out = "before\n";
    const Bytes program = BasicProgram().line(10, {0x81}).line(20, {0x90}).file_bytes();
    const ListingResult r = list_tokenised(program, out, LineEnd::CrLf);
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(out, "before\n10 END\r\n20 STOP\r\n");
}

// A sink is handed whole lines, a piece at a time, and the pieces make the same text.
TEST(Listing, ListsToASinkInPieces)
{
    // A sink that records where the text was divided, which the string form of list_tokenised
    // cannot show.
    struct Pieces final : TextSink {
        std::vector<std::string> pieces;
        // A string_view does not own its characters, so each piece is copied and can still be
        // compared after put returns.
        void put(std::string_view text) override { pieces.emplace_back(text); }
    };
    BasicProgram program;
    // The program has to be long enough to be handed over in more than one piece: 3000 lines come
    // to about 56,000 bytes of text. The body also holds a katakana, which is three bytes in the
    // output, so a piece divided in the wrong place could split a character.
    for (int i = 1; i <= 3000; ++i) program.line(static_cast<std::uint16_t>(i), {0x91, 0x22, 0xB1, 0x22, 0x3B, 0x12});
    const Bytes bytes = program.file_bytes();
    Pieces sink;
    const ListingResult r = list_tokenised(bytes, sink, LineEnd::CrLf);
    std::string whole;
    // The same bytes are listed through the string form, which gives the reference text for the
    // joined pieces.
    EXPECT_EQ(list_tokenised(bytes, whole, LineEnd::CrLf).lines, 3000u);
    EXPECT_EQ(r.lines, 3000u);
    // Without this the test would also pass if the whole text came in a single piece, and the
    // checks on where pieces end would prove nothing.
    EXPECT_GT(sink.pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : sink.pieces) {
        // Each piece must finish with both line end characters, so a division within a line or
        // between \r and \n fails.
        EXPECT_TRUE(piece.ends_with("\r\n"));
        joined += piece;
    }
    // Equality with the text listed in one go shows that no piece is lost, repeated or out of
    // order.
    EXPECT_EQ(joined, whole);
    EXPECT_TRUE(whole.starts_with("1 PRINT\"ｱ\";1\r\n2 PRINT"));
}

// Whole programs: the text tokenised as the machine stores it lists as the same text.
TEST(Listing, ProgramsListAsTheirText)
{
    // These texts must already be in the form LIST prints, since the comparison is exact. A
    // program written with ? or without a space LIST would insert does not come back unchanged;
    // such input belongs in the next test. Each one also needs its final \n.
    const std::string programs[] = {
        fixture::SAMPLE_PROGRAM_TEXT,
        "10 PRINT \"HELLO\"\n20 GOTO 10\n",
    };
    for (const auto& text : programs) {
        SCOPED_TRACE(text);
        // Goes through the text form in both directions: the fixture turns it into stored bytes
        // and the lister turns them back. A failure can therefore come from either side, while the
        // byte tables above test the lister without the tokeniser.
        const Listed l = list(fixture::tokenise(text).file_bytes());
        EXPECT_EQ(l.text, text);
        EXPECT_FALSE(l.result.damaged());
    }
}

// Text as typed and the text LIST gives back.
TEST(Listing, TypedTextListsInItsListedForm)
{
    struct Case {
        const char* typed;
        const char* listed;
    };
    // ? and PRINT share one token, so the typed form is lost, and 1THEN gains a space because a
    // constant counts as a word. 20ELSE gains none: ELSE follows a separator that it removes, as
    // in the HiddenForms rows, and that separator decides the spacing. In the last row the typed
    // colon survives because only the :REM belonging to the ' is replaced.
    const Case cases[] = {
        {"10 ?A", "10 PRINT A\n"},
        {"10 IF A=1THEN 20", "10 IF A=1 THEN 20\n"},
        {"10 FOR I=1TO 9", "10 FOR I=1 TO 9\n"},
        {"10 IF A THEN 20ELSE 30", "10 IF A THEN 20ELSE 30\n"},
        {"10 PRINT\"A\":'B", "10 PRINT\"A\":'B\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typed text has no line end and the expected one does, because the lister ends each
        // line itself, including the last.
        EXPECT_EQ(list(fixture::tokenise(c.typed).file_bytes()).text, c.listed);
    }
}

}  // namespace
