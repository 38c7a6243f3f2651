#include "tools/command_line.h"

#include <cerrno>
#include <cstring>

namespace tools {

int usage_error(const CommandLine& tool, const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s%s\n", tool.program, what, arg);
    tool.print_usage(stderr);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", tool.program);
    return EXIT_USAGE;
}

int read_command_line(const CommandLine& tool, int argc, char* argv[],
                      const std::function<bool(const std::string& option)>& option, const char*& path)
{
    path = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--help") {
            tool.print_help();
            return 0;
        } else if (!options_done && arg == "--version") {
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
