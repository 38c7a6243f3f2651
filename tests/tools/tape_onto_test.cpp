// morvane-tape --onto IMAGE TAPE, run as built: what it says morvane would do with each program
// on a real disk, and why, checked against what morvane then does on the same disk; the image is
// never written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// The build defines both paths, so these tests run the real executables and judge them by exit
// status, output and the files they leave.
const std::string TAPE = MORVANE_TAPE_PATH;
const std::string MORVANE = MORVANE_PATH;

BasicProgram program_of(int lines)
{
    BasicProgram program;
    // Line i is numbered i * 10, which fits 16 bits up to i = 6553; the longest program here, 2000
    // lines, ends at 20000. In memory form a line is 9 bytes: a 2-byte link, a 2-byte number,
    // these 4 bytes and a zero. So 2000 lines make 18000 bytes, which is where the 9 clusters of
    // 2048 bytes in the disk-full case come from.
    for (int i = 1; i <= lines; ++i) program.line(static_cast<std::uint16_t>(i * 10), {0x91, 0x22, 0x41, 0x22});
    return program;
}
Bytes program_bytes(int lines) { return program_of(lines).file_bytes(); }

// The lines after the heading, without the totals.
std::vector<std::string> program_lines(const std::string& out)
{
    std::vector<std::string> lines;
    // Expects every line of the output to end in a newline, the last one too, because the loop
    // advances to one past each newline it finds.
    std::size_t start = out.find('\n') + 1;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    // The final line holds the totals, which last_line() checks separately.
    if (!lines.empty()) lines.pop_back();
    return lines;
}

std::string last_line(const std::string& out)
{
    // Index of the closing newline; the search for the one before it starts a character earlier.
    // For "A\nBC\n", end is 4 and the earlier newline is at 1, so 2 characters are taken from
    // index 2. With a single line rfind gives npos, and the unsigned sums wrap round to start 0
    // and the full length.
    const std::size_t end = out.size() - 1;
    return out.substr(out.rfind('\n', end - 1) + 1, end - out.rfind('\n', end - 1) - 1);
}

}  // namespace

TEST(TapeOnto, SaysWhatMorvaneWouldDoOnTheDiskAndWhy)
{
    const Bytes two_files = T88Tape().version(1, 0).file("HELLO", program_bytes(3)).file("GAME", program_bytes(2000)).end().build();
    struct Case {
        const char* name;
        Bytes tape;
        BlankDisk disk;
        std::vector<std::string> reasons;  // the end of each program's line
        std::string totals;
    };
    const Case cases[] = {
        {"an empty disk", two_files, BlankDisk(Media::TwoD), {"stored as HELLO", "stored as GAME"},
         "2 programs: 2 stored"},
        {"names taken", two_files,
         BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, {1}).file(1, "HELLO 001", 0x80, 3, {1}).file(2, key("GAME"),
                                                                                                        0x80, 4, {1}),
         {"stored as HELLO.002: HELLO and its numbered forms up to HELLO.001 are taken",
          "stored as GAME.001: the name GAME is taken"},
         "2 programs: 2 stored"},
        {"room for the first alone", two_files, BlankDisk(Media::TwoD).take_clusters(0, 156),
         {"stored as HELLO", "not stored: disk full: needs 9 clusters, 2 free"}, "2 programs: 1 stored, 1 disk full"},
        {"a raw stream's name taken", CmtStream().program("HELLO", program_of(3)).build(),
         BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, {1}),
         {"not stored: name taken: a file HELLO is on the disk"}, "1 program: 0 stored, 1 name taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes before = c.disk.build();
        const std::string image = dir.write("disk.d88", before);
        // A T88 tape and a raw stream get the same file name here, so the name gives no hint of
        // the format.
        const std::string tape = dir.write("tape.img", c.tape);
        const RunResult r = run_program({TAPE, "--onto", image, tape});
        // A program that finds no room or whose name is taken still leaves the status at 0.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(image), before) << "nothing is written";
        const std::vector<std::string> lines = program_lines(r.out);
        // Fatal on a mismatch, since the loop below uses the index of a line to read c.reasons.
        ASSERT_EQ(lines.size(), c.reasons.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Compares only the end of the line. The std::min keeps the subtraction from going
            // below zero when the line is shorter than the expected reason.
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.reasons[i].size())), c.reasons[i]) << line;
        }
        EXPECT_EQ(last_line(r.out), c.totals);

        // morvane on the same disk does what was said: the names it reports stored.
        const RunResult run = run_program({MORVANE, tape, image});
        EXPECT_EQ(run.status, 0);
        const Bytes stored = read_bytes(image);
        DiskReader after(stored, Media::TwoD);
        for (const std::string& reason : c.reasons) {
            // Looks for the prefix at position 0 only; a "not stored" reason promises no file to
            // look for.
            if (reason.rfind("stored as ", 0) != 0) continue;
            // The name starts after the 10 characters of "stored as " and runs to the colon, if
            // there is one: in "stored as HELLO.002: ..." the colon is at 19, so 9 characters are
            // kept.
            const std::string shown = reason.substr(10, reason.find(':') == std::string::npos ? std::string::npos
                                                                                              : reason.find(':') - 10);
            const std::size_t dot = shown.find('.');
            // Rebuilds the directory's form of the name, 6 characters and then 3, padded with
            // spaces: HELLO.002 becomes "HELLO 002", and GAME becomes "GAME" with five spaces.
            std::string key9 = shown.substr(0, dot);
            key9.resize(6, ' ');
            key9 += dot == std::string::npos ? "   " : shown.substr(dot + 1);
            EXPECT_TRUE(after.file(key9)) << shown;
        }
    }
}

TEST(TapeOnto, ACutTapeAndARefusedDisk)
{
    TempDir dir;
    const std::string image = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // The header block is complete, but the tape stops after two data bytes with no end to the
    // file.
    const std::string cut = dir.write("cut.t88", T88Tape().version(1, 0).header("CUT").block_end().data({0x01, 0x02}).build());
    const RunResult r = run_program({TAPE, "--onto", image, cut});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not stored: cut short"), std::string::npos) << r.out;
    EXPECT_EQ(last_line(r.out), "1 program: 0 stored, 1 cut short");

    const Bytes protected_disk = BlankDisk(Media::TwoD).write_protect(0x10).build();
    const std::string refused = dir.write("protected.d88", protected_disk);
    const std::string tape = dir.write("tape.t88", T88Tape().version(1, 0).file("HELLO", program_bytes(1)).end().build());
    const RunResult no = run_program({TAPE, "--onto", refused, tape});
    EXPECT_EQ(no.status, 1);
    // A disk that is refused gives no partial report: standard output stays empty and the reason
    // goes to standard error.
    EXPECT_EQ(no.out, "");
    EXPECT_NE(no.err.find("write-protected"), std::string::npos) << no.err;
    EXPECT_EQ(read_bytes(refused), protected_disk);

    // The second disk of a file, and the JSON document.
    const std::string two = dir.write("two.d88", join_disks({BlankDisk(Media::TwoD).build(),
                                                             BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, {1}).build()}));
    // Only the second disk holds HELLO, so the name HELLO.001 shows that --disk 2 chose the
    // directory that was searched; the blank first disk would have given plain HELLO.
    const RunResult json = run_program({TAPE, "--json", "--disk", "2", "--onto", two, tape});
    EXPECT_EQ(json.status, 0) << json.err;
    for (const char* part : {"\"disk\": 2", "\"outcome\": \"stored\"", "\"disk_name\": \"HELLO.001\"", "\"numbered\": true",
                             "\"stored\": 1"})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    // --disk means nothing without --onto, so it counts as bad usage.
    EXPECT_EQ(run_program({TAPE, "--disk", "2", tape}).status, 2);
}
