// The machine-code scanner: which bytes make a file in the monitor's format, what it reports of
// each, and that how the stream is cut into feeds changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tape/monitor_scanner.h"
#include "tests/support/monitor_builder.h"

using namespace fixture;

namespace {

using Lines = std::vector<std::string>;

// Without a default case, a compiler that warns about unhandled enumerators can point out an
// ending added later. A value outside the enum gets "?".
const char* ending_text(MachineEnding e)
{
    switch (e) {
    case MachineEnding::Complete: return "complete";
    case MachineEnding::NoEndBlock: return "no-end-block";
    case MachineEnding::CutByHeader: return "cut-by-header";
    case MachineEnding::CutByEnd: return "cut-by-end";
    }
    return "?";
}

// Writes down what the scanner tells, adjacent stretches of other data joined.
class Recorder final : public MonitorListener {
public:
    // A stretch must hold at least one byte and must not reach back into what was already told.
    // Feeds may split the same bytes differently, so a stretch starting where the last one ended
    // replaces its line: 0-5 followed by 5-10 leaves the single line "other 0-10". That makes the
    // lines comparable across feed sizes.
    void other(std::uint64_t from, std::uint64_t to) override
    {
        EXPECT_LT(from, to);
        EXPECT_GE(from, told_);
        if (!lines.empty() && from == last_other_end_ && lines.back().rfind("other", 0) == 0) {
            lines.pop_back();
            from = last_other_from_;
        }
        lines.push_back("other " + std::to_string(from) + "-" + std::to_string(to));
        last_other_from_ = from;
        last_other_end_ = to;
        told_ = to;
    }
    void file_start(std::uint64_t at, std::uint16_t load) override
    {
        // The longest text is "start ", 20 digits, a space and 4 hex digits: 31 characters and the
        // terminator, which fit in 40.
        char buf[40];
        std::snprintf(buf, sizeof buf, "start %llu %04X", static_cast<unsigned long long>(at), load);
        lines.push_back(buf);
    }
    // Pieces are joined without a trace of their borders, because those may differ with the feeds;
    // only the sequence of bytes is compared.
    void file_bytes(std::span<const std::uint8_t> b) override { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void file_end(const MachineCodeFile& f) override
    {
        std::string line = std::string("end ") + ending_text(f.ending) + " " + std::to_string(f.start) + "-" +
                           std::to_string(f.end) + " size " + std::to_string(f.size) + " blocks " +
                           std::to_string(f.blocks);
        // The number appears only when a block failed, so the line of a file with good checksums
        // has no "bad" part.
        if (f.first_bad_block) line += " bad " + std::to_string(*f.first_bad_block);
        lines.push_back(line);
        // Other bytes may be told again only from the end of the file onwards.
        told_ = f.end;
    }
    Lines lines;
    Bytes bytes;

private:
    std::uint64_t told_ = 0;
    std::uint64_t last_other_from_ = 0;
    std::uint64_t last_other_end_ = 0;
};

// Scans the stream in feeds of `step` bytes (0: all at once), then breaks it off.
Recorder scan(const Bytes& stream, std::size_t step, StreamBreak end = StreamBreak::EndOfTape)
{
    // Declared before the scanner that reports to it, so it is destroyed after it.
    Recorder r;
    MonitorScanner scanner(r);
    // One more than the size lets the first feed take the whole stream and keeps the step above 0
    // for an empty one.
    if (step == 0) step = stream.size() + 1;
    for (std::size_t at = 0; at < stream.size(); at += step)
        scanner.feed({stream.data() + at, std::min(step, stream.size() - at)});
    // The break forces a decision on bytes still held back, such as a header waiting for its first
    // block. After it nothing may stay unresolved, so both counters must equal the stream's
    // length.
    scanner.interrupt(end);
    EXPECT_EQ(scanner.resolved(), stream.size());
    EXPECT_EQ(scanner.position(), stream.size());
    return r;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Nine bytes do not divide by 4, so per_block(4) gives a short last block. None of them is 0x3A,
// the byte that opens headers and blocks, so the data offers no false start.
const Bytes CODE = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};

struct ScanCase {
    const char* what;
    Bytes stream;
    // Expected lines of the Recorder, and below them the data bytes of all files in the stream
    // joined, without marks, counts or checksums.
    Lines lines;
    Bytes loaded;
};

}  // namespace

TEST(MonitorScanner, FindsFilesAndTellsEveryOtherByte)
{
    const Bytes file = MonitorFile(0xC000, CODE).per_block(4).build();  // header 4, blocks of 4, 4 and 1 bytes (7, 7, 4), end 3: 25 bytes
    const Bytes lead(10, 0x00);
    // Ranges are half-open stream offsets. Blocks are numbered from 1 and the end block takes the
    // next number, so "bad 4" with "blocks 3" means the end block failed. A file that breaks off
    // inside a block still counts that block and its bytes: 14 bytes are the header (4), a whole
    // block (7), then mark, count and one data byte, hence size 5 and blocks 2. When a header
    // fails, the search resumes inside it: in 3A 00 00 3A the fourth byte is read as a checksum
    // first and then as the start of the real file.
    const ScanCase cases[] = {
        {"a file between other bytes", cat({lead, file, lead}),
         {"other 0-10", "start 10 C000", "end complete 10-35 size 9 blocks 3", "other 35-45"},
         CODE},
        {"a file alone", file, {"start 0 C000", "end complete 0-25 size 9 blocks 3"}, CODE},
        {"two files back to back", cat({file, MonitorFile(0x9000, {1, 2}).build()}),
         {"start 0 C000", "end complete 0-25 size 9 blocks 3", "start 25 9000", "end complete 25-37 size 2 blocks 1"},
         cat({CODE, {1, 2}})},
        {"an empty file", MonitorFile(0x1234, {}).build(), {"start 0 1234", "end complete 0-7 size 0 blocks 0"}, {}},
        {"the second block's checksum fails", MonitorFile(0xC000, CODE).per_block(4).bad_checksum(2).build(),
         {"start 0 C000", "end complete 0-25 size 9 blocks 3 bad 2"},
         CODE},
        {"the end block's checksum fails", MonitorFile(0xC000, CODE).per_block(4).bad_checksum(4).build(),
         {"start 0 C000", "end complete 0-25 size 9 blocks 3 bad 4"},
         CODE},
        {"the first block fails but the next follows it",
         MonitorFile(0xC000, CODE).per_block(4).bad_checksum(1).build(),
         {"start 0 C000", "end complete 0-25 size 9 blocks 3 bad 1"},
         CODE},
        {"the only block fails and nothing follows: no file",
         cat({MonitorFile(0xC000, CODE).bad_checksum(1).without_end_block().build(), lead}), {"other 0-26"}, {}},
        {"the header's checksum fails: no file", MonitorFile(0xC000, CODE).bad_checksum(0).build(), {"other 0-19"}, {}},
        {"no end block: the file ends where the blocks stop",
         cat({MonitorFile(0xC000, CODE).per_block(4).without_end_block().build(), lead}),
         {"start 0 C000", "end no-end-block 0-22 size 9 blocks 3", "other 22-32"},
         CODE},
        {"cut off inside a block", Bytes(file.begin(), file.begin() + 14),
         {"start 0 C000", "end cut-by-end 0-14 size 5 blocks 2"},
         Bytes(CODE.begin(), CODE.begin() + 5)},
        {"a header whose next block never comes", Bytes(file.begin(), file.begin() + 8), {"other 0-8"}, {}},
        {"a colon in text is no header", {'1', '0', ' ', 'A', '=', '1', ':', 'B', '=', '2'}, {"other 0-10"}, {}},
        {"a file right behind a mark that is none", cat({{0x3A, 0x01}, file}),
         {"other 0-2", "start 2 C000", "end complete 2-27 size 9 blocks 3"},
         CODE},
        {"a file inside a header that failed", cat({{0x3A, 0x00, 0x00}, file}),
         {"other 0-3", "start 3 C000", "end complete 3-28 size 9 blocks 3"},
         CODE},
    };
    for (const ScanCase& c : cases) {
        // Steps of 1 and 2 split headers and blocks at many places; 64 is longer than each stream
        // here and so acts as a single feed, like 0.
        for (std::size_t step : {0, 1, 2, 5, 7, 64}) {
            SCOPED_TRACE(std::string(c.what) + ", feeds of " + std::to_string(step));
            const Recorder r = scan(c.stream, step);
            EXPECT_EQ(r.lines, c.lines);
            EXPECT_EQ(r.bytes, c.loaded);
        }
    }
}

TEST(MonitorScanner, AHeaderBlockCutsAnOpenFileShort)
{
    const Bytes file = MonitorFile(0xC000, CODE).per_block(4).without_end_block().build();
    const Recorder r = scan(Bytes(file.begin(), file.end()), 0, StreamBreak::Header);
    // Its blocks all came; the next byte would have told whether more follow.
    EXPECT_EQ(r.lines, (Lines{"start 0 C000", "end cut-by-header 0-22 size 9 blocks 3"}));
}

TEST(MonitorScanner, ALongRandomStreamHoldsNoFile)
{
    Bytes noise(1 << 20);
    // A fixed seed gives the same noise on each run. It must not be 0, because the xorshift steps
    // below would then yield nothing but zeros.
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (auto& b : noise) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x);
    }
    // The 1048576 bytes go in as 16 feeds, and the Recorder joins whatever stretches they produce
    // into one line.
    const Recorder r = scan(noise, 65536);
    EXPECT_EQ(r.lines, (Lines{"other 0-" + std::to_string(noise.size())}));
}

TEST(MonitorScanner, JudgesAHeaderOnTheFewestBytesThatTell)
{
    struct JudgeCase {
        Bytes bytes;
        HeaderVerdict verdict;
    };
    // The bytes after the mark must add up to 0 modulo 256: C0+00+40 is 0x100, while 41 in place
    // of 40 leaves 1. An end block directly behind the header is judged by its sum alone. A data
    // block with a good sum (01+05+FA) settles it at once; with a bad one (01+05+FB) the verdict
    // waits for the next byte, and only another mark makes it a file.
    const JudgeCase cases[] = {
        {{0x3A, 0xC0, 0x00}, HeaderVerdict::Undecided},
        {{0x3A, 0xC0, 0x00, 0x41}, HeaderVerdict::NoFile},          // the header's sum is not 0
        {{0x3A, 0xC0, 0x00, 0x40}, HeaderVerdict::Undecided},
        {{0x3A, 0xC0, 0x00, 0x40, 0x00}, HeaderVerdict::NoFile},    // no block behind it
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x00, 0x00}, HeaderVerdict::File},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x00, 0x01}, HeaderVerdict::NoFile},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x01, 0x05}, HeaderVerdict::Undecided},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x01, 0x05, 0xFA}, HeaderVerdict::File},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x01, 0x05, 0xFB}, HeaderVerdict::Undecided},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x01, 0x05, 0xFB, 0x3A}, HeaderVerdict::File},
        {{0x3A, 0xC0, 0x00, 0x40, 0x3A, 0x01, 0x05, 0xFB, 0x00}, HeaderVerdict::NoFile},
    };
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(judge_header(c.bytes.data(), c.bytes.size()), c.verdict);
    }
}
