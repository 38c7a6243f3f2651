// Files and processes for the tests: a private temporary folder, whole-file reads and writes,
// and running a built executable with its standard output and error captured.
#pragma once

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

}  // namespace fixture
