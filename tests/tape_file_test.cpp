/*
 * Checks tape header recognition, name extraction and a staging buffer reached through free
 * functions. The buffer is state shared by all calls: stage_bytes appends to it, set_staging_fill
 * lowers its fill, and staging() gives access to fill, overflow flag and bytes. Because that state
 * outlives a single test, each staging test begins with clear_staging, which makes the tests
 * independent of their order.
 */
#include <gtest/gtest.h>

#include <string>

#include "tape/tape_file.h"
#include "tests/support/d88_builder.h"

namespace {

using fixture::Bytes;

// Joins the ten leading bytes and the six of the name into one 16-byte block; std::string lets the
// name contain zeros.
Bytes block(const Bytes& first_ten, const std::string& name6)
{
    Bytes b = first_ten;
    b.insert(b.end(), name6.begin(), name6.end());
    return b;
}

TEST(TapeHeader, TenSyncBytesMakeAHeaderWhateverTheName)
{
    struct Case {
        const char* what;
        Bytes block;
        bool header;
    };
    Bytes ten(10, 0xD3);
    Bytes nine_then_other(10, 0xD3);
    // Only the tenth byte differs, so a check that stopped after nine would wrongly accept this
    // block.
    nine_then_other[9] = 0xD2;
    Bytes other_first(10, 0xD3);
    other_first[0] = 0x00;
    const Case cases[] = {
        {"ten sync bytes, a plain name", block(ten, "HELLO "), true},
        {"ten sync bytes, a name of sync bytes", block(ten, std::string(6, '\xD3')), true},
        {"ten sync bytes, a name of zero bytes", block(ten, std::string(6, '\0')), true},
        {"nine sync bytes and another", block(nine_then_other, "HELLO "), false},
        {"another byte first", block(other_first, "HELLO "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_tape_header(c.block.data()), c.header);
    }
}

TEST(TapeHeader, NameIsCutAtTheFirstSpaceAfterItsFirstByte)
{
    struct Case {
        std::string name_bytes;
        std::string name;
    };
    // The search for a space starts at the second byte, so "  ABC " yields one space and "A B C "
    // yields "A". A zero byte ends the name wherever it stands, even in first place, where the
    // name becomes empty.
    const Case cases[] = {
        {"ABC   ", "ABC"},
        {"ABCDEF", "ABCDEF"},
        {"A B C ", "A"},
        {"  ABC ", " "},
        {" ABC  ", " ABC"},
        {std::string("AB\0\0\0\0", 6), "AB"},
        {std::string("\0ABCDE", 6), ""},
        {"\xB9\xDE\xB0\xD1  ", "\xB9\xDE\xB0\xD1"},  // half-width katakana pass as they are
        {"ABCDE ", "ABCDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_bytes);
        const Bytes b = block(Bytes(10, 0xD3), c.name_bytes);
        const TapeFileName name = take_tape_name(b.data());
        EXPECT_EQ(std::string(name.data()), c.name);
        EXPECT_EQ(name[6], '\0');
    }
}

TEST(Staging, ClearZeroesEveryByteAndResetKeepsThem)
{
    const Bytes program(300, 0x41);
    clear_staging();
    stage_bytes(program.data(), static_cast<std::int32_t>(program.size()));
    EXPECT_EQ(staging().fill, 300);

    reset_staging();
    EXPECT_EQ(staging().fill, 0);
    EXPECT_EQ(staging().bytes[0], 0x41);
    EXPECT_EQ(staging().bytes[299], 0x41);

    const Bytes shorter = {1, 2, 3};
    // Only the first three bytes are overwritten; the fourth still belongs to the 300-byte
    // program, because reset does not zero anything.
    stage_bytes(shorter.data(), 3);
    EXPECT_EQ(staging().fill, 3);
    EXPECT_EQ(staging().bytes[0], 1);
    EXPECT_EQ(staging().bytes[2], 3);
    EXPECT_EQ(staging().bytes[3], 0x41);  // what the longer file left behind

    clear_staging();
    EXPECT_EQ(staging().fill, 0);
    for (std::uint8_t b : staging().bytes) ASSERT_EQ(b, 0);
}

TEST(Staging, AFileLongerThanTheBufferOverflowsWithoutWritingPastIt)
{
    clear_staging();
    const Bytes chunk(4096, 0x55);
    // 16 * 4096 = 65536 bytes fill the buffer to the last place without setting the flag.
    for (int i = 0; i < 16; ++i) stage_bytes(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    EXPECT_EQ(staging().fill, STAGING_SIZE);
    EXPECT_FALSE(staging().overflowed);  // exactly full still fits

    const Bytes more = {0x1A};
    stage_bytes(more.data(), 1);
    EXPECT_EQ(staging().fill, STAGING_SIZE);
    EXPECT_TRUE(staging().overflowed);
    EXPECT_EQ(staging().bytes[STAGING_SIZE - 1], 0x55);

    // Reset clears the flag along with the fill, so one long file does not mark the next as
    // overflowed.
    reset_staging();
    EXPECT_FALSE(staging().overflowed);
    EXPECT_EQ(staging().fill, 0);
}

TEST(Staging, WhatFitsOfAnOverflowingAppendIsKept)
{
    clear_staging();
    const Bytes big(STAGING_SIZE - 2, 0x11);
    stage_bytes(big.data(), static_cast<std::int32_t>(big.size()));
    const Bytes tail = {0x21, 0x22, 0x23, 0x24};
    // With two places left, 0x21 and 0x22 go in and the other two bytes are lost; the flag is the
    // sign of it.
    stage_bytes(tail.data(), 4);
    EXPECT_TRUE(staging().overflowed);
    EXPECT_EQ(staging().fill, STAGING_SIZE);
    EXPECT_EQ(staging().bytes[STAGING_SIZE - 2], 0x21);
    EXPECT_EQ(staging().bytes[STAGING_SIZE - 1], 0x22);
    clear_staging();
    EXPECT_FALSE(staging().overflowed);
}

TEST(Staging, FillIsCutBackNeverGrown)
{
    clear_staging();
    const Bytes b(10, 7);
    stage_bytes(b.data(), 10);
    set_staging_fill(4);
    EXPECT_EQ(staging().fill, 4);
    // 9 is above the current fill of 4 and is ignored, and -1 below ends up as 0.
    set_staging_fill(9);
    EXPECT_EQ(staging().fill, 4);
    set_staging_fill(-1);
    EXPECT_EQ(staging().fill, 0);
}

}  // namespace
