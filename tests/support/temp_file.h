// Files and processes for the tests: a private temporary folder, whole-file reads and writes,
// and running a built executable with its standard output and error captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

namespace fixture {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes bytes to a file of that name in the folder and returns its path.
    std::string write(const std::string& name, const Bytes& bytes) const;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);

struct RunResult {
    int status = -1;   // exit status, or -1 when the process did not exit normally
    std::string out;   // standard output, as bytes
    std::string err;   // standard error, as bytes
};
// Runs argv[0] with the arguments as given (argv[0] is also passed as argument 0).
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = "");

// How run_program_with sets up the process.
struct RunSetup {
    std::string input;  // standard input
    // A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored): a write past it is cut short and the next
    // fails with EFBIG, as on a full file system.
    std::uint64_t file_size_limit = 0;  // 0: none
    // Standard output this file opened for reading and writing (1<>FILE) instead of captured.
    std::string stdout_file;
    // Ends a process that has not finished after this many seconds (SIGALRM), so that a run that
    // would wait for ever fails instead; 0: none.
    unsigned watchdog_seconds = 0;
};
RunResult run_program_with(const std::vector<std::string>& argv, const RunSetup& setup);

struct PipeRun {
    int wait_status = -1;  // as waitpid gives it
    int status = -1;       // exit status, or -1 when the process did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string err;       // standard error, as bytes
};
// Runs argv as run_program does, with standard output a pipe whose reading end is closed before
// the program starts, and SIGPIPE at its default whatever this process does with it.
PipeRun run_into_closed_pipe(const std::vector<std::string>& argv);

}  // namespace fixture
