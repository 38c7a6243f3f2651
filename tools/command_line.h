// The command line of a companion tool: its own options, --help, --version, "--", and one image.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tools {

constexpr int EXIT_USAGE = 2;

struct CommandLine {
    const char* program;
    const char* version;
    void (*print_usage)(std::FILE* to);
    void (*print_help)();
};

// A usage message on standard error; returns EXIT_USAGE.
int usage_error(const CommandLine& tool, const char* what, const char* arg);

// Reads the arguments. `option` is given each argument that looks like an option and is not one
// of the common ones, and tells whether it is one of the tool's. The result is -1 with `path` set
// when the run is to go on, or else the exit status to end with: 0 after --help or --version,
// EXIT_USAGE after a usage message.
int read_command_line(const CommandLine& tool, int argc, char* argv[],
                      const std::function<bool(const std::string& option)>& option, const char*& path);

// Flushes standard output at the end of a run. When anything written there was lost (a full disk,
// a closed pipe), says so on standard error and turns `status` into 1, so that a script never takes
// a cut-off listing for a whole one; otherwise returns `status` as it is.
int finish_output(const CommandLine& tool, int status);

}  // namespace tools
