// What every companion tool shares through its command line: -h and --help, -V and --version,
// usage errors with status 2, and status 1 (not death by SIGPIPE) when standard output is a
// pipe whose reader has gone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

struct Companion {
    const char* name;
    const char* path;
};

const Companion companions[] = {
    {"morvane-format", MORVANE_FORMAT_PATH},
    {"morvane-ls", MORVANE_LS_PATH},
    {"morvane-list", MORVANE_LIST_PATH},
    {"morvane-get", MORVANE_GET_PATH},
    {"morvane-put", MORVANE_PUT_PATH},
    {"morvane-rm", MORVANE_RM_PATH},
    {"morvane-ren", MORVANE_REN_PATH},
    {"morvane-tape", MORVANE_TAPE_PATH},
};

}  // namespace

TEST(Companions, ShortAndLongHelpAndVersion)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult help = run_program({c.path, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + c.name, 0), 0u) << help.out;
        EXPECT_EQ(run_program({c.path, "-h"}).out, help.out);
        // The help names the short forms beside the long ones, as the manual does.
        EXPECT_NE(help.out.find("  -h, --help "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("  -V, --version "), std::string::npos) << help.out;
        const RunResult version = run_program({c.path, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(c.name) + " " + MORVANE_VERSION_TEXT + "\n");
        EXPECT_EQ(run_program({c.path, "-V"}).out, version.out);
    }
}

TEST(Companions, UnknownOptionIsAUsageError)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_program({c.path, "--no-such-option", "x.d88"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--no-such-option"), std::string::npos) << r.err;
    }
}

TEST(Companions, ClosedPipeOnStandardOutputIsAFailureNotASignal)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoHD).build());
    const PipeRun help = run_into_closed_pipe({MORVANE_LS_PATH, "--help"});
    EXPECT_EQ(help.signal, 0);
    EXPECT_EQ(help.status, 1);
    EXPECT_NE(help.err.find("standard output"), std::string::npos) << help.err;
    const PipeRun list = run_into_closed_pipe({MORVANE_LS_PATH, disk});
    EXPECT_EQ(list.signal, 0);
    EXPECT_EQ(list.status, 1);
}

// Each companion, on its help and on a run that prints a listing, into a pipe nobody reads.
TEST(Companions, EveryCompanionFailsOnAClosedPipe)
{
    TempDir dir;
    BasicProgram program;
    for (int i = 1; i <= 2000; ++i) program.line(static_cast<std::uint16_t>(i), {0x91, 0x22, 0x41, 0x22});
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, key("LONG"), 0x80, 2, program.file_bytes()).build());
    const std::string tape = dir.write("tape.t88", T88Tape().version(1, 0).file("HELLO", program.file_bytes()).end().build());
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const PipeRun help = run_into_closed_pipe({c.path, "--help"});
        EXPECT_EQ(help.signal, 0);
        EXPECT_EQ(help.status, 1);
        EXPECT_NE(help.err.find("standard output"), std::string::npos) << help.err;
    }
    const std::vector<std::vector<std::string>> runs = {
        {MORVANE_LIST_PATH, disk, "LONG"},
        {MORVANE_GET_PATH, disk, "LONG"},
        {MORVANE_TAPE_PATH, tape},
        {MORVANE_TAPE_PATH, "--json", tape},
        {MORVANE_LS_PATH, "--json", disk},
    };
    for (const auto& argv : runs) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        const PipeRun r = run_into_closed_pipe(argv);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Companions, ABadDiskNumberIsAUsageErrorNamingTheOption)
{
    for (const Companion& c : companions) {
        // morvane-format makes one disk, and morvane-tape reads a tape: neither has --disk.
        if (std::string(c.name) == "morvane-format" || std::string(c.name) == "morvane-tape") continue;
        SCOPED_TRACE(c.name);
        for (const char* number : {"0", "x", "-1"}) {
            const RunResult r = run_program({c.path, "--disk", number, "x.d88", "NAME"});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(std::string("invalid value for --disk: ") + number), std::string::npos) << r.err;
        }
    }
}

TEST(Companions, HelpFitsAnEightyColumnTerminal)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult help = run_program({c.path, "--help"});
        std::size_t start = 0;
        while (start < help.out.size()) {
            std::size_t end = help.out.find('\n', start);
            if (end == std::string::npos) end = help.out.size();
            EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
            start = end + 1;
        }
    }
}
