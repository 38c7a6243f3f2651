#include "tools/command_line.h"

#include "common/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <getopt.h>
#include <sys/file.h>
#include <unistd.h>

namespace tools {

namespace {


constexpr std::size_t USAGE_WIDTH = 80;
constexpr const char* USAGE_LEAD = "usage: ";

// getopt_long's value for --help and --version, and for the tool's long options that have no
// short name (past every character, so that none is taken for a short option).
constexpr int HELP = 'h';
constexpr int VERSION = 'V';
constexpr int LONG_ONLY = 0x100;

// The parts of a usage form between which a line may be broken: words and bracketed groups.
std::vector<std::string> usage_parts(const char* form)
{
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (const char* p = form; *p; ++p) {
        if (*p == ' ' && depth == 0) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            continue;
        }
        if (*p == '[') ++depth;
        if (*p == ']' && depth > 0) --depth;
        part += *p;
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Whether the long option written as "NAME" or "NAME=VALUE" is one of these by its whole name.
bool names_an_option(const char* written, const std::vector<struct option>& long_options)
{
    const std::size_t n = std::strcspn(written, "=");
    for (const struct option& o : long_options)
        if (o.name && std::strlen(o.name) == n && std::strncmp(written, o.name, n) == 0) return true;
    return false;
}

}  // namespace

Option disk_option(std::optional<int>& disk)
{
    return {"disk", 0, true, [&disk](const char* value) {
                disk = parse_disk_number(value);
                return disk.has_value();
            }};
}

Option flag(const char* name, char short_name, bool& on)
{
    return {name, short_name, false, [&on](const char*) { return on = true; }};
}

Option path_option(const char* name, const char*& path)
{
    return {name, 0, true, [&path](const char* value) {
                path = value;
                return *value != '\0';
            }};
}

void print_usage(const CommandLine& tool, std::FILE* to)
{
    const std::size_t lead = std::strlen(USAGE_LEAD);
    const std::string indent(lead + std::strlen(tool.program) + 1, ' ');
    bool first = true;
    for (const char* form : tool.usage) {
        std::string line = (first ? std::string(USAGE_LEAD) : std::string(lead, ' ')) + tool.program;
        first = false;
        for (const std::string& part : usage_parts(form)) {
            if (line.size() > indent.size() && line.size() + 1 + part.size() > USAGE_WIDTH) {
                std::fprintf(to, "%s\n", line.c_str());
                line = indent.substr(1);
            }
            line += ' ' + part;
        }
        std::fprintf(to, "%s\n", line.c_str());
    }
}

int usage_error(const CommandLine& tool, const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s%s\n", tool.program, what, arg);
    print_usage(tool, stderr);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", tool.program);
    return EXIT_USAGE;
}

int fail(const CommandLine& tool, const char* format, ...)
{
    std::fprintf(stderr, "%s: ", tool.program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return EXIT_FAILED;
}

int read_arguments(const CommandLine& tool, int argc, char* argv[], std::span<const Option> options,
                   std::vector<const char*>& operands)
{
    // A listing command stops at a closed pipe: SIGPIPE as the shell gave it would leave that to
    // whoever started it, so it is set to its default.
    if (tool.closed_pipe == ClosedPipe::Stop)
        std::signal(SIGPIPE, SIG_DFL);
    else
        keep_running_on_closed_pipe();
    operands.clear();

    // "-": operands come back in order as value 1, whatever POSIXLY_CORRECT says, and argv is
    // never permuted; ":": a missing value comes back as ':', and getopt prints nothing itself.
    std::string short_options = "-:hV";
    std::vector<struct option> long_options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& o = options[i];
        const int value = o.short_name ? o.short_name : LONG_ONLY + static_cast<int>(i);
        if (o.short_name) {
            short_options += o.short_name;
            if (o.has_value) short_options += ':';
        }
        long_options.push_back({o.name, o.has_value ? required_argument : no_argument, nullptr, value});
    }
    long_options.push_back({"help", no_argument, nullptr, HELP});
    long_options.push_back({"version", no_argument, nullptr, VERSION});
    long_options.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // getopt starts afresh, as it must when a tool is run twice in one process
    for (;;) {
        // No permutation: the argument being read is the one optind stands at (within a bundle of
        // short options too, until its last letter).
        const int at = optind == 0 ? 1 : optind;
        const int got = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr);
        if (got == -1) break;
        if (got == 1) {
            operands.push_back(optarg);
            continue;
        }
        // getopt_long takes an unambiguous abbreviation of a long name; these tools do not, so
        // that a name added later never changes what a command line already in use means.
        if (std::strncmp(argv[at], "--", 2) == 0 && !names_an_option(argv[at] + 2, long_options))
            return usage_error(tool, "unknown option: ", argv[at]);
        if (got == '?') return usage_error(tool, "unknown option: ", argv[at]);
        if (got == ':') return usage_error(tool, "option needs a value: ", argv[at]);
        if (got == HELP) {
            print_usage(tool, stdout);
            tool.print_details();
            return 0;
        }
        if (got == VERSION) {
            std::printf("%s %s\n", tool.program, tool.version);
            return 0;
        }
        const Option* found = nullptr;
        for (std::size_t i = 0; i < options.size() && !found; ++i) {
            const Option& o = options[i];
            if (got == (o.short_name ? o.short_name : LONG_ONLY + static_cast<int>(i))) found = &o;
        }
        if (!found) return usage_error(tool, "unknown option: ", argv[at]);
        const char* value = found->has_value ? optarg : nullptr;
        if (!found->take(value)) {
            if (found->has_value) {
                const std::string what = std::string("invalid value for --") + found->name + ": ";
                return usage_error(tool, what.c_str(), value);
            }
            return usage_error(tool, "option not allowed here: ", argv[at]);
        }
    }
    for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
    return -1;
}

void say_when_waiting_for_lock(const CommandLine& tool, const char* path, Access access)
{
    // A probe of its own, released at once: the open that follows takes the lock for the run.
    const UniqueFd probe(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!probe) return;
    const int mode = (access == Access::ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB;
    constexpr int TRIES = 20;  // a second, in steps of 50 ms
    const timespec step{0, 50'000'000};
    for (int i = 0; i < TRIES; ++i) {
        if (::flock(probe.get(), mode) == 0) return;  // the lock is released with the probe
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        ::nanosleep(&step, nullptr);
    }
    if (::flock(probe.get(), mode) == 0) return;
    std::fprintf(stderr, "%s: %s: waiting for another program's lock on the image (morvane or a companion writing it)\n",
                 tool.program, path);
}

// A write to a closed pipe then fails with EPIPE, which finish_output reports.
void keep_running_on_closed_pipe() { std::signal(SIGPIPE, SIG_IGN); }

int finish_output(const CommandLine& tool, int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", tool.program, error ? ": " : "",
                 error ? std::strerror(error) : "");
    return 1;
}

}  // namespace tools
