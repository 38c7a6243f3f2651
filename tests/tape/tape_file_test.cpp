/*
 * Checks the building blocks under the tape readers: recognising a 16-byte tape header and taking
 * its name, the staging buffer that gathers a file's bytes, and reading an image at given offsets.
 * The staging tests each create their own buffer, append with stage_bytes, and look at the fill,
 * the overflow state and the raw bytes. Appending moves the fill forward, set_fill only lowers it,
 * and data() and tail() are views of the buffer split at the fill.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tape/tape_file.h"
#include "common/file_store.h"
#include "tests/support/d88_builder.h"
#include "tests/support/temp_file.h"

namespace {

using fixture::Bytes;
using fixture::TempDir;

// The name is a std::string rather than a C string so that it can hold zero bytes. Callers pass 10
// and 6 bytes, which make a full 16-byte header block.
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
    nine_then_other[9] = 0xD2;
    Bytes other_first(10, 0xD3);
    other_first[0] = 0x00;
    // Only the first ten bytes decide. A name made of the sync byte 0xD3 itself, or of zeros,
    // changes nothing, while a single wrong byte at either end of the ten rejects the block.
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
    // A space in first place is kept, and the next space or a zero byte ends the name: "  ABC "
    // gives a single space, " ABC  " gives " ABC". Names with zero bytes need the explicit length
    // 6, because the string would otherwise stop at the first zero.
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
        // Six name bytes may all be used, so the terminator has a seventh place of its own.
        EXPECT_EQ(name[6], '\0');
    }
}

TEST(Staging, ClearZeroesEveryByteAndResetKeepsThem)
{
    const auto staging = std::make_unique<StagingBuffer>();
    const Bytes program(300, 0x41);
    staging->clear_staging();
    staging->stage_bytes(program);
    EXPECT_EQ(staging->fill(), 300);

    // Reset only moves the fill back to 0; the old bytes stay until something overwrites them.
    staging->reset_staging();
    EXPECT_EQ(staging->fill(), 0);
    EXPECT_EQ(staging->bytes()[0], 0x41);
    EXPECT_EQ(staging->bytes()[299], 0x41);

    const Bytes shorter = {1, 2, 3};
    staging->stage_bytes(shorter);
    EXPECT_EQ(staging->fill(), 3);
    EXPECT_EQ(staging->bytes()[0], 1);
    EXPECT_EQ(staging->bytes()[2], 3);
    EXPECT_EQ(staging->bytes()[3], 0x41);  // what the longer file left behind

    staging->clear_staging();
    EXPECT_EQ(staging->fill(), 0);
    // ASSERT stops at the first wrong byte instead of reporting up to 65536 of them.
    for (std::uint8_t b : staging->bytes()) ASSERT_EQ(b, 0);
}

TEST(Staging, AFreshBufferIsAllZero)
{
    const auto staging = std::make_unique<StagingBuffer>();
    EXPECT_EQ(staging->fill(), 0);
    EXPECT_FALSE(staging->overflowed());
    for (std::uint8_t b : staging->bytes()) ASSERT_EQ(b, 0);
}

TEST(Staging, AFileLongerThanTheBufferOverflowsWithoutWritingPastIt)
{
    const auto staging = std::make_unique<StagingBuffer>();
    const Bytes chunk(4096, 0x55);
    // 16 * 4096 = 65536 bytes, exactly STAGING_SIZE.
    for (int i = 0; i < 16; ++i) staging->stage_bytes(chunk);
    EXPECT_EQ(staging->fill(), STAGING_SIZE);
    EXPECT_FALSE(staging->overflowed());  // exactly full still fits
    EXPECT_EQ(staging->dropped(), 0u);

    const Bytes more = {0x1A};
    staging->stage_bytes(more);
    EXPECT_EQ(staging->fill(), STAGING_SIZE);
    EXPECT_TRUE(staging->overflowed());
    EXPECT_EQ(staging->dropped(), 1u);
    // The byte that did not fit must not replace the last one stored.
    EXPECT_EQ(staging->bytes()[STAGING_SIZE - 1], 0x55);

    // Reset also forgets the overflow and the dropped count; otherwise the next file would count
    // as too long from its start.
    staging->reset_staging();
    EXPECT_FALSE(staging->overflowed());
    EXPECT_EQ(staging->dropped(), 0u);
    EXPECT_EQ(staging->fill(), 0);
}

TEST(Staging, WhatFitsOfAnOverflowingAppendIsKept)
{
    const auto staging = std::make_unique<StagingBuffer>();
    // Two places stay free, so of the four bytes below 0x21 and 0x22 are stored and the other two
    // are counted as dropped.
    const Bytes big(STAGING_SIZE - 2, 0x11);
    staging->stage_bytes(big);
    const Bytes tail = {0x21, 0x22, 0x23, 0x24};
    staging->stage_bytes(tail);
    EXPECT_TRUE(staging->overflowed());
    EXPECT_EQ(staging->dropped(), 2u);
    EXPECT_EQ(staging->fill(), STAGING_SIZE);
    EXPECT_EQ(staging->bytes()[STAGING_SIZE - 2], 0x21);
    EXPECT_EQ(staging->bytes()[STAGING_SIZE - 1], 0x22);
    staging->clear_staging();
    EXPECT_FALSE(staging->overflowed());
}

TEST(Staging, FillIsCutBackNeverGrown)
{
    const auto staging = std::make_unique<StagingBuffer>();
    const Bytes b(10, 7);
    staging->stage_bytes(b);
    staging->set_fill(4);
    EXPECT_EQ(staging->fill(), 4);
    // Raising the fill is ignored although the ten bytes are still in the buffer; a negative value
    // is taken as 0.
    staging->set_fill(9);
    EXPECT_EQ(staging->fill(), 4);
    staging->set_fill(-1);
    EXPECT_EQ(staging->fill(), 0);
}

TEST(Staging, DataAndTheTailUpToTheNextSector)
{
    struct Case {
        std::int32_t fill;
        std::size_t tail;
    };
    // The tail runs to the next multiple of 256: a fill of 257 leaves 512-257=255 bytes. On a
    // multiple, 0 and the full buffer included, it is empty, not a whole sector.
    const Case cases[] = {{0, 0}, {1, 255}, {255, 1}, {256, 0}, {257, 255}, {STAGING_SIZE - 1, 1}, {STAGING_SIZE, 0}};
    const auto staging = std::make_unique<StagingBuffer>();
    const Bytes all(STAGING_SIZE, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        staging->clear_staging();
        // The buffer has to be filled completely in each round, since set_fill can only cut back
        // from there.
        staging->stage_bytes(all);
        staging->set_fill(c.fill);
        EXPECT_EQ(staging->data().data(), staging->bytes().data());
        EXPECT_EQ(staging->data().size(), static_cast<std::size_t>(c.fill));
        // With a full buffer this is the address one past the last byte; it is compared but never
        // read.
        EXPECT_EQ(staging->tail().data(), staging->bytes().data() + c.fill);
        EXPECT_EQ(staging->tail().size(), c.tail);
    }
}

TEST(TapeFile, OpensOnlyAFileThatCanBeReadAtAnyOffset)
{
    TempDir dir;
    const std::string path = dir.write("tape.img", {1, 2, 3, 4, 5});
    EXPECT_FALSE(FileStore::open_regular(dir.file("missing").c_str()));
    EXPECT_FALSE(FileStore::open_regular(dir.path().c_str()));
    const std::unique_ptr<FileStore> tape = FileStore::open_regular(path.c_str());
    ASSERT_TRUE(tape);
    std::uint8_t got[8] = {};
    // Asking for 8 bytes at offset 3 of a 5-byte file gives the 2 that exist, and the count tells
    // how many are valid. Reading at or beyond the end gives 0.
    EXPECT_EQ(tape->read_at(3, got), 2u);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[1], 5);
    // Going back to offset 0 shows that a read does not depend on where the previous one ended.
    EXPECT_EQ(tape->read_at(0, std::span(got, 2)), 2u);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(tape->read_at(5, std::span(got, 1)), 0u);
    EXPECT_EQ(tape->read_at(1000, std::span(got, 1)), 0u);
}

}  // namespace
