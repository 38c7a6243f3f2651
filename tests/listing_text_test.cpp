// The text forms that morvane-ls gives directory names, in its listing and in JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/listing_text.h"

namespace {

// Pins the conversions of directory-name bytes with tables of input and exact expected output,
// without running a program. Raw bytes go through name_text to become UTF-8, and text_columns
// measures that result, so the two are tested as a pair. json_escape takes finished text, and so
// meets backslashes that name_text has already written, while hex_bytes works from the raw bytes
// again.
struct TextCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

TEST(ListingText, NameBytesAsUtf8)
{
    // A byte from 0xA1 to 0xDF maps to U+FF61 plus its distance from 0xA1: 0xC0 gives 0xFF61 +
    // 0x1F = U+FF80, where the second UTF-8 byte changes from BD to BE.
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

TEST(ListingText, ColumnsCountCharactersNotBytes)
{
    // Three kana of three UTF-8 bytes each and three spaces make 12 bytes but 6 columns.
    const std::uint8_t kana[] = {0xB1, 0xB2, 0xB3, ' ', ' ', ' '};
    EXPECT_EQ(text_columns(name_text(kana, sizeof kana)), 6u);
    // The escape \x01 takes four columns and the A one.
    const std::uint8_t escaped[] = {0x01, 'A'};
    EXPECT_EQ(text_columns(name_text(escaped, sizeof escaped)), 5u);
}

TEST(ListingText, JsonEscapes)
{
    struct Case {
        std::string in, out;
    };
    // The NUL case gives its length explicitly, because a string made from a bare literal would
    // end before the zero byte.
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

TEST(ListingText, HexBytes)
{
    const std::uint8_t bytes[] = {0x00, 0x1A, 0xB1, 0xFF};
    EXPECT_EQ(hex_bytes(bytes, sizeof bytes), "001AB1FF");
    EXPECT_EQ(hex_bytes(bytes, 0), "");
}

}  // namespace
