/*
 * Checks how a T88 tape image is walked record by record and turned into programs. The builder
 * makes a tape in memory, record_tape runs the reader over it, and the recorder keeps lines,
 * records, headers, programs and the stop for comparison. A header opens a file, data records add
 * to it, and block ends complete it; a new header, the end record or the end of the image cuts an
 * open file short. Two helpers of the reader are tested on their own first: trimming to the end
 * mark and deriving the attribute.
 */
#include <gtest/gtest.h>

#include <string>

#include "tape/t88_reader.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/tape_recorder.h"
#include "tests/support/t88_builder.h"

namespace {

using namespace fixture;

// Takes its vector by value, so the caller's program stays unchanged and can serve several cases.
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
    const Bytes program = {0x41, 0x42, 0x1A};
    // The end mark 0x1A counts only if nothing but zeros follow it and it lies within the last 256
    // bytes. With 255 zeros it is the first byte of that window and the fill drops from 258 to 3;
    // with 256 it is just outside and all 259 stay. If the search meets another byte first, or
    // finds no mark, the fill is returned whole, zeros included: 41 1A 00 41 00 stays 5, not 4.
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
        // For the empty case data() may be null, so a length of 0 has to be answered without
        // reading a byte.
        EXPECT_EQ(trim_to_end_mark(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())), c.fill);
    }
}

TEST(T88Attribute, SignedFirstWordBelow256IsTokenised)
{
    struct Case {
        std::uint8_t byte0, byte1, attribute;
    };
    // The two bytes form a little-endian signed word. 00 80 is -32768 and 00 FF is -256, both
    // below 256 and so tokenised, as is FF 00 with 255. 00 01 is exactly 256 and the first value
    // that counts as text; FF 7F, 32767, is the largest. An unsigned comparison would turn the
    // negative cases into text.
    const Case cases[] = {
        {0x00, 0x80, ATTR_TOKENISED}, {0xFF, 0x00, ATTR_TOKENISED}, {0x0A, 0x00, ATTR_TOKENISED},
        {0x00, 0xFF, ATTR_TOKENISED}, {0xC8, 0xE9, ATTR_TOKENISED}, {0x00, 0x00, ATTR_TOKENISED},
        {0x31, 0x30, ATTR_TEXT},      {0x00, 0x01, ATTR_TEXT},      {0xFF, 0x7F, ATTR_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte0) << " " << int(c.byte1));
        const std::uint8_t bytes[] = {c.byte0, c.byte1};
        EXPECT_EQ(t88_attribute(bytes), c.attribute);
    }
}

Bytes pattern(std::size_t n)
{
    Bytes b(n);
    // Values run from 1 to 251 and are never 0, so the end of a pattern has no zeros to trim. The
    // period of 251 does not line up with 256-byte sectors, so data shifted by a sector would not
    // compare equal.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251 + 1);
    return b;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 10 PRINT"HI": 15 bytes as a disk file holds them, the end mark last.
const Bytes hi = print_program(1, "HI");

TEST(T88Reader, EventsInTapeOrder)
{
    struct Case {
        const char* what;
        // The raw cases are little-endian: a tag word, a length word, then the body. 01 00 02
        // lacks the fourth byte of that record header, 01 00 02 00 05 announces two bytes and
        // holds one, and 01 01 40 00 with 11 bytes behind it ends one short of a data record's 12
        // fixed bytes.
        Bytes tape;
        Lines lines;
    };
    // The figures are data size + tail up to the next multiple of 256, so 15 bytes give 15+241.
    // The first block end after a header tells nothing while no data is gathered; the second
    // closes the file. Data already there at the first one is stored at once and the file stays
    // open, so its next outcome carries "again". In the SHORT case the walk still finds the
    // T88_MARK record although the data count reaches far beyond it, and that record completes the
    // file as a block end does.
    const Case cases[] = {
        {"a signature alone", T88Tape().build(), {"stopped end-of-file"}},
        {"a version and the end record", T88Tape().version(1, 0).end().build(), {"version 1.0", "stopped end-record"}},
        {"one file", T88Tape().file("HELLO", hi).end().build(), {"header HELLO", "complete HELLO 15+241", "stopped end-record"}},
        {"trailing zeros are trimmed back to the end mark", T88Tape().file("HELLO", concat(hi, Bytes(20, 0))).end().build(),
         {"header HELLO", "complete HELLO 15+241", "stopped end-record"}},
        {"two block ends and no data", T88Tape().header("EMPTY").block_end().block_end().end().build(),
         {"header EMPTY", "no-data EMPTY 0+0", "stopped end-record"}},
        {"a new header cuts the file short",
         T88Tape().header("FIRST").block_end().data(hi).file("SECOND", hi).end().build(),
         {"header FIRST", "cut-short FIRST 15+241", "header SECOND", "complete SECOND 15+241", "stopped end-record"}},
        {"the end record cuts the file short", T88Tape().header("LOST").block_end().data(hi).end().build(),
         {"header LOST", "cut-short LOST 15+241", "stopped end-record"}},
        {"the end of the file cuts the file short", T88Tape().header("LOST").block_end().data(hi).build(),
         {"header LOST", "cut-short LOST 15+241", "stopped end-of-file"}},
        {"data before the first block end: stored at both",
         T88Tape().header("TWICE").data(concat(hi, Bytes(3, 0))).block_end().block_end().end().build(),
         {"header TWICE", "complete TWICE 15+241", "complete TWICE 15+241 again", "stopped end-record"}},
        {"stored once, the second block end never comes",
         T88Tape().header("ONCE").data(hi).block_end().end().build(),
         {"header ONCE", "complete ONCE 15+241", "cut-short ONCE 15+241 again", "stopped end-record"}},
        {"exactly the staging buffer", T88Tape().file("BIG", pattern(65536)).end().build(),
         {"header BIG", "complete BIG 65536+0", "stopped end-record"}},
        {"one byte more", T88Tape().file("BIG", pattern(65537)).end().build(),
         {"header BIG", "too-long BIG 65536+0", "stopped end-record"}},
        {"data and block ends outside a file tell nothing but records",
         T88Tape().data(hi).block_end().block_end().end().build(), {"stopped end-record"}},
        {"a data count past the end of the file reads zeros; the file ends at a record boundary",
         T88Tape().header("SHORT").block_end().data({'A', 'B', 'C', 'D'}, 64).record(T88_MARK, {}).build(),
         {"header SHORT", "complete SHORT 64+192", "stopped end-of-file"}},
        {"a data record cut inside its fixed fields",
         T88Tape().header("CUT").block_end().raw(concat({0x01, 0x01, 0x40, 0x00}, Bytes(11, 0))).build(),
         {"header CUT", "cut-short CUT 0+0", "stopped cut-record"}},
        {"a record header cut short", T88Tape().file("HELLO", hi).raw({0x01, 0x00, 0x02}).build(),
         {"header HELLO", "complete HELLO 15+241", "stopped cut-record"}},
        {"a version record cut short", T88Tape().raw({0x01, 0x00, 0x02, 0x00, 0x05}).build(), {"stopped cut-record"}},
        {"a body that runs past the end of the file", T88Tape().raw({0x03, 0x01, 0x10, 0x00, 0x00}).build(),
         {"stopped cut-record"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TapeRecorder r = record_tape(c.tape);
        EXPECT_EQ(r.lines, c.lines);
        // However the tape ends, the listener is told of the stop exactly once.
        EXPECT_EQ(r.stops, 1);
    }
}

TEST(T88Reader, EveryRecordComesFirstThenWhatItCauses)
{
    const Bytes tape = T88Tape()
                           .version(1, 0)
                           .record(T88_BLANK, Bytes(8, 0))
                           .data(hi)
                           .header("FIRST")
                           .header("HELLO")
                           .block_end()
                           .data(hi)
                           .record(0x7777, {})
                           .block_end()
                           .end()
                           .build();
    const TapeRecorder r = record_tape(tape, /*record_lines*/ true);
    // A record's own line precedes its effects: the second header is told first, then FIRST is cut
    // short, then HELLO opens. Neither the blank record nor the unknown tag 0x7777 has an effect,
    // and the latter leaves the open file open.
    EXPECT_EQ(r.lines, (Lines{"record version", "version 1.0", "record other", "record other-data", "record header",
                              "header FIRST", "record header", "cut-short FIRST 0+0", "header HELLO", "record block-end",
                              "record file-data", "record other", "record block-end", "complete HELLO 15+241",
                              "record end", "stopped end-record"}));
    // A data record outside a file hands its bytes on: they may be machine code.
    ASSERT_EQ(r.records.size(), 10u);
    EXPECT_EQ(r.records[2].bytes, hi);
    EXPECT_EQ(r.records[6].bytes, hi);
    // The version body is handed on raw, minor number first: 00 01 is version 1.0.
    EXPECT_EQ(r.records[0].bytes, (Bytes{0x00, 0x01}));
    // A block end has a body of 8 bytes, but none of them are handed on as data.
    EXPECT_EQ(r.records[5].bytes, Bytes{});
}

TEST(T88Reader, PlacesAreRecordOffsetsNumbersAndStartTimes)
{
    // The builder's records: version (6 bytes), the header's data record (32), block end (12),
    // data (31), block end (12), end; each timed record starts where the one before ended on the
    // tape, at 44 ticks a byte and 1000 a block end.
    const Bytes tape = T88Tape().version(1, 0).file("HELLO", hi).end().build();
    const TapeRecorder r = record_tape(tape);
    struct Expected {
        T88RecordKind kind;
        std::uint16_t tag;
        std::uint16_t length;
        std::uint64_t offset;
        std::uint64_t ticks;
    };
    // Offsets begin at 24, behind the signature, and grow by 4 plus the length: 24+6=30, 30+32=62,
    // 62+12=74, 74+31=105, 105+12=117. A data record's length counts 12 fixed bytes besides the
    // data, hence 28 for a 16-byte header and 27 for 15 bytes. Ticks: 16*44=704, +1000=1704,
    // +15*44=2364. Version and end records carry no time and report 0, even at the end of the
    // tape.
    const Expected expected[] = {
        {T88RecordKind::Version, T88_TAG_VERSION, 2, 24, 0},   {T88RecordKind::Header, T88_TAG_DATA, 28, 30, 0},
        {T88RecordKind::BlockEnd, T88_TAG_BLOCK_END, 8, 62, 704}, {T88RecordKind::FileData, T88_TAG_DATA, 27, 74, 1704},
        {T88RecordKind::BlockEnd, T88_TAG_BLOCK_END, 8, 105, 2364}, {T88RecordKind::End, T88_TAG_END, 0, 117, 0},
    };
    // Must be an ASSERT: the loop indexes expected by the number of records received.
    ASSERT_EQ(r.records.size(), std::size(expected));
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.records[i].kind, expected[i].kind);
        EXPECT_EQ(r.records[i].tag, expected[i].tag);
        EXPECT_EQ(r.records[i].length, expected[i].length);
        EXPECT_EQ(r.records[i].place.offset, expected[i].offset);
        EXPECT_EQ(r.records[i].place.record, i);
        EXPECT_EQ(r.records[i].place.ticks, expected[i].ticks);
    }
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].place.offset, 30u);
    EXPECT_EQ(r.headers[0].place.record, 1u);
    ASSERT_EQ(r.programs.size(), 1u);
    // A program is placed at its header record, not at its data or at the block end that completed
    // it.
    EXPECT_EQ(r.programs[0].place.offset, 30u);
    EXPECT_EQ(r.programs[0].place.record, 1u);
    // The stop is the start of the end record, not the offset behind it.
    EXPECT_EQ(r.stop_offset, 117u);
}

// The file ends inside a record: the walk stops at that record's start, the one offset of it the
// file holds; a data record cut in its body says how many of its bytes the file has.
TEST(T88Reader, ACutRecordIsNamedByItsStart)
{
    // Drops bytes from the end of the image; n must not exceed its size, or the subtraction would
    // wrap around.
    const auto without_last = [](Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    struct Case {
        const char* what;
        Bytes tape;
        std::uint64_t stop_offset;
    };
    // Each data record of 40 bytes takes 4 + 12 + 40.
    const Case cases[] = {
        {"a data record's bytes cut", without_last(T88Tape().data(pattern(40)).data(pattern(40)).build(), 32), 24 + 56},
        {"a blank record's body cut", T88Tape().raw({0x00, 0x01, 0x10, 0x00, 0x00}).build(), 24},
        {"a record header cut", T88Tape().raw({0x01, 0x00, 0x02}).build(), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TapeRecorder r = record_tape(c.tape);
        EXPECT_EQ(r.lines.back(), "stopped cut-record");
        // In the first case the image has 24+56+56-32=104 bytes. The first data record is whole,
        // so the stop is 80, where the second begins.
        EXPECT_EQ(r.stop_offset, c.stop_offset);
        EXPECT_LE(r.stop_offset, c.tape.size());
    }
    const TapeRecorder cut = record_tape(without_last(T88Tape().data(pattern(40)).build(), 32));
    ASSERT_EQ(cut.records.size(), 1u);
    // The size is the announced count, while held says how many bytes really came from the image:
    // 40-32=8.
    EXPECT_EQ(cut.records[0].bytes.size(), 40u);
    EXPECT_EQ(cut.records[0].held, 8u);
}

TEST(T88Reader, ProgramValues)
{
    const Bytes memo = {'1', '0', ' ', 'R', 'E', 'M', '\r', '\n', 0x1A};
    // One byte more than the reader keeps. The last value is 65536 % 251 + 1 = 26, which is 0x1A.
    const Bytes big = pattern(65537);
    const TapeRecorder r = record_tape(T88Tape()
                                           .file("HELLO", concat(hi, Bytes(5, 0)))
                                           .file("MEMO", memo)
                                           .file("BIG", big)
                                           .header("TWICE")
                                           .data(hi)
                                           .block_end()
                                           .data(memo)
                                           .block_end()
                                           .end()
                                           .build());
    ASSERT_EQ(r.programs.size(), 5u);
    struct Expected {
        const char* name;
        std::uint8_t attribute;
        Bytes data;
        std::uint64_t length;
        TapeEnding ending;
        bool again;
    };
    // The attribute follows the last data record, not the start of the gathered data: the second
    // TWICE begins with the tokenised program but is text because memo came last. Its data is both
    // pieces, 15+9=24 bytes, since a block end does not empty the buffer. For BIG the length
    // counts the byte that did not fit, while the data stops at 65536.
    const Expected expected[] = {
        {"HELLO", ATTR_TOKENISED, hi, 15, TapeEnding::Complete, false},
        {"MEMO", ATTR_TEXT, memo, 9, TapeEnding::Complete, false},
        // Its last data record holds one byte, 0x1A: a first word below 256.
        {"BIG", ATTR_TOKENISED, Bytes(big.begin(), big.begin() + 65536), 65537, TapeEnding::TooLong, false},
        {"TWICE", ATTR_TOKENISED, hi, 15, TapeEnding::Complete, false},
        {"TWICE", ATTR_TEXT, concat(hi, memo), 24, TapeEnding::Complete, true},
    };
    for (std::size_t i = 0; i < r.programs.size(); ++i) {
        const RecordedProgram& p = r.programs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.name, expected[i].name);
        EXPECT_EQ(Bytes(p.header.begin(), p.header.end()), tape_header(expected[i].name));
        EXPECT_EQ(p.attribute, expected[i].attribute);
        EXPECT_EQ(p.data, expected[i].data);
        EXPECT_EQ(p.length, expected[i].length);
        EXPECT_EQ(p.ending, expected[i].ending);
        EXPECT_EQ(p.again, expected[i].again);
        // Cleared at every header: the last sector's tail is zero, right behind the data.
        EXPECT_EQ(p.tail, Bytes((256 - p.data.size() % 256) % 256, 0));
        // The tail must also lie directly behind the data in memory, so that whole sectors can be
        // taken from one place. Without the clearing, the end of HELLO's 15 bytes would show up
        // behind MEMO's 9.
        EXPECT_TRUE(p.tail_behind_data);
    }
}

TEST(T88Reader, AReaderReadsASecondTapeAfresh)
{
    // One reader for two tapes: the second starts with nothing gathered and nothing open.
    TempDir dir;
    const auto first = FileStore::open_regular(dir.write("one.t88", T88Tape().header("OPEN").block_end().data(hi).build()).c_str());
    // This tape has no header. If the open file or its data survived from the first tape, these
    // block ends would complete OPEN a second time instead of telling nothing.
    const auto second = FileStore::open_regular(dir.write("two.t88", T88Tape().block_end().data(hi).block_end().end().build()).c_str());
    ASSERT_TRUE(first && second);
    const auto reader = std::make_unique<T88Reader>();
    TapeRecorder one, two;
    reader->read(*first, one);
    reader->read(*second, two);
    EXPECT_EQ(one.lines, (Lines{"header OPEN", "cut-short OPEN 15+241", "stopped end-of-file"}));
    EXPECT_EQ(two.lines, (Lines{"stopped end-record"}));
}
}  // namespace
