// Programs saved as text (attribute 0x00): CR LF lines up to the 0x1A end mark, in the machine's
// character set.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic/listing.h"
#include "tests/support/cmt_builder.h"

namespace {

using fixture::Bytes;

// The literal becomes a std::string first and would be cut at a zero byte, so cases built here
// hold none.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(AsciiListing, Lines)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string text;
        // A last line without CR LF counts too: "10 END", CR LF, "20 ST" makes 2, while a lone end
        // mark makes 0.
        std::size_t lines;
        Damage damage;
    };
    // A hex escape takes every hex digit that follows it, so the literal is split after \x1A where
    // "20 STOP" comes next; joined, the 2 and 0 would become part of the escape.
    const Case cases[] = {
        {"as saved", fixture::text_program(2, "HI"), "10 PRINT \"HI\"\n20 PRINT \"HI\"\n", 2, Damage::None},
        {"nothing after the end mark is read", bytes("10 END\r\n\x1A" "20 STOP\r\n"), "10 END\n", 1, Damage::None},
        {"the machine's characters", bytes("10 PRINT \"\xB1\x5C\xFC\x80\xE9\xFF\"\r\n\x1A"),
         "10 PRINT \"ｱ¥\\▁♥\\xFF\"\n", 1, Damage::None},
        {"0xFC before x and hex digits", bytes("\xFCx41\r\n\x1A"), "\\xFCx41\n", 1, Damage::None},
        {"tab kept, other controls escaped", bytes("10\tA\x01\x7F\r\n\x1A"), "10\tA\\x01\\x7F\n", 1, Damage::None},
        {"a lone CR and a lone LF", bytes("A\rB\nC\r\n\x1A"), "A\\x0DB\\x0AC\n", 1, Damage::None},
        {"LF CR is no line end", bytes("A\n\r\x1A"), "A\\x0A\\x0D\n", 1, Damage::None},
        {"a last line without CR LF", bytes("10 END\r\n20 STOP\x1A"), "10 END\n20 STOP\n", 2, Damage::None},
        {"empty lines", bytes("\r\n\r\n\x1A"), "\n\n", 2, Damage::None},
        {"only the end mark", bytes("\x1A"), "", 0, Damage::None},
        {"no end mark: listed and reported", bytes("10 END\r\n20 ST"), "10 END\n20 ST\n", 2, Damage::NoEndMark},
        {"empty data", {}, "", 0, Damage::NoEndMark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because list_ascii appends to the string it is given.
        std::string out;
        const ListingResult r = list_ascii(c.file, out);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.damage, c.damage);
        // A missing end mark is reported one past the last byte: 13 for the 13 bytes of "10 END",
        // CR LF, "20 ST", and 0 for empty data.
        if (c.damage == Damage::NoEndMark) {
            EXPECT_EQ(r.damage_at, c.file.size());
        }
    }
}

TEST(AsciiListing, ListsToASinkInPieces)
{
    // Keeps each put as its own string, so the test can check where the listing was divided as
    // well as its text.
    struct Pieces final : TextSink {
        std::vector<std::string> pieces;
        void put(std::string_view text) override { pieces.emplace_back(text); }
    };
    // Long enough that the listing must reach the sink in more than one piece, which the size
    // check below relies on.
    const Bytes file = fixture::text_program(4000, "\xB1");
    Pieces sink;
    const ListingResult r = list_ascii(file, sink);
    std::string whole;
    EXPECT_EQ(list_ascii(file, whole).lines, 4000u);
    EXPECT_EQ(r.lines, 4000u);
    EXPECT_GT(sink.pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : sink.pieces) {
        // A piece may end only at a line end, so no line, and no multi-byte character such as ｱ,
        // is split between two puts.
        EXPECT_TRUE(piece.ends_with("\n"));
        joined += piece;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_TRUE(whole.starts_with("10 PRINT \"ｱ\"\n20 PRINT"));
}

TEST(AsciiListing, AppendsAndEndsLinesAsAsked)
{
    // The x already there must survive, which shows that listing appends instead of replacing.
    std::string out = "x";
    const ListingResult r = list_ascii(bytes("10 END\r\n20 STOP\r\n\x1A"), out, LineEnd::CrLf);
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(out, "x10 END\r\n20 STOP\r\n");
}

}  // namespace
