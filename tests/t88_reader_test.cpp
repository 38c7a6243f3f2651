/*
 * Checks how program data is trimmed to its end mark, how its attribute follows from its first two
 * bytes and how a free disk name is found, mostly from tables of inputs and expected results. The
 * name tests share two globals with their callback: is_taken answers from taken and logs each
 * question in asked. A test therefore sets taken before it calls choose_disk_name, and clears
 * asked if it looks at the log.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "disk/disk.h"
#include "tape/t88_reader.h"
#include "tests/support/d88_builder.h"

namespace {

using fixture::Bytes;

Bytes with_zeros(Bytes b, std::size_t zeros)
{
    b.insert(b.end(), zeros, 0x00);
    return b;
}

TEST(TrimToEndMark, TrailingZerosGoBackToTheEndMarkWithin256Bytes)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::int32_t fill;
    };
    // The end mark 0x1A is the third byte, so a successful trim gives 3. With 255 zeros it is the
    // 256th byte from the end and is found; with 256 zeros it is the 257th, and all 259 bytes
    // stay.
    const Bytes program = {0x41, 0x42, 0x1A};
    const Case cases[] = {
        {"end mark and 255 zeros", with_zeros(program, 255), 3},
        {"end mark and 256 zeros", with_zeros(program, 256), 259},
        {"end mark, zero, other byte, zero", {0x41, 0x1A, 0x00, 0x41, 0x00}, 5},
        {"end mark last", program, 3},
        {"end mark and one zero", with_zeros(program, 1), 3},
        {"only zeros", Bytes(40, 0x00), 40},
        {"256 zeros", Bytes(256, 0x00), 256},
        {"nothing", {}, 0},
        {"an end mark alone", {0x1A}, 1},
        {"an end mark as first byte, then zeros", with_zeros({0x1A}, 10), 1},
        {"no end mark, zeros behind text", with_zeros({0x41, 0x42}, 10), 12},
        {"the last of two end marks wins", with_zeros({0x1A, 0x41, 0x1A}, 4), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trim_to_end_mark(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())), c.fill);
    }
}

TEST(T88Attribute, SignedFirstWordBelow256IsTokenised)
{
    struct Case {
        std::uint8_t byte0, byte1, attribute;
    };
    // The two bytes form a signed word, low byte first. 0xFF 0x00 is 255 and 0x00 0x80 is -32768,
    // both below 256; 0x00 0x01 is exactly 256 and 0xFF 0x7F is 32767, so both are text.
    const Case cases[] = {
        {0x00, 0x80, ATTR_TOKENISED}, {0xFF, 0x00, ATTR_TOKENISED}, {0x0A, 0x00, ATTR_TOKENISED},
        {0x00, 0xFF, ATTR_TOKENISED}, {0xC8, 0xE9, ATTR_TOKENISED}, {0x00, 0x00, ATTR_TOKENISED},
        {0x31, 0x30, ATTR_TEXT},      {0x00, 0x01, ATTR_TEXT},      {0xFF, 0x7F, ATTR_TEXT},
    };
    for (const Case& c : cases) {
        // Without the casts the bytes would print as characters.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte0) << " " << int(c.byte1));
        const std::uint8_t bytes[] = {c.byte0, c.byte1};
        EXPECT_EQ(t88_attribute(bytes), c.attribute);
    }
}

// The callback receives nothing but a name, so its answers and its log live outside it.
std::set<std::string> taken;
std::vector<std::string> asked;
bool is_taken(const char* name)
{
    asked.emplace_back(name);
    return taken.count(name) > 0;
}

std::string numbered(const std::string& padded, int n)
{
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    return padded + ext;
}

TEST(ChooseDiskName, PaddedNameThenTheFirstFreeNumberedForm)
{
    struct Case {
        const char* what;
        const char* tape_name;
        std::set<std::string> taken;
        std::string chosen;
    };
    // Names are padded to six characters before the number is added, hence the spaces in "AB
    // .001". The lowest free number wins even when a higher one is taken.
    const Case cases[] = {
        {"free", "AB", {}, "AB    "},
        {"six letters", "ABCDEF", {}, "ABCDEF"},
        {"empty name", "", {}, "      "},
        {"padded form taken", "AB", {"AB    "}, "AB    .001"},
        {"001 and 002 taken", "AB", {"AB    ", "AB    .001", "AB    .002"}, "AB    .003"},
        {"001 free, 002 taken", "AB", {"AB    ", "AB    .002"}, "AB    .001"},
        {"only a numbered form taken", "AB", {"AB    .001"}, "AB    "},
        {"six letters taken", "ABCDEF", {"ABCDEF"}, "ABCDEF.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taken = c.taken;
        EXPECT_EQ(std::string(choose_disk_name(c.tape_name, is_taken).data()), c.chosen);
    }
}

TEST(ChooseDiskName, AllNumberedFormsTakenEndsAt999)
{
    taken = {"GAME  "};
    for (int n = 1; n <= 999; ++n) taken.insert(numbered("GAME  ", n));
    asked.clear();
    // The last form is returned although it is in taken too: 999 is the fallback and is never
    // asked about.
    EXPECT_EQ(std::string(choose_disk_name("GAME", is_taken).data()), "GAME  .999");
    // The padded name and 001 to 998 were asked; nothing beyond 999 is ever made.
    ASSERT_EQ(asked.size(), 999u);
    // One padded name and 998 numbered ones make the 999 questions; the first and the last fix
    // both ends of the range.
    EXPECT_EQ(asked.front(), "GAME  ");
    EXPECT_EQ(asked.back(), "GAME  .998");
}

}  // namespace
