#include "tools/command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

// A write to a closed pipe then fails with EPIPE, which finish_output reports.
void keep_running_on_closed_pipe() { std::signal(SIGPIPE, SIG_IGN); }

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool is_version(const std::string& arg) { return arg == "--version" || arg == "-V"; }

}  // namespace

int usage_error(const CommandLine& tool, const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s%s\n", tool.program, what, arg);
    tool.print_usage(stderr);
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

int read_arguments(const CommandLine& tool, int argc, char* argv[], std::span<const OptionSpec> options,
                   const std::function<bool(const OptionSpec& option, const char* value)>& take,
                   std::vector<const char*>& operands)
{
    keep_running_on_closed_pipe();
    operands.clear();
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (is_help(arg)) {
            tool.print_help();
            return 0;
        }
        if (is_version(arg)) {
            std::printf("%s %s\n", tool.program, tool.version);
            return 0;
        }
        const OptionSpec* found = nullptr;
        const char* value = nullptr;
        bool value_attached = false;
        for (const OptionSpec& o : options) {
            const std::size_t n = std::strlen(o.name);
            if (arg.compare(0, n, o.name) == 0 && (arg.size() == n || (o.has_value && arg[n] == '='))) {
                found = &o;
                if (arg.size() > n) {
                    value = argv[i] + n + 1;
                    value_attached = true;
                }
                break;
            }
            if (o.short_name && arg[0] == '-' && arg[1] == o.short_name && arg[1] != '-' &&
                (arg.size() == 2 || o.has_value)) {
                found = &o;
                if (arg.size() > 2) {
                    value = argv[i] + 2;
                    value_attached = true;
                }
                break;
            }
        }
        if (!found) return usage_error(tool, "unknown option: ", argv[i]);
        if (found->has_value && !value_attached) {
            if (i + 1 >= argc) return usage_error(tool, "option needs a value: ", argv[i]);
            value = argv[++i];
        }
        if (!take(*found, value)) {
            if (found->has_value) {
                const std::string what = std::string("invalid value for ") + found->name + ": ";
                return usage_error(tool, what.c_str(), value);
            }
            return usage_error(tool, "option not allowed here: ", argv[i]);
        }
    }
    return -1;
}

int read_command_line(const CommandLine& tool, int argc, char* argv[],
                      const std::function<bool(const std::string& option)>& option, const char*& path)
{
    keep_running_on_closed_pipe();
    path = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && is_help(arg)) {
            tool.print_help();
            return 0;
        } else if (!options_done && is_version(arg)) {
            std::printf("%s %s\n", tool.program, tool.version);
            return 0;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            if (!option(arg)) return usage_error(tool, "unknown option: ", argv[i]);
        } else if (path) {
            return usage_error(tool, "more than one image given: ", argv[i]);
        } else {
            path = argv[i];
        }
    }
    if (!path) return usage_error(tool, "no image given", "");
    return -1;
}

std::optional<int> parse_disk_number(const char* text)
{
    if (!text || *text < '1' || *text > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > 1000000) return std::nullopt;
    return static_cast<int>(n);
}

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
