// The machine's character set: each byte as UTF-8 text, and a line of text back to the bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/charset.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts append_text on an empty string, so the result is the text of these bytes alone.
std::string text_of(const Bytes& bytes)
{
    std::string out;
    append_text(bytes, out);
    return out;
}

TEST(Charset, BytesAsText)
{
    struct Case {
        std::uint8_t byte;
        const char* text;
    };
    // The edges of each range. Tab is the one control byte that stands for itself; the others
    // become \xNN with capital digits. Byte 0x5C shows as the yen sign, so the backslash belongs
    // to 0xFC, which is written here as a single backslash, not doubled.
    const Case cases[] = {
        {0x00, "\\x00"}, {0x09, "\t"},   {0x0A, "\\x0A"}, {0x0D, "\\x0D"}, {0x1F, "\\x1F"}, {0x20, " "},
        {0x41, "A"},     {0x5B, "["},    {0x5C, "¥"},     {0x5D, "]"},     {0x7E, "~"},     {0x7F, "\\x7F"},
        {0xA0, "\\xA0"}, {0xA1, "｡"},    {0xB1, "ｱ"},     {0xDF, "ﾟ"},     {0xF8, "\\xF8"}, {0xF9, "\\xF9"},
        {0xFA, "\\xFA"}, {0xFB, "\\xFB"}, {0xFC, "\\"},   {0xFD, "\\xFD"}, {0xFE, "\\xFE"}, {0xFF, "\\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(char_text(c.byte), c.text);
    }
}

TEST(Charset, EveryGraphicAndKatakana)
{
    // The three ranges hold 32, 24 and 63 bytes. 0xA0 is left out because it has no character.
    // Each expected string follows byte order, so the eighth character of the first one, the full
    // block, is byte 0x87.
    Bytes low, high, katakana;
    for (int b = 0x80; b <= 0x9F; ++b) low.push_back(static_cast<std::uint8_t>(b));
    for (int b = 0xE0; b <= 0xF7; ++b) high.push_back(static_cast<std::uint8_t>(b));
    for (int b = 0xA1; b <= 0xDF; ++b) katakana.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(text_of(low), "▁▂▃▄▅▆▇█▏▎▍▌▋▊▉┼┴┬┤├▔─│▕┌┐└┘╭╮╰╯");
    EXPECT_EQ(text_of(high), "═╞╪╡◢◣◥◤♠♥♦♣•￮╱╲╳円年月日時分秒");
    EXPECT_EQ(text_of(katakana),
              "｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
    std::string ascii;
    // 0x5C is the only byte from 0x20 to 0x7E whose text differs from ASCII.
    for (int b = 0x20; b <= 0x7E; ++b) ascii += b == 0x5C ? std::string("¥") : std::string(1, static_cast<char>(b));
    Bytes printable;
    for (int b = 0x20; b <= 0x7E; ++b) printable.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(text_of(printable), ascii);
}

TEST(Charset, EveryByteReadsBack)
{
    Bytes all;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        Bytes back;
        // The text of a single byte must read back as that byte, whether it is a character or an
        // escape.
        const TextResult r = text_to_bytes(char_text(static_cast<std::uint8_t>(b)), back);
        EXPECT_EQ(r.status, TextStatus::Ok);
        EXPECT_EQ(back, Bytes{static_cast<std::uint8_t>(b)});
        all.push_back(static_cast<std::uint8_t>(b));
    }
    // Sequences too, the backslash before what looks like an escape among them.
    for (const Bytes& bytes : {all, Bytes{0xFC, 'x', '4', '1'}, Bytes{0xFC, 'x', 'f', 'F', 0xFC}, Bytes{0xFC, 0xFC, 'x'},
                               Bytes{0xFC, 'x', '4'}, Bytes{0xFC, 'X', '4', '1'}}) {
        Bytes back;
        // Joined byte by byte, 0xFC 'x' '4' '1' would give \x41, which reads back as the one byte
        // 0x41. append_text therefore has to look at what follows a backslash, which char_text
        // cannot do.
        EXPECT_EQ(text_to_bytes(text_of(bytes), back).status, TextStatus::Ok);
        EXPECT_EQ(back, bytes);
    }
}

TEST(Charset, TextToBytes)
{
    struct Case {
        const char* text;
        Bytes bytes;
    };
    // An escape is a backslash, a small x and two hex digits of either case. Any other backslash
    // is byte 0xFC and the characters after it stand for themselves. Doubling means nothing here:
    // in \\x41 the first backslash is 0xFC and the second begins the escape for 0x41.
    const Case cases[] = {
        {"", {}},
        {"10 PRINT \"HI\"", {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"', 'H', 'I', '"'}},
        {"¥", {0x5C}},
        {"\\", {0xFC}},
        {"\\x41", {0x41}},
        {"\\xff\\xFf", {0xFF, 0xFF}},
        {"\\x00", {0x00}},
        {"\\x4", {0xFC, 'x', '4'}},
        {"\\xZ1", {0xFC, 'x', 'Z', '1'}},
        {"\\X41", {0xFC, 'X', '4', '1'}},
        {"\\\\x41", {0xFC, 0x41}},
        {"\t", {0x09}},
        {"ｱｲｳ", {0xB1, 0xB2, 0xB3}},
        {"円♥█", {0xF1, 0xE9, 0x87}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0x99 already in the buffer must survive, since the bytes are added after it.
        Bytes out = {0x99};
        const TextResult r = text_to_bytes(c.text, out);
        EXPECT_EQ(r.status, TextStatus::Ok);
        EXPECT_EQ(r.column, 0u);
        Bytes expected = {0x99};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(Charset, TextTheSetCannotHold)
{
    struct Case {
        const char* what;
        std::string text;
        TextStatus status;
        // Counts characters from 1, not bytes, and counts an escape as typed: in \x41é the escape
        // takes columns 1 to 4, so é is at 5.
        std::size_t column;
    };
    // NotInCharacterSet is for well-formed UTF-8 with no byte in the set, InvalidUtf8 for bytes
    // that form no character. A raw control character other than tab is refused as well, although
    // its byte exists: it has to be typed as \xNN.
    const Case cases[] = {
        {"a letter with an accent", "Aé", TextStatus::NotInCharacterSet, 2},
        {"a kanji not in the set", "ｱｲ中", TextStatus::NotInCharacterSet, 3},
        {"full-width katakana", "ア", TextStatus::NotInCharacterSet, 1},
        {"after an escape", "\\x41é", TextStatus::NotInCharacterSet, 5},
        {"a control character", "A\x01", TextStatus::NotInCharacterSet, 2},
        {"a carriage return", "A\r", TextStatus::NotInCharacterSet, 2},
        {"delete", "\x7F", TextStatus::NotInCharacterSet, 1},
        {"an emoji", "A\xF0\x9F\x98\x80", TextStatus::NotInCharacterSet, 2},
        {"a byte that is not UTF-8", "A\xFF", TextStatus::InvalidUtf8, 2},
        {"a lone continuation byte", "\x80", TextStatus::InvalidUtf8, 1},
        {"an overlong form", "\xC0\x80", TextStatus::InvalidUtf8, 1},
        {"a cut sequence", "AB\xE2\x96", TextStatus::InvalidUtf8, 3},
        {"a surrogate", "\xED\xA0\x80", TextStatus::InvalidUtf8, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", TextStatus::InvalidUtf8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A failure must leave the buffer as it was, even when the text before the fault could be
        // converted, like the A in "Aé".
        Bytes out = {0x41};
        const TextResult r = text_to_bytes(c.text, out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.column, c.column);
        EXPECT_EQ(out, Bytes{0x41});
    }
}

}  // namespace
