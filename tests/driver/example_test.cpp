// The bundled example tapes: made by make_sample from the builders, what morvane makes of them on
// a blank disk, and what morvane-list then shows of each program.

#include "tests/support/end_to_end.h"

namespace e2e {
namespace {

// Held as a std::string so that a file name can be appended with +, which two character pointers
// do not allow.
const std::string EXAMPLES = EXAMPLES_DIR;

struct Program {
    // With a dot before the extension: HELLO.001 here is the entry whose key on the disk is "HELLO
    // 001".
    const char* name;  // as morvane-list takes it
    const char* listing;
};

// Every name's listing from the disk, as morvane-list prints it.
void expect_listings(const Outcome& o, std::initializer_list<Program> programs)
{
    TempDir dir;
    // morvane-list takes a path, so the image held in memory is first written out to a folder of
    // its own.
    const std::string disk = dir.write("disk.d88", o.disk_after);
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const RunResult r = run_program({MORVANE_LIST_PATH, disk, p.name});
        // The checks here do not stop the loop, so one bad listing does not hide the others; the
        // tool's error text is added to the failure.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, p.listing);
    }
}

TEST(Examples, TheCommittedTapesAreWhatMakeSampleWrites)
{
    TempDir dir;
    const RunResult r = run_program({MAKE_SAMPLE_PATH, dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"/sample.t88", "/sample.cmt"}) {
        SCOPED_TRACE(name);
        const Bytes made = read_bytes(dir.path() + name);
        // Two empty results would compare equal, and the test would pass without having compared a
        // tape.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(read_bytes(EXAMPLES + name), made);
    }
}

TEST(Examples, TheSampleT88StoresFourProgramsOnABlankDisk)
{
    const Outcome o = run_morvane(read_bytes(EXAMPLES + "/sample.t88"), BlankDisk(Media::TwoHD).build());
    EXPECT_EQ(o.run.status, 0);
    // The second HELLO finds its name taken and gets the number 001. The console shows it as
    // "HELLO .001", the name padded to six columns before the dot, while the directory key is
    // "HELLO 001".
    EXPECT_EQ(o.run.out, t88_run(o, "T88ファイルのバージョンはV1.0です\n"
                                    "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n"
                                    "T88 : MEMO   を発見しました → 書き込み完了 : MEMO  \n"
                                    "T88 : HELLO  を発見しました → 書き込み完了 : HELLO .001\n"
                                    "T88 : COUNT  を発見しました → 書き込み完了 : COUNT \n"));
    EXPECT_EQ(keys(o.disk_after, Media::TwoHD),
              (std::vector<std::string>{key("HELLO"), key("MEMO"), "HELLO 001", key("COUNT")}));
    DiskReader reader(o.disk_after, Media::TwoHD);
    EXPECT_EQ(reader.file(key("HELLO"))->attribute, ATTR_TOKENISED);
    EXPECT_EQ(reader.file(key("MEMO"))->attribute, ATTR_TEXT);
    EXPECT_EQ(reader.file("HELLO 001")->attribute, ATTR_TOKENISED);
    EXPECT_EQ(reader.file(key("COUNT"))->attribute, ATTR_TOKENISED);
    const Bytes memo = reader.contents(*reader.file(key("MEMO")));
    // The text is 67 bytes long: lines of 28, 17 and 21 bytes with their line ends, then the end
    // mark 0x1A.
    const std::string memo_text = "10 REM SAVED AS ASCII TEXT\r\n20 A$=\"MORVANE\"\r\n30 PRINT A$;LEN(A$)\r\n\x1A";
    // Only those 67 bytes are compared. Files take up whole sectors of 256 bytes, so more can
    // follow the end mark.
    EXPECT_EQ(std::string(memo.begin(), memo.begin() + static_cast<std::ptrdiff_t>(memo_text.size())), memo_text);
    expect_sound_disk(o, Media::TwoHD);
    // MEMO is listed with bare line feeds and without its end mark, although the disk holds "\r\n"
    // and 0x1A. The other three are tokenised, so their text has to be rebuilt from tokens, down
    // to the constant 1.5 in COUNT.
    expect_listings(o, {
                           {"HELLO", "10 REM GREETING\n20 PRINT \"HELLO, WORLD\"\n30 END\n"},
                           {"MEMO", "10 REM SAVED AS ASCII TEXT\n20 A$=\"MORVANE\"\n30 PRINT A$;LEN(A$)\n"},
                           {"HELLO.001", "10 FOR I=1 TO 3\n20 PRINT \"AGAIN\";I\n30 NEXT I\n"},
                           {"COUNT", "10 N=0\n20 N=N+1:PRINT N\n30 IF N<10 THEN 20\n40 PRINT \"DONE\";N*1.5\n"},
                       });
}

TEST(Examples, TheSampleCmtStoresTwoProgramsOnABlankDisk)
{
    const Outcome o = run_morvane(read_bytes(EXAMPLES + "/sample.cmt"), BlankDisk(Media::TwoHD).build());
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, cmt_run(o, "CMT : GREET  を発見しました → 書き込み完了 : GREET\n"
                                    "CMT : SUM    を発見しました → 書き込み完了 : SUM\n"));
    EXPECT_EQ(keys(o.disk_after, Media::TwoHD), (std::vector<std::string>{key("GREET"), key("SUM")}));
    expect_sound_disk(o, Media::TwoHD);
    // The constants must come back in the notation they were written in: &HFF may not turn into
    // 255. The 5050 in SUM is 100*101/2, the true sum of its loop.
    expect_listings(o, {
                           {"GREET", "10 INPUT \"NAME\";N$\n20 PRINT \"HI THERE, \";N$\n"},
                           {"SUM", "10 S=0\n20 FOR I=1 TO 100:S=S+I:NEXT I\n"
                                   "30 IF S=5050 THEN PRINT \"SUM\";S ELSE PRINT \"WRONG\"\n40 PRINT &HFF;1000\n"},
                       });
}

}  // namespace
}  // namespace e2e
