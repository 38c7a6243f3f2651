/*
 * Feeds built tape streams to the raw reader and compares what TapeRecorder noted with what the
 * builders wrote. record_tape chooses that reader because the streams do not start with a T88
 * signature. After a check of the operand sizes, the tests cover the order of events, the values
 * handed over with each program, programs beyond 65536 bytes, and the accounting of every stream
 * byte as either passed over or part of a program.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <map>
#include <random>

#include "common/n88_program.h"
#include "tape/cmt_reader.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/tape_recorder.h"
#include "tests/support/t88_builder.h"

namespace {

using namespace fixture;

// The raw CMT walk follows the lister's operand sizes but for 0x1E, over 8 bytes where the
// lister sees none.
TEST(OperandLength, EveryTokenByte)
{
    // Token byte to the number of operand bytes behind it. The 247 values not listed must give 0.
    const std::map<int, int> carrying = {{0x0B, 2}, {0x0C, 2}, {0x0D, 2}, {0x0E, 2}, {0x0F, 1},
                                         {0x1C, 2}, {0x1D, 4}, {0x1E, 8}, {0x1F, 8}};
    // An int counter, since a std::uint8_t would wrap to 0 and never reach 256.
    for (int token = 0; token < 256; ++token) {
        SCOPED_TRACE(token);
        auto it = carrying.find(token);
        const auto code = static_cast<std::uint8_t>(token);
        const std::size_t walked = it == carrying.end() ? 0 : static_cast<std::size_t>(it->second);
        EXPECT_EQ(cmt_operand_size(code), walked);
        EXPECT_EQ(operand_size(code), token == 0x1E ? 0 : walked);
    }
}

// The first argument is taken by value and becomes the result, so the caller's bytes stay as they
// were.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 10 PRINT"HI": 14 bytes on tape, 15 as a disk file holds them.
BasicProgram hi() { return BasicProgram().line(10, {0x91, '"', 'H', 'I', '"'}); }

// A program of lines of 250 token bytes each. Its links count from 0x8021, where none of them
// comes round to zero before 263 lines (from 0x0001 the 257th would).
BasicProgram long_program(int lines)
{
    BasicProgram p(0x8021);
    // A line takes 255 bytes: link, line number, 250 tokens and a zero. With 5 more at the end of
    // the file, 2 lines make 515 bytes and 263 make 67070, past the 65536 limit. The letter
    // changes from line to line, so shifted data does not compare equal.
    for (int n = 0; n < lines; ++n) p.line(static_cast<std::uint16_t>(10 * (n + 1)), Bytes(250, static_cast<std::uint8_t>('A' + n % 26)));
    return p;
}

// The tests below place headers and sync bytes around multiples of this size, where the reader has
// to refill.
constexpr std::size_t CHUNK = CMT_READ_AHEAD_SIZE;

TEST(CmtReader, EventsInStreamOrder)
{
    struct Case {
        const char* what;
        Bytes tape;
        Lines lines;
    };
    // The two numbers are the data and tail sizes. They add up to full blocks of 256, as in 15+241
    // and 5+251, and a program that is too long fills 65536 with no tail. The cut program counts
    // just its 5 bytes, with no end mark added. The last case also shows that the search goes on
    // after an overlong program.
    const Case cases[] = {
        {"an empty stream", {}, {"stopped end-of-file"}},
        {"no header", concat(Bytes(300, 0x41), Bytes(9, 0xD3)), {"stopped end-of-file"}},
        {"one program", CmtStream().program("HELLO", hi()).build(),
         {"header HELLO", "complete HELLO 15+241", "stopped end-of-file"}},
        {"a stream that ends inside a program", concat(CmtStream().header("CUT").build(), {0x30, 0x80, 0x0A, 0x00, 0x91}),
         {"header CUT", "cut-short CUT 5+251", "stopped end-of-file"}},
        {"a program too long, then one that fits",
         CmtStream().program("BIG", long_program(263)).program("NEXT", hi()).build(),
         {"header BIG", "too-long BIG 65536+0", "header NEXT", "complete NEXT 15+241", "stopped end-of-file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TapeRecorder r = record_tape(c.tape);
        EXPECT_EQ(r.lines, c.lines);
        // The stop offset is the stream's full length, even when it ends inside a program.
        EXPECT_EQ(r.stop_offset, c.tape.size());
        // Records belong to the T88 container; a raw stream has none to report.
        EXPECT_TRUE(r.records.empty());
    }
}

TEST(CmtReader, ProgramValuesAndTheTailLeftByALongerOne)
{
    const BasicProgram big = long_program(2);  // 515 bytes stored
    // The 7 bytes in front and the 2 in between make the expected offsets differ from plain sums
    // of program sizes.
    const Bytes tape = CmtStream().raw(Bytes(7, 0)).program("LONG", big).raw({0x41, 0x42}).program("SHORT", hi()).build();
    const TapeRecorder r = record_tape(tape);
    ASSERT_EQ(r.programs.size(), 2u);
    const Bytes big_file = big.file_bytes();
    const Bytes hi_file = hi().file_bytes();
    EXPECT_EQ(r.programs[0].data, big_file);
    // Nothing was loaded before this program, so the 253 bytes that fill 515 up to 768 are zeros.
    EXPECT_EQ(r.programs[0].tail, Bytes(768 - big_file.size(), 0));
    EXPECT_EQ(r.programs[1].data, hi_file);
    // The short program overwrites just the first 15 bytes of the longer one, so its tail is bytes
    // 15 to 255 of that earlier program. Clearing the memory between programs would break this.
    EXPECT_EQ(r.programs[1].tail, Bytes(big_file.begin() + static_cast<std::ptrdiff_t>(hi_file.size()), big_file.begin() + 256));
    for (const RecordedProgram& p : r.programs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.attribute, ATTR_TOKENISED);
        EXPECT_EQ(p.length, p.data.size());
        EXPECT_TRUE(p.tail_behind_data);
        EXPECT_FALSE(p.again);
        EXPECT_EQ(Bytes(p.header.begin(), p.header.end()), tape_header(p.name));
    }
    EXPECT_EQ(r.programs[0].place.offset, 7u);
    EXPECT_EQ(r.headers[0].place.offset, 7u);
    // 7 bytes of lead-in, the first header's 16, the first program as it stands on tape, and the 2
    // bytes between.
    EXPECT_EQ(r.programs[1].place.offset, 7u + 16 + big.tape_bytes().size() + 2);
}

TEST(CmtReader, ATooLongProgramCountsWhatItBrought)
{
    const BasicProgram big = long_program(263);
    const TapeRecorder r = record_tape(CmtStream().program("BIG", big).build());
    ASSERT_EQ(r.programs.size(), 1u);
    EXPECT_EQ(r.programs[0].ending, TapeEnding::TooLong);
    const Bytes file = big.file_bytes();
    // length goes on counting past the limit, to 67070 here, while data stops at 65536.
    EXPECT_EQ(r.programs[0].length, file.size());
    EXPECT_EQ(r.programs[0].data, Bytes(file.begin(), file.begin() + 65536));
}

// The stretches passed over, the header blocks and the programs they begin cover the stream
// once, in order, and the stretches hold the stream's own bytes.
void expect_covered(const Bytes& stream, const TapeRecorder& r)
{
    // A half-open range of the stream. bytes is null for a program, whose contents are not
    // compared here.
    struct Piece {
        std::uint64_t from, to;
        const Bytes* bytes;
    };
    std::vector<Piece> pieces;
    for (const PassedOver& p : r.passed) {
        EXPECT_FALSE(p.bytes.empty());
        // A long stretch arrives in several calls, none larger than the read-ahead.
        EXPECT_LE(p.bytes.size(), CHUNK);
        pieces.push_back({p.offset, p.offset + p.bytes.size(), &p.bytes});
    }
    for (const RecordedProgram& p : r.programs) {
        // On the tape: the header block and the bytes stored but the end mark; a program cut
        // short runs to the end of the stream.
        const std::uint64_t size = p.ending == TapeEnding::CutShort ? stream.size() - p.place.offset - TAPE_HEADER_SIZE : p.length - 1;
        // A complete 15-byte program at offset 0 covers 0 to 30: 16 bytes of header and 14 on
        // tape.
        pieces.push_back({p.place.offset, p.place.offset + TAPE_HEADER_SIZE + size, nullptr});
    }
    // Stretches and programs were recorded in separate lists; sorting by start puts them back in
    // stream order.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.from < b.from; });
    std::uint64_t at = 0;
    for (const Piece& p : pieces) {
        // A gap makes from larger than at, an overlap makes it smaller.
        ASSERT_EQ(p.from, at);
        if (p.bytes) {
            ASSERT_TRUE(std::equal(p.bytes->begin(), p.bytes->end(), stream.begin() + static_cast<std::ptrdiff_t>(p.from)));
        }
        at = p.to;
    }
    // Catches bytes left over at the end, and is the one check that runs for an empty stream.
    EXPECT_EQ(at, stream.size());
}

TEST(CmtReader, WhatTheSearchPassesOverAccountsForTheWholeStream)
{
    struct Case {
        const char* what;
        Bytes tape;
    };
    std::vector<Case> cases = {
        {"an empty stream", {}},
        {"noise alone, longer than the read-ahead", Bytes(3 * CHUNK + 5, 0x41)},
        {"a program at offset 0", CmtStream().program("HELLO", hi()).build()},
        {"programs among noise", CmtStream().raw(Bytes(100, 0)).program("ONE", hi()).raw({0xD3, 0x41}).program("LOST", hi()).program("TWO", hi()).raw(Bytes(9, 0xD3)).build()},
        {"a program cut short", concat(CmtStream().raw(Bytes(5, 1)).header("CUT").build(), {0x30, 0x80})},
        {"a sync byte as the last byte", concat(Bytes(CHUNK - 1, 0), {0xD3})},
        {"sync bytes cut short by the end", concat(Bytes(CHUNK - 4, 0), Bytes(12, 0xD3))},
    };
    // A header has 16 bytes: at 16 it ends exactly on the edge, at 17 one byte before it, and at
    // 15 its last byte lies beyond. 9 splits the run of ten sync bytes, while 1 and 2 leave almost
    // the whole header for the next read.
    for (std::size_t before : {1, 2, 9, 15, 16, 17}) {
        cases.push_back({"a header this close to the read-ahead's edge", CmtStream().raw(Bytes(CHUNK - before, 0)).program("EDGE", hi()).raw(Bytes(40, 2)).build()});
        cases.push_back({"a block that is no header this close to the edge",
                         CmtStream().raw(Bytes(CHUNK - before, 0)).raw({0xD3, 0x41}).program("LOST", hi()).program("FOUND", hi()).build()});
    }
    // Streams dense with sync bytes, headers and programs.
    std::mt19937 rng(20261222);
    // The generator's seed is fixed, so a failing round comes back when the same build runs again.
    for (int round = 0; round < 6; ++round) {
        CmtStream s;
        // At least three read-aheads long, so each stream crosses the edge several times.
        while (s.build().size() < 3 * CHUNK) {
            switch (rng() % 4) {
            case 0: s.raw(Bytes(rng() % 3000, static_cast<std::uint8_t>(rng()))); break;
            case 1: {
                char name[8];
                std::snprintf(name, sizeof name, "P%u", static_cast<unsigned>(rng() % 100));
                s.program(name, hi());
                break;
            }
            // Runs of 1 to 20, both shorter and longer than the ten a header needs.
            case 2: s.raw(Bytes(1 + rng() % 20, 0xD3)); break;
            default:
                // About two in three of these bytes are sync bytes, which gives the search many
                // false starts.
                for (std::size_t i = rng() % 200; i > 0; --i) s.raw({static_cast<std::uint8_t>(rng() % 3 ? 0xD3 : rng())});
            }
        }
        cases.push_back({"a stream of noise, sync bytes and programs", s.build()});
    }
    // This does not say which programs must be found, just that whatever is not reported as one
    // turns up among the stretches passed over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TapeRecorder r = record_tape(c.tape);
        expect_covered(c.tape, r);
    }
}

}  // namespace
