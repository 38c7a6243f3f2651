// What morvane-get and morvane-tape --extract leave on the host when writing fails part way (a
// file size limit stands in for a full file system: a write is cut short there and the next one
// fails), and the outputs they must not write: standard output opened on the image, a FIFO that
// no process reads.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

const std::string GET = MORVANE_GET_PATH;
const std::string TAPE = MORVANE_TAPE_PATH;

// The names in a folder, hidden ones too.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

Bytes pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

// BIG: 5,120 bytes (20 whole sectors) in clusters 2 and 3 of a 2D disk.
const Bytes BIG = pattern(5120, 3);
BlankDisk disk_with_big() { return std::move(BlankDisk(Media::TwoD).file(0, "BIG      ", 0x01, 2, BIG)); }

// A file size limit below the file: the output is cut inside it.
constexpr std::uint64_t FULL_AT = 3000;

TEST(OutputSafety, GetLeavesTheOutputWholeOrAsItWas)
{
    struct Case {
        const char* what;
        bool exists;  // OUTPUT is there before (a file, or a link to a file)
        bool link;
    };
    const Case cases[] = {
        {"a new file", false, false},
        {"a file --force replaces", true, false},
        {"a link to a file --force replaces", true, true},
    };
    for (const Case& c : cases) {
        for (const bool full : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (full ? ", the file system full" : ""));
            TempDir dir;
            const std::string image = dir.write("disk.d88", disk_with_big().build());
            const Bytes old = {'o', 'l', 'd'};
            const std::string target = dir.write("target.bin", old);
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            std::string output = dir.file("new.bin");
            if (c.exists) output = target;
            if (c.link) {
                output = dir.file("link.bin");
                ASSERT_EQ(::symlink("target.bin", output.c_str()), 0);
            }
            const std::set<std::string> before = names_in(dir.path());
            RunSetup setup;
            setup.file_size_limit = full ? FULL_AT : 0;
            std::vector<std::string> argv = {GET, image, "BIG", output};
            if (c.exists) argv.insert(argv.begin() + 1, "--force");
            const RunResult r = run_program_with(argv, setup);

            std::set<std::string> after = names_in(dir.path());
            if (full) {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
                EXPECT_EQ(after, before) << "no part of the output and no temporary is left";
                EXPECT_EQ(read_bytes(target), old);
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                after.erase("new.bin");
                EXPECT_EQ(after, before);
                EXPECT_EQ(read_bytes(c.exists ? target : output), BIG);
                if (c.exists) {
                    struct stat st {};
                    ASSERT_EQ(::stat(target.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its permissions";
                }
            }
            if (c.link) {
                struct stat st {};
                ASSERT_EQ(::lstat(output.c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
            }
        }
    }
}

// Standard output opened on the image itself (1<>IMAGE) would write the file over the D88 header.
TEST(OutputSafety, GetRefusesAStandardOutputThatIsTheImage)
{
    TempDir dir;
    const Bytes disk = disk_with_big().build();
    const std::string image = dir.write("disk.d88", disk);
    const std::string alias = dir.file("alias.d88");
    ASSERT_EQ(::link(image.c_str(), alias.c_str()), 0);
    for (const std::string& opened : {image, alias}) {
        RunSetup setup;
        setup.stdout_file = opened;
        const RunResult r = run_program_with({GET, image, "BIG"}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("standard output is the disk image"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(image), disk);
    }
}

// A FIFO no process reads would block the open for ever; one that a process reads is written.
TEST(OutputSafety, GetIntoAFifo)
{
    TempDir dir;
    const std::string image = dir.write("disk.d88", disk_with_big().build());
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunSetup setup;
    setup.watchdog_seconds = 120;  // a run that waits for a reader fails instead of hanging the suite
    const RunResult alone = run_program_with({GET, "--force", image, "BIG", fifo}, setup);
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("no process reads from it"), std::string::npos) << alone.err;

    // A reader, open before the run; the file fits in the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const RunResult read = run_program_with({GET, "--force", image, "BIG", fifo}, setup);
    EXPECT_EQ(read.status, 0) << read.err;
    Bytes got(BIG.size() + 1);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GE(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, BIG);
}

// A full file system while the tape's files are written: no file is left in part, and a run once
// there is room again gives each file its own name, as though the first had not been.
TEST(OutputSafety, ExtractLeavesNoPartOfAFile)
{
    TempDir dir;
    // Both are saved as text, by the attribute morvane gives them: NAME.asc.
    const Bytes small = {'1', '0', ' ', 'E', 'N', 'D', '\r', '\n', 0x1A};
    const Bytes large = pattern(11605, 9);
    const std::string tape = dir.write("tape.t88", T88Tape().file("SMALL", small).file("LARGE", large).end().build());
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);

    RunSetup setup;
    setup.file_size_limit = 8192;
    const RunResult full = run_program_with({TAPE, "--extract", out, tape}, setup);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find(out + "/LARGE.asc: write failed"), std::string::npos) << full.err;
    EXPECT_EQ(names_in(out), (std::set<std::string>{"SMALL.asc"}));
    EXPECT_EQ(read_bytes(out + "/SMALL.asc"), small);

    std::filesystem::remove(out + "/SMALL.asc");
    const RunResult room = run_program_with({TAPE, "--extract", out, tape}, {});
    EXPECT_EQ(room.status, 0) << room.err;
    EXPECT_EQ(names_in(out), (std::set<std::string>{"SMALL.asc", "LARGE.asc"}));
    EXPECT_EQ(read_bytes(out + "/LARGE.asc"), large);
}

}  // namespace
