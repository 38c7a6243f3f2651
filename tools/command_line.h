// The command line of a companion tool: its own options, --help/-h, --version/-V, "--", and its
// operands, read by the C library's getopt_long. Every companion reads its arguments through here,
// so that they all follow the same GNU habits: usage errors exit 2 with a hint on standard error,
// failures exit 1 with one line.
//
// A tool declares its usage forms once, in its CommandLine (they make the first lines of --help
// and of every usage message), and its options as a table of Option values:
//
//     std::optional<int> disk;
//     bool force = false;
//     const tools::Option options[] = {tools::disk_option(disk), tools::flag("force", 'f', force)};
//     std::vector<const char*> operands;
//     const int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
//     if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
#pragma once

#include "common/byte_store.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/disk_number.h"

namespace tools {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;
// The operand that stands for standard input, where a command reads a file.
constexpr const char* STANDARD_INPUT = "-";

// What a closed pipe on standard output does to a tool. A command that only lists stops there
// without a word, as GNU tools do (SIGPIPE keeps its default); a command that writes a disk or a
// file goes on, so that nothing is left half done, and reports the failed output at its end.
enum class ClosedPipe { Report, Stop };

struct CommandLine {
    const char* program;
    const char* version;
    // Each way of calling the tool, after its name ("[--disk N] IMAGE NAME"). --help prints them
    // under "usage:", wrapped at 80 columns between bracketed groups; the manual's SYNOPSIS and
    // the README show the same forms, which a test holds to these.
    std::span<const char* const> usage;
    // Prints what --help shows after the usage forms (from its blank line on).
    void (*print_details)();
    ClosedPipe closed_pipe = ClosedPipe::Report;
};

// When another process holds the image's lock (a writer's, or for a writer anyone's) for more
// than a second, says on standard error that the command waits for it; returns at once, or when
// the lock is free, or after the line.
void say_when_waiting_for_lock(const CommandLine& tool, const char* path, Access access);

// For a listing command that goes on to write (morvane-tape --extract): from here on a closed
// pipe is reported, not stopped at.
void keep_running_on_closed_pipe();

// One option of a tool: its long name without the dashes ("disk"), an optional short name ('f',
// or 0), and whether it takes a value ("--disk 2", "--disk=2", and for a short name "-d 2",
// "-d2"). `take` is given the value (null for an option without one) and returns false to refuse
// it, which is a usage error naming the option and the value.
struct Option {
    const char* name;
    char short_name;
    bool has_value;
    std::function<bool(const char* value)> take;
};

// --disk N: which disk of a D88 file that holds several, from 1. Every companion that reads a disk
// image takes it in this one form.
Option disk_option(std::optional<int>& disk);

// An option without a value that sets `on`.
Option flag(const char* name, char short_name, bool& on);

// An option whose value is any text but the empty one (a path, a folder).
Option path_option(const char* name, const char*& path);

// The usage forms on `to`, as --help begins.
void print_usage(const CommandLine& tool, std::FILE* to);

// A usage message on standard error; returns EXIT_USAGE.
int usage_error(const CommandLine& tool, const char* what, const char* arg);

// One line "PROGRAM: message" on standard error; returns 1.
[[gnu::format(printf, 2, 3)]] int fail(const CommandLine& tool, const char* format, ...);

// Reads the arguments in order, handing each option to its `take`. Short options may be bundled
// ("-fh"); long ones are written whole, never abbreviated. Operands are collected in order,
// wherever they stand among the options; after "--" every argument is one, and "-" alone is one.
// The result is -1 when the run is to go on, or else the exit status to end with: 0 after --help
// or --version, EXIT_USAGE after a usage message. It also makes a write to a closed pipe fail with
// EPIPE instead of killing the process, so that the tool can report it and exit 1 as its manual
// says.
int read_arguments(const CommandLine& tool, int argc, char* argv[], std::span<const Option> options,
                   std::vector<const char*>& operands);

// A disk number as --disk takes it: 1 or more, decimal.
using ::parse_disk_number;

// Flushes standard output at the end of a run. When anything written there was lost (a full disk,
// a closed pipe), says so on standard error and turns `status` into 1, so that a script never takes
// a cut-off listing for a whole one; otherwise returns `status` as it is.
int finish_output(const CommandLine& tool, int status);

}  // namespace tools
