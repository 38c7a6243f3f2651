// Two runs of morvane on one disk image at once, each with a tape of its own. The disk image is
// locked for the whole of a run, so the second waits for the first instead of loading a FAT that
// the first is about to change: both tapes' files end up on the disk, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/hardening/hardening.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

namespace {

using namespace fixture;

// Starts morvane TAPE DISK with its standard output and error sent to files.
pid_t start_morvane(const std::string& tape, const std::string& disk, const std::string& out, const std::string& err)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) ::_exit(126);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execl(MORVANE_PATH, MORVANE_PATH, tape.c_str(), disk.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit status, or -1 when the process did not exit normally.
int wait_for(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool still_running(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

std::string text_of(const std::string& path)
{
    const Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

TEST(Locking, TwoRunsOnOneImageTakeTurns)
{
    TempDir dir;
    const Bytes first_tape = T88Tape()
                                 .file("EAST", hardening::basic_program(30, 'E'))
                                 .file("EAST", hardening::basic_program(300, 'F'))
                                 .end()
                                 .build();
    const Bytes second_tape = T88Tape()
                                  .file("WEST", hardening::basic_program(200, 'W'))
                                  .file("NORTH", hardening::text_program(40))
                                  .end()
                                  .build();
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const std::string tapes[2] = {dir.write("first.t88", first_tape), dir.write("second.t88", second_tape)};

    // While this test holds the image's lock, both runs are started; neither may get on with it.
    const int lock = ::open(disk.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    pid_t runs[2];
    for (int i = 0; i < 2; ++i)
        runs[i] = start_morvane(tapes[i], disk, dir.file("out" + std::to_string(i)), dir.file("err" + std::to_string(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(still_running(runs[0]));
    EXPECT_TRUE(still_running(runs[1]));
    // Then they race for the lock at once.
    ::close(lock);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wait_for(runs[i]), 0);
        EXPECT_EQ(text_of(dir.file("err" + std::to_string(i))), "");
    }

    const hardening::Outcomes one = hardening::outcomes_of(text_of(dir.file("out0")));
    const hardening::Outcomes two = hardening::outcomes_of(text_of(dir.file("out1")));
    EXPECT_EQ(one.stored, (std::vector<std::string>{"EAST  ", "EAST  .001"}));
    EXPECT_EQ(two.stored, (std::vector<std::string>{"WEST  ", "NORTH "}));

    const Bytes after = read_bytes(disk);
    DiskReader reader(after, Media::TwoD);
    std::vector<std::string> keys;
    for (const FileEntry& f : reader.files()) keys.push_back(f.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{key("EAST"), "EAST  001", key("NORTH"), key("WEST")}));
    EXPECT_EQ(reader.problems(), std::vector<std::string>{});
    const std::pair<std::string, Bytes> files[] = {
        {key("EAST"), hardening::basic_program(30, 'E')},
        {"EAST  001", hardening::basic_program(300, 'F')},
        {key("WEST"), hardening::basic_program(200, 'W')},
        {key("NORTH"), hardening::text_program(40)},
    };
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name);
        auto entry = reader.file(name);
        ASSERT_TRUE(entry);
        Bytes contents = reader.contents(*entry);
        ASSERT_GE(contents.size(), data.size());
        contents.resize(data.size());
        EXPECT_EQ(contents, data);
    }
}

// A run waiting for the lock has printed its banner and notice: they are in the pipe already, and a
// SIGINT then leaves them there (the run is stopped before it touches the disk).
TEST(Locking, EachConsoleLineReachesAPipeWhenItIsPrinted)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const Bytes before = read_bytes(disk);
    const std::string tape = dir.write("tape.t88", T88Tape().file("EAST", hardening::basic_program(30, 'E')).end().build());
    const RunResult usage = run_program({MORVANE_PATH});
    // The banner and the notice, which ends in a blank line: three line ends.
    std::size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) end = usage.out.find('\n', end == 0 ? 0 : end + 1);
    ASSERT_NE(end, std::string::npos);
    const std::string first_lines = usage.out.substr(0, end + 1);

    const int lock = ::open(disk.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(MORVANE_PATH, MORVANE_PATH, tape.c_str(), disk.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Read until the lines came; the cap only keeps a fault from hanging the suite.
    std::string got;
    while (got.size() < first_lines.size()) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) break;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, first_lines);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    ::close(out[0]);
    ::close(lock);
    EXPECT_EQ(read_bytes(disk), before);
}

}  // namespace
