// The conversion run called in-process, as the fuzzing and fault-injection harnesses call it.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "disk/disk.h"
#include "driver/conversion.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/shift_jis.h"
#include "tests/support/temp_file.h"

namespace {

using namespace fixture;

struct Captured {
    int status;
    std::string out;
    std::string err;
};

// Returns all that was written to the file and closes it, so the handle is of no use afterwards.
// The rewind is needed because the run left the position at the end.
std::string drain(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Runs the conversion with standard output and error sent to files of their own.
Captured run_captured(std::vector<std::string> args)
{
    // The pointers lead into the strings of args, which is taken by value so that the run gets
    // writable text of its own. The closing null is not counted in the size passed on, as with the
    // arguments of main.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Text still buffered from before would otherwise be written after the switch and end up in
    // the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // These duplicates keep the real output and error reachable while descriptors 1 and 2 point to
    // the files.
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    ::dup2(::fileno(out), 1);
    ::dup2(::fileno(err), 2);
    const int status = run_conversion(static_cast<int>(args.size()), argv.data());
    // The flush must come before the descriptors are switched back, or the run's buffered text
    // would go to the real output and be missing from the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    return {status, drain(out), drain(err)};
}

const std::string BANNER = "Morvane version 0.01\n"
                           "T88/CMTテープイメージのBASICプログラムをD88ディスクイメージへ書き込みます\n\n";

TEST(Conversion, NoArgumentVectorAtAllShowsTheUsageUnderTheToolsName)
{
    // The argument count is 0 and the first pointer is null, so there is no program name to print
    // and the usage line has to supply one.
    const Captured c = run_captured({});
    EXPECT_EQ(c.status, 255);
    EXPECT_EQ(c.out, shift_jis(BANNER + "usage : morvane <tapeimage.t88> <diskimage.d88>\n        拡張子は省略不可\n"));
    EXPECT_EQ(c.err, "");
}

TEST(Conversion, EachRunStartsFromAnEmptyStagingBuffer)
{
    // A long program in one run, a short one in the next: the short one's last sector holds
    // zeros behind it, as it would in a process of its own.
    BasicProgram long_one;
    // Three lines of 125 bytes and five closing bytes make 380, more than a sector, so leftovers
    // would show all through the sector of the short program.
    for (int n = 1; n <= 3; ++n) long_one.line(static_cast<std::uint16_t>(n * 10), Bytes(120, 'L'));
    const BasicProgram short_one = BasicProgram().line(10, {0x91, '"', 'S', '"'});

    TempDir dir;
    const std::string disk1 = dir.write("one.d88", BlankDisk(Media::TwoD).build());
    const std::string disk2 = dir.write("two.d88", BlankDisk(Media::TwoD).build());
    const std::string tape1 = dir.write("one.cmt", CmtStream().program("LONG", long_one).build());
    const std::string tape2 = dir.write("two.cmt", CmtStream().program("SHORT", short_one).build());

    // Both runs share this process and differ in tape and disk, so only state kept in memory could
    // pass from one to the other.
    const Captured first = run_captured({"morvane", tape1, disk1});
    const Captured second = run_captured({"morvane", tape2, disk2});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, shift_jis(BANNER + tape2 + " をCMTファイルとしてオープンします\n"
                                    "CMT : SHORT  を発見しました → 書き込み完了 : SHORT\n完了しました\n"));
    EXPECT_EQ(second.err, "");

    const Bytes image = read_bytes(disk2);
    DiskReader reader(image, Media::TwoD);
    const auto entry = reader.file(key("SHORT"));
    ASSERT_TRUE(entry.has_value());
    const Bytes contents = reader.contents(*entry);
    const Bytes expected = short_one.file_bytes();
    ASSERT_EQ(contents.size(), 256u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), contents.begin()));
    // The short program takes 14 bytes, and the other 242 must be zero; an L here would come from
    // the first run.
    EXPECT_EQ(Bytes(contents.begin() + static_cast<std::ptrdiff_t>(expected.size()), contents.end()),
              Bytes(256 - expected.size(), 0x00));
}

}  // namespace
