// The command line of a companion tool: its own options, --help/-h, --version/-V, "--", and its
// operands. Every companion reads its arguments through here, so that they all follow the same
// GNU habits: usage errors exit 2 with a hint on standard error, failures exit 1 with one line.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;
// The operand that stands for standard input, where a command reads a file.
constexpr const char* STANDARD_INPUT = "-";

struct CommandLine {
    const char* program;
    const char* version;
    void (*print_usage)(std::FILE* to);
    void (*print_help)();
};

// One option of a tool: its long form ("--disk"), an optional short form ('d', or 0), and whether
// it takes a value ("--disk 2", "--disk=2", "-d 2", "-d2").
struct OptionSpec {
    const char* name;
    char short_name;
    bool has_value;
};

// A usage message on standard error; returns EXIT_USAGE.
int usage_error(const CommandLine& tool, const char* what, const char* arg);

// One line "PROGRAM: message" on standard error; returns 1.
[[gnu::format(printf, 2, 3)]] int fail(const CommandLine& tool, const char* format, ...);

// Reads the arguments. Each of the tool's options is handed to `take` with its value (null for
// one without), which returns false to refuse the value (a usage error naming it). Operands are
// collected in order; after "--" every argument is one. The result is -1 when the run is to go on,
// or else the exit status to end with: 0 after --help or --version, EXIT_USAGE after a usage
// message. It also makes a write to a closed pipe fail with EPIPE instead of killing the
// process, so that the tool can report it and exit 1 as its manual says.
int read_arguments(const CommandLine& tool, int argc, char* argv[], std::span<const OptionSpec> options,
                   const std::function<bool(const OptionSpec& option, const char* value)>& take,
                   std::vector<const char*>& operands);

// The older form for a tool with flag options and exactly one image operand: `option` is given
// each argument that looks like an option and is not a common one, and tells whether it is one of
// the tool's. -1 with `path` set when the run is to go on, otherwise the exit status.
int read_command_line(const CommandLine& tool, int argc, char* argv[],
                      const std::function<bool(const std::string& option)>& option, const char*& path);

// A disk number as --disk takes it: 1 or more, decimal.
std::optional<int> parse_disk_number(const char* text);

// Flushes standard output at the end of a run. When anything written there was lost (a full disk,
// a closed pipe), says so on standard error and turns `status` into 1, so that a script never takes
// a cut-off listing for a whole one; otherwise returns `status` as it is.
int finish_output(const CommandLine& tool, int status);

}  // namespace tools
