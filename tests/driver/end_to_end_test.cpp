// The run as a whole: arguments, opening the two files, the kind of tape, the closing line and
// the exit status, through the built executable.

#include <csignal>

#include "tests/support/end_to_end.h"

namespace e2e {
namespace {

Bytes blank_2hd() { return BlankDisk(Media::TwoHD).build(); }

// The tape is a good one, 10 PRINT"HI" under the name HELLO, so a refusal in the tests below
// cannot be blamed on its contents.
Bytes one_file_t88()
{
    return T88Tape().file("HELLO", concat({BasicProgram().line(10, {0x91, '"', 'H', 'I', '"'}).file_bytes()})).end().build();
}

TEST(Run, TooFewArgumentsShowTheUsageAndTouchNothing)
{
    TempDir dir;
    const Bytes disk = blank_2hd();
    const std::string disk_path = dir.write("disk.d88", disk);
    // The first element is the program's own path, so these are runs with no argument and with
    // one. The second names a real image, which makes the check that it stays unchanged mean
    // something.
    const std::vector<std::vector<std::string>> argvs = {{MORVANE_PATH}, {MORVANE_PATH, disk_path}};
    for (const auto& argv : argvs) {
        SCOPED_TRACE(argv.size());
        const RunResult r = run_program(argv);
        // An exit status keeps only eight bits, so a return value of -1 would be seen here as 255.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, shift_jis(banner() + "usage : " + MORVANE_PATH + " <tapeimage.t88> <diskimage.d88>\n" +
                                   "        拡張子は省略不可\n"));
        EXPECT_EQ(read_bytes(disk_path), disk);
    }
}

TEST(Run, FilesThatCannotBeOpenedEndTheRunWithStatus1)
{
    TempDir dir;
    const Bytes disk = blank_2hd();
    const std::string disk_path = dir.write("disk.d88", disk);
    const std::string tape_path = dir.write("tape.t88", one_file_t88());
    const std::string missing = dir.file("missing.d88");
    // A folder exists, and POSIX lets one be opened for reading only. The "tape is a folder" row
    // therefore needs more from the tool than an open call that succeeds.
    const std::string folder = dir.path();
    struct Case {
        const char* what;
        std::string tape, disk, named;
    };
    // The last field is the path the message must name. When both are missing, a tape opened first
    // would put missing.t88 into the message instead of missing.d88.
    const Case cases[] = {
        {"disk image missing", tape_path, missing, missing},
        {"both missing: the disk image is named, it is opened first", dir.file("missing.t88"), missing, missing},
        {"disk image is a folder", tape_path, folder, folder},
        {"tape missing", dir.file("missing.t88"), disk_path, dir.file("missing.t88")},
        {"tape is a folder", folder, disk_path, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run_program({MORVANE_PATH, c.tape, c.disk});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, shift_jis(banner() + c.named + " のオープンに失敗しました\n"));
        // This matters most in the two tape rows, where the good disk image has already been
        // opened when the run gives up.
        EXPECT_EQ(read_bytes(disk_path), disk);
    }
}

TEST(Run, ATapeThatCannotBeSoughtInIsRefused)
{
    // Standard input from a pipe: the tape's records could not be found by their offsets.
    // morvane may be gone before the tape is written into the pipe; that must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const Bytes disk = blank_2hd();
    const std::string disk_path = dir.write("disk.d88", disk);
    // One tape of each kind, so the refusal is shown not to depend on the signature.
    for (const Bytes& tape : {one_file_t88(), CmtStream().program("HELLO", BasicProgram().line(10, {0x91})).build()}) {
        const RunResult r = run_program({MORVANE_PATH, "/dev/stdin", disk_path}, std::string(tape.begin(), tape.end()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, shift_jis(banner() + "/dev/stdin のオープンに失敗しました\n"));
        EXPECT_EQ(read_bytes(disk_path), disk);
    }
}

TEST(Run, ADiskWithoutABasicLayoutIsRefusedBeforeTheTapeIsOpened)
{
    struct Case {
        std::uint8_t media_type;
        const char* shown;
    };
    // The number is shown with two hexadecimal digits: 0x0A must keep its leading zero and not
    // shrink to 0xA.
    const Case cases[] = {{0x10, "0x10"}, {0x30, "0x30"}, {0x40, "0x40"}, {0xFF, "0xFF"}, {0x0A, "0x0A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Both turns expect the same message. If the tape were opened before the media type is
        // judged, the turn without a tape would name none.t88 instead.
        for (bool tape_exists : {true, false}) {
            TempDir dir;
            const Bytes disk = BlankDisk(Media::TwoHD).media_type(c.media_type).build();
            const std::string disk_path = dir.write("disk.d88", disk);
            const std::string tape_path = tape_exists ? dir.write("tape.t88", one_file_t88()) : dir.file("none.t88");
            const RunResult r = run_program({MORVANE_PATH, tape_path, disk_path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, shift_jis(banner() + disk_path + " は対応していないメディアタイプ (" + c.shown +
                                       ") のディスクイメージです\n"));
            EXPECT_EQ(read_bytes(disk_path), disk);
        }
    }
}

TEST(Run, TheFirst24BytesDecideTheKindOfTape)
{
    const std::string chars = "PC-8801 Tape Image(T88)";
    struct Case {
        const char* what;
        Bytes start;
        bool t88;
    };
    Bytes zero_inside = text(chars + '\0');
    // Index 5 is the '0' of 8801. The length and the closing zero stay right, so this one byte
    // alone keeps the tape from being a T88.
    zero_inside[5] = 0x00;
    Bytes other_letter = text(chars + '\0');
    other_letter[0] = 'p';
    const Case cases[] = {
        {"empty", {}, false},
        {"shorter than the signature", text("PC-8801"), false},
        {"the 23 characters alone", text(chars), false},
        {"the 23 characters and a byte other than zero", text(chars + 'X'), false},
        {"a zero byte among the characters", zero_inside, false},
        {"another letter", other_letter, false},
        {"the signature", text(chars + '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No records follow the chosen start, so the reader has nothing to report, and the two
        // kinds differ only in the text that t88_run and cmt_run put around it. Even an empty tape
        // ends with status 0.
        const Outcome o = run_morvane(T88Tape().signature(c.start).build(), blank_2hd());
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.run.out, c.t88 ? t88_run(o, "") : cmt_run(o, ""));
        EXPECT_EQ(o.disk_after, o.disk_before);
    }
}

TEST(Run, ARawStreamIsReadFromItsFirstByte)
{
    // The 24th byte spoils the signature and starts a header: the stream is read from offset 0.
    const BasicProgram program = BasicProgram().line(10, {0x91, '"', 'A', '"'});
    // The 23 characters fill offsets 0 to 22, so the header's first byte lies at offset 23. If the
    // 24 bytes read for the signature test were not read again, the header would lose that byte
    // and EARLY would not be found.
    const Bytes tape = concat({text("PC-8801 Tape Image(T88)"), tape_header("EARLY"), program.tape_bytes()});
    const Outcome o = run_morvane(tape, blank_2hd());
    EXPECT_EQ(o.run.status, 0);
    // The found line pads the name to six columns, but the written line of a raw stream shows it
    // bare. A T88 tape pads it there too, as in "HELLO ".
    EXPECT_EQ(o.run.out, cmt_run(o, "CMT : EARLY  を発見しました → 書き込み完了 : EARLY\n"));
    expect_file(o.disk_after, Media::TwoHD, key("EARLY"), ATTR_TOKENISED, program.file_bytes());
}

TEST(Run, ArgumentsAfterTheDiskImageAreIgnored)
{
    const Outcome plain = run_morvane(one_file_t88(), blank_2hd());
    // One of the extra arguments looks like an option and must be passed over like the other.
    const Outcome extra = run_morvane(one_file_t88(), blank_2hd(), {"third", "--fourth"});
    EXPECT_EQ(extra.run.status, 0);
    EXPECT_EQ(extra.run.out, t88_run(extra, "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n"));
    // Same tape and same blank disk, so the two images must agree byte for byte.
    EXPECT_EQ(extra.disk_after, plain.disk_after);
    expect_sound_disk(extra, Media::TwoHD);
}

TEST(Run, FailuresInsideTheReaderStillEndWithStatus0)
{
    // Every program fails to store on a disk without a free cluster; the run itself succeeded.
    const Bytes full = BlankDisk(Media::TwoD).fill_fat(0xFE).build();
    const Outcome o = run_morvane(one_file_t88(), full);
    // The status says only that the run reached its end. A failed store shows in the console line
    // alone, so a caller that needs to know must read the output.
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, t88_run(o, "T88 : HELLO  を発見しました → 書き込み失敗 : HELLO \n"));
    EXPECT_EQ(o.disk_after, o.disk_before);
}

}  // namespace
}  // namespace e2e
