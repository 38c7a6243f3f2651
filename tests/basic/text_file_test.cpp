// Text back to the files N88-BASIC saves, and where a tokenised program ends in a file's bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/listing.h"
#include "basic/text_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies one byte per char without a terminating zero, so "\x1A" becomes exactly one byte.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each line goes out with CR LF whether it came in with LF, CR LF or no line end, and a single
// 0x1A closes the file, even when the text is empty.
TEST(TextFile, LinesBecomeCrLfAndOneEndMark)
{
    struct Case {
        const char* what;
        std::string text;
        std::string file;
    };
    const Case cases[] = {
        {"empty", "", "\x1A"},
        {"one line", "10 PRINT\n", "10 PRINT\r\n\x1A"},
        {"no newline at the end", "10 A=1\n20 END", "10 A=1\r\n20 END\r\n\x1A"},
        {"CR LF in", "10 A\r\n20 B\r\n", "10 A\r\n20 B\r\n\x1A"},
        {"empty line kept", "10 A\n\n20 B\n", "10 A\r\n\r\n20 B\r\n\x1A"},
        {"tab", "10 \tA\n", "10 \tA\r\n\x1A"},
        {"yen, katakana, backslash", "10 PRINT \"¥ｱ\\\"\n", "10 PRINT \"\x5C\xB1\xFC\"\r\n\x1A"},
        {"escapes", "10 REM \\xF8\\x0d\n", "10 REM \xF8\x0D\r\n\x1A"},
        {"graphics", "10 REM ▁♥\n", "10 REM \x80\xE9\r\n\x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AsciiFile file = ascii_file_from_text(c.text);
        // ASSERT leaves the whole test at the first failure, so later cases do not run.
        ASSERT_EQ(file.status, TextFileStatus::Ok);
        EXPECT_EQ(file.bytes, bytes_of(c.file));
    }
}

TEST(TextFile, RefusalsNameTheLineAndColumn)
{
    struct Case {
        const char* what;
        std::string text;
        TextFileStatus status;
        // Both count from 1, and columns count characters, not bytes: in "10 REM ｱ\x1a" the
        // three-byte ｱ is column 8 and the escape is 9. Empty lines count too.
        std::size_t line, column;
    };
    const Case cases[] = {
        {"e acute", "10 A\n20 PRINT \"caf\xC3\xA9\"\n", TextFileStatus::NotInCharacterSet, 2, 14},
        {"kanji", "10 REM \xE6\xBC\xA2\n", TextFileStatus::NotInCharacterSet, 1, 8},
        {"lone CR", "10 A\r20 B\n", TextFileStatus::NotInCharacterSet, 1, 5},
        {"not UTF-8", "10 A\n\n30 \xFF\n", TextFileStatus::InvalidUtf8, 3, 4},
        {"end mark typed", "10 REM ｱ\\x1a\n", TextFileStatus::EndMarkInLine, 1, 9},
        {"end mark as a control", "10 REM \x1A\n", TextFileStatus::NotInCharacterSet, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AsciiFile file = ascii_file_from_text(c.text);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.line, c.line);
        EXPECT_EQ(file.column, c.column);
        // A refusal yields no bytes at all, even when good lines came before the bad one.
        EXPECT_TRUE(file.bytes.empty());
    }
}

TEST(TextFile, ListsBackAsTheText)
{
    // Has to be written exactly as the lister prints it, LF line ends and upper-case escape digits
    // included, because the comparison is exact.
    const std::string text = "10 PRINT \"¥ｱｲｳ\\\"\n20 REM ♥ \\xF8 ▁\n30 END\n";
    const AsciiFile file = ascii_file_from_text(text);
    ASSERT_EQ(file.status, TextFileStatus::Ok);
    std::string listed;
    const ListingResult result = list_ascii(file.bytes, listed);
    EXPECT_FALSE(result.damaged());
    EXPECT_EQ(listed, text);
}

TEST(TextFile, TokenisedProgramEndsAfterItsZeroLink)
{
    struct Case {
        const char* what;
        Bytes program;
        // Counts the two bytes of the zero link but nothing behind it; nullopt when the bytes run
        // out first.
        std::optional<std::size_t> size;
    };
    // One line is link 2, number 2, token 1 and end 1, so 6 bytes, and the zero link makes 8. With
    // the three-byte constant it is 8 + 2 = 10.
    const Case cases[] = {
        {"zero link alone", {0x00, 0x00, 0x1A}, 2},
        {"one line", {0x07, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00, 0xFF, 0xFF}, 8},
        // A constant's operand bytes hold 0x00 and do not end the line: 0x1C 00 01 is 256.
        {"constant with a zero byte", {0x09, 0x80, 0x0A, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x55}, 10},
        {"two lines", {0x07, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x0E, 0x80, 0x14, 0x00, 0x90, 0x00, 0x00, 0x00}, 14},
        {"no zero link", {0x07, 0x80, 0x0A, 0x00, 0x81, 0x00}, std::nullopt},
        {"cut inside a line", {0x07, 0x80, 0x0A, 0x00, 0x81}, std::nullopt},
        {"cut inside a constant", {0x07, 0x80, 0x0A, 0x00, 0x1C, 0x00}, std::nullopt},
        {"one byte", {0x00}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tokenised_program_size(c.program), c.size);
    }
}

}  // namespace
