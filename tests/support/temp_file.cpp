/*
 * Manages a test's private folder, moves whole files in and out of memory, and forks programs
 * whose output it collects through pipes. Both runners follow one pattern: the child rewires its
 * descriptors and calls execv, while the parent closes its copies of the child's pipe ends, reads
 * to end of file and then waits. The closing has to come before the reading, since a pipe reports
 * its end only once no writer is left.
 */
#include "tests/support/temp_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error_code, remove_all reports a failure there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const
{
    std::string p = file(name);
    write_bytes(p, bytes);
    return p;
}

Bytes read_bytes(const std::string& path)
{
    // In large reads, not a byte at a time through a stream iterator: the sweeps read whole
    // images thousands of times.
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (fd < 0) return bytes;
    std::size_t have = 0;
    for (;;) {
        // Room for a full read is added first and the surplus cut off after the loop: 70000 bytes
        // may arrive as 65536 and 4464, then a read of 0 ends it.
        bytes.resize(have + 65536);
        const ssize_t n = ::read(fd, bytes.data() + have, 65536);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(have);
    return bytes;
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input)
{
    RunSetup setup;
    setup.input = input;
    return run_program_with(argv, setup);
}

RunResult run_program_with(const std::vector<std::string>& argv, const RunSetup& setup)
{
    const std::string& input = setup.input;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (::pipe(out_pipe) || ::pipe(err_pipe) || ::pipe(in_pipe)) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child leaves through _exit, so the test process's exit handlers and unflushed streams do
    // not run a second time. A failed setup step or execv shows up as status 127.
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The child must drop its copy of in_pipe[1] too, or it would never see the end of its own
        // standard input.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) ::close(fd);
        if (!setup.stdout_file.empty()) {
            // Without O_CREAT or O_TRUNC the file has to exist and keeps its contents. result.out
            // then stays empty.
            const int fd = ::open(setup.stdout_file.c_str(), O_RDWR);
            if (fd < 0) ::_exit(127);
            ::dup2(fd, 1);
            ::close(fd);
        }
        if (setup.file_size_limit != 0) {
            // An ignored signal stays ignored across execv, and so do the limit and the pending
            // alarm set below.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{setup.file_size_limit, setup.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (setup.watchdog_seconds != 0) {
            std::signal(SIGALRM, SIG_DFL);
            ::alarm(setup.watchdog_seconds);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);
    if (!input.empty()) (void)!::write(in_pipe[1], input.data(), input.size());
    ::close(in_pipe[1]);

    RunResult result;
    // Both pipes are watched together: reading one to its end first could stall for ever against a
    // child blocked on the other, full one.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable because data may still be waiting; once drained, read
            // returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe is not reported again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

PipeRun run_into_closed_pipe(const std::vector<std::string>& argv)
{
    int out[2];
    int err[2];
    // Here a failure comes back as the default PipeRun, with -1 for both statuses, not as an
    // exception.
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    ::close(out[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An ignored SIGPIPE would be inherited through execv, and the write would fail with EPIPE
        // instead of ending the program.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    PipeRun r;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    ::waitpid(pid, &r.wait_status, 0);
    // A program ended by SIGPIPE keeps status -1 and has signal set; one that exits normally keeps
    // signal 0.
    if (WIFEXITED(r.wait_status)) r.status = WEXITSTATUS(r.wait_status);
    if (WIFSIGNALED(r.wait_status)) r.signal = WTERMSIG(r.wait_status);
    return r;
}

}  // namespace fixture
