// The text layer's forms: directory names as morvane-ls shows them in its listing and in JSON,
// UTF-8 made valid, JSON escapes, hexadecimal and printf into a string.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "common/text/utf8.h"

namespace {

// Shared by the name_text and machine_text tables, which expect different texts for the same
// bytes. The bytes are a vector so that a case can hold a zero byte.
struct TextCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

TEST(TextForms, NameBytesAsUtf8)
{
    // Katakana map in one run, code point = 0xFF61 + (byte - 0xA1): 0xBF gives U+FF7F and 0xC0
    // gives U+FF80. Both are tested because the middle UTF-8 byte changes between them, from 0xBD
    // to 0xBE. A backslash is doubled so that a real one cannot be taken for the start of an \xNN
    // escape.
    const TextCase cases[] = {
        {"ASCII", {'S', 'A', 'M', 'P', 'L', 'E'}, "SAMPLE"},
        {"spaces kept", {'A', 'B', ' ', ' '}, "AB  "},
        {"first katakana", {0xA1}, "\xEF\xBD\xA1"},           // U+FF61
        {"katakana a i", {0xB1, 0xB2}, "\xEF\xBD\xB1\xEF\xBD\xB2"},  // U+FF71 U+FF72
        {"0xBF", {0xBF}, "\xEF\xBD\xBF"},                      // U+FF7F
        {"0xC0", {0xC0}, "\xEF\xBE\x80"},                      // U+FF80
        {"last katakana", {0xDF}, "\xEF\xBE\x9F"},             // U+FF9F
        {"below katakana", {0xA0}, "\\xA0"},
        {"above katakana", {0xE0}, "\\xE0"},
        {"graphic", {0x80}, "\\x80"},
        {"zero byte", {'C', 0x00}, "C\\x00"},
        {"control", {0x1F}, "\\x1F"},
        {"delete", {0x7F}, "\\x7F"},
        {"0xFF", {0xFF}, "\\xFF"},
        {"backslash doubled", {'A', '\\', 'B'}, "A\\\\B"},
        {"quote as it is", {'"'}, "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_text(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST(TextForms, ColumnsCountCharactersNotBytes)
{
    // Three katakana of three UTF-8 bytes each and three spaces make 12 bytes but 6 columns.
    // Padding a listing by the byte length would put its columns out of line.
    const std::uint8_t kana[] = {0xB1, 0xB2, 0xB3, ' ', ' ', ' '};
    EXPECT_EQ(text_columns(name_text(kana, sizeof kana)), 6u);
    // The escape counts as the four characters it shows, so \x01A is 5 columns wide.
    const std::uint8_t escaped[] = {0x01, 'A'};
    EXPECT_EQ(text_columns(name_text(escaped, sizeof escaped)), 5u);
}

TEST(TextForms, JsonEscapes)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"line\nend", "line\\nend"},
        {"tab\t", "tab\\t"},
        {"\r\b\f", "\\r\\b\\f"},
        {std::string("\x01\x1F", 2), "\\u0001\\u001F"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x7F", "\\u007F"},
        {"\xEF\xBD\xB1", "\xEF\xBD\xB1"},  // UTF-8 passes through
        {"\\x01", "\\\\x01"},               // an escape of the text form stays readable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(json_escape(c.in), c.out);
    }
}

// printf into a string keeps every byte, however long the text: a long path or name is never cut.
TEST(TextForms, FormatTextKeepsLongTexts)
{
    const std::string long_text(2000, 'A');
    EXPECT_EQ(format_text("%s", long_text.c_str()), long_text);
    // The result is 2004 characters long, and the text after the long argument would be the first
    // to go if the buffer were too small.
    EXPECT_EQ(format_text("[%s] %d", long_text.c_str(), 7), "[" + long_text + "] 7");
    EXPECT_EQ(format_text("%s", ""), "");
}

TEST(TextForms, HexBytes)
{
    // Two capital digits a byte with nothing between them; 0x00 shows that leading zeros are kept.
    const std::uint8_t bytes[] = {0x00, 0x1A, 0xB1, 0xFF};
    EXPECT_EQ(hex_bytes(bytes, sizeof bytes), "001AB1FF");
    EXPECT_EQ(hex_bytes(bytes, 0), "");
}

// The machine's character set, every byte with a character as that character and the others as
// U+FFFD, nothing escaped.
TEST(TextForms, NameBytesAsTheMachineShowsThem)
{
    // Unlike name_text, this gives 0x5C as the yen sign and the graphics as characters. The code
    // points do not follow byte order: 0x87 is U+2588 and 0x88 is U+258F. Bytes without a
    // character give one U+FFFD each, nine for nine. The literal before "B" is split because B is
    // a hex digit and would otherwise be read as part of the escape \xA5.
    const TextCase cases[] = {
        {"ASCII and spaces", {'G', 'A', 'M', 'E', ' ', ' '}, "GAME  "},
        {"0x5C is the yen sign", {'A', 0x5C, 'B'}, "A\xC2\xA5" "B"},            // U+00A5
        {"0xFC is the backslash", {0xFC}, "\\"},
        {"a quote as it is", {'"'}, "\""},
        {"first graphic", {0x80}, "\xE2\x96\x81"},                           // U+2581
        {"0x87 full block", {0x87}, "\xE2\x96\x88"},                         // U+2588
        {"0x88 left one eighth", {0x88}, "\xE2\x96\x8F"},                    // U+258F
        {"last graphic", {0x9F}, "\xE2\x95\xAF"},                            // U+256F
        {"first katakana", {0xA1}, "\xEF\xBD\xA1"},                          // U+FF61
        {"last katakana", {0xDF}, "\xEF\xBE\x9F"},                           // U+FF9F
        {"first symbol", {0xE0}, "\xE2\x95\x90"},                            // U+2550
        {"spade", {0xE8}, "\xE2\x99\xA0"},                                   // U+2660
        {"white circle", {0xED}, "\xEF\xBF\xAE"},                            // U+FFEE
        {"last symbol", {0xF7}, "\xE7\xA7\x92"},                             // U+79D2
        {"no character", {0x00, 0x0A, 0x1F, 0x7F, 0xA0, 0xF8, 0xFB, 0xFD, 0xFF},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(machine_text(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST(TextForms, DisplayNamesEscapedAndPlain)
{
    struct Case {
        const char* what;
        // Exactly nine bytes, six of name and three of extension, each part padded with spaces.
        // The control byte case gives its length explicitly.
        std::string key9;
        std::string display, plain;
    };
    // Trailing spaces are dropped from both parts, and the dot is written only when there is an
    // extension. In the display form a dot in the name part becomes \x2E, because the first bare
    // dot starts the extension; a dot in the extension stays as it is. A name of spaces keeps one
    // as \x20, so that something stands before the dot. The plain form escapes nothing, so "...."
    // does not tell where the name ends.
    const Case cases[] = {
        {"name alone", "SAMPLE   ", "SAMPLE", "SAMPLE"},
        {"name and extension", "GAME  001", "GAME.001", "GAME.001"},
        {"a backslash", "A\\B   BAS", "A\\\\B.BAS", "A\xC2\xA5" "B.BAS"},
        {"a control byte", std::string("A\x01    X  ", 9), "A\\x01.X", "A\xEF\xBF\xBD.X"},
        {"a dot in the name part", "..    .  ", "\\x2E\\x2E..", "...."},
        {"a name of spaces alone", "      BAS", "\\x20.BAS", ".BAS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameKey key{};
        // The copy has no bound of its own, so key9 must not be longer than a NameKey.
        std::copy(c.key9.begin(), c.key9.end(), key.begin());
        EXPECT_EQ(display_name(key), c.display);
        EXPECT_EQ(plain_display_name(key), c.plain);
    }
}

TEST(TextForms, ValidUtf8)
{
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::string bad = "\xEF\xBF\xBD";
    // Each byte that belongs to no valid character is replaced by itself, so a surrogate gives
    // three marks and a four-byte value past the end gives four. Reading goes on at the next byte:
    // of the pair 0x83 0x41 the second survives as A.
    const Case cases[] = {
        {"ASCII", "disk.d88", "disk.d88"},
        {"two, three and four bytes", "\xC2\xA5\xEF\xBD\xB1\xF0\x9F\x98\x80", "\xC2\xA5\xEF\xBD\xB1\xF0\x9F\x98\x80"},
        {"a lone continuation byte", "a\x80" "b", "a" + bad + "b"},
        {"a Shift-JIS byte pair", "\x83\x41", bad + "A"},
        {"cut short at the end", "a\xE3\x81", "a" + bad + bad},
        {"overlong", "\xC0\xAF", bad + bad},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valid_utf8(c.in), c.out);
    }
}

}  // namespace

// Why a typed name gives no key, for each way it can fail; nothing for a name it takes.
TEST(TextForms, WhyATypedNameIsNoName)
{
    struct Case {
        const char* text;
        const char* fault;
    };
    // The limits of 6 and 3 count the bytes of the key, not the characters typed: \x2E is one
    // byte, while ガ becomes two, the letter and its voiced mark. Four of them need 8 bytes, more
    // than the name part holds, so that message stops after the half-width form of the one
    // character.
    const Case cases[] = {
        {"HELLO.BAS", ""},
        {"\xEF\xBD\xB1\\x2E.\\\\", ""},  // ｱ\x2E.\\: a katakana, an escaped dot, a backslash
        {"", "it is empty"},
        {"SEVENCH", "its name part is longer than 6 bytes (a '.' starts the extension)"},
        {"A.BASX", "its extension is longer than 3 bytes"},
        {"A\\q", "a backslash begins neither \\\\ nor \\xNN"},
        {"A\\x4", "a backslash begins neither \\\\ nor \\xNN"},
        {"A\xFF", "byte 0xFF is not UTF-8"},
        {"caf\xC3\xA9", "'\xC3\xA9' (U+00E9) is not a character the machine has (its names take ASCII and the half-width "
                         "katakana, or \\xNN for any byte)"},
        // ハ: one byte; ガ: the letter and its voiced mark; the whole name in half-width forms.
        {"\xE3\x83\x8F", "'\xE3\x83\x8F' (U+30CF) is full-width: the machine has the half-width form, '\xEF\xBE\x8A'; "
                           "the name is typed '\xEF\xBE\x8A'"},
        {"\xE3\x82\xAC.BAS", "'\xE3\x82\xAC' (U+30AC) is full-width: the machine has the half-width form, "
                               "'\xEF\xBD\xB6\xEF\xBE\x9E'; the name is typed '\xEF\xBD\xB6\xEF\xBE\x9E.BAS'"},
        // Too long once half-width: no whole name is offered.
        {"\xE3\x82\xAC\xE3\x82\xAC\xE3\x82\xAC\xE3\x82\xAC", "'\xE3\x82\xAC' (U+30AC) is full-width: the machine has the "
                                                            "half-width form, '\xEF\xBD\xB6\xEF\xBE\x9E'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(display_name_fault(c.text), c.fault);
        // The two functions must agree: a key comes back exactly when the fault text is empty.
        EXPECT_EQ(parse_display_name(c.text).has_value(), std::string(c.fault).empty());
    }
}
