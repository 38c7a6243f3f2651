// morvane --disk N TAPE IMAGE, run as built: the Nth disk of a D88 file that holds several takes
// the programs and every other byte of the file stays as it was; a bad number is the usage line;
// without the option every argument means what it always meant.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

using namespace e2e;

namespace {

Bytes hello_tape()
{
    BasicProgram program;
    program.line(10, {0x91, 0x22, 0x41, 0x22});
    return T88Tape().version(1, 0).file("HELLO", program.file_bytes()).end().build();
}

}  // namespace

TEST(DiskOption, TheChosenDiskOfSeveralTakesThePrograms)
{
    const Bytes first = BlankDisk(Media::TwoD).build();
    const Bytes second = BlankDisk(Media::TwoHD).build();
    for (const std::vector<std::string>& option : {std::vector<std::string>{"--disk", "2"}, {"--disk=2"}}) {
        SCOPED_TRACE(option[0]);
        TempDir dir;
        const std::string tape = dir.write("tape.t88", hello_tape());
        const std::string image = dir.write("two.d88", join_disks({first, second}));
        std::vector<std::string> argv = {MORVANE_PATH};
        argv.insert(argv.end(), option.begin(), option.end());
        argv.insert(argv.end(), {tape, image});
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(shift_jis("書き込み完了 : HELLO \n")), std::string::npos) << r.out;
        const Bytes after = read_bytes(image);
        ASSERT_EQ(after.size(), first.size() + second.size());
        EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
        const Bytes second_after(after.begin() + static_cast<std::ptrdiff_t>(first.size()), after.end());
        EXPECT_TRUE(DiskReader(second_after, Media::TwoHD).file(key("HELLO")));
    }
}

TEST(DiskOption, ABadNumberOrAMissingOperandIsTheUsageLine)
{
    TempDir dir;
    const std::string tape = dir.write("tape.t88", hello_tape());
    const Bytes disk = BlankDisk(Media::TwoD).build();
    const std::string image = dir.write("disk.d88", disk);
    const std::string usage = shift_jis(banner() + "usage : " + MORVANE_PATH + " <tapeimage.t88> <diskimage.d88>\n"
                                        "        拡張子は省略不可\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--disk", "0", tape, image}, {"--disk", "x", tape, image}, {"--disk=", tape, image},
        {"--disk", "2", tape},        {"--disk"},                    {"--disk=-1", tape, image},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> argv = {MORVANE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(read_bytes(image), disk);
    // A disk the file does not hold cannot be opened.
    const RunResult absent = run_program({MORVANE_PATH, "--disk", "2", tape, image});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, shift_jis(banner() + image + " のオープンに失敗しました\n"));
    EXPECT_EQ(read_bytes(image), disk);
}
