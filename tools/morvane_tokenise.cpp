// morvane-tokenise: program text, as morvane-list prints it, into a tokenised BASIC program as the
// machine's line input makes it, host file to host file (or standard input to standard output),
// so that the tokeniser is there without a disk. The output is written whole or not at all.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "basic/tokeniser.h"
#include "common/n88_file.h"
#include "common/version.h"
#include "tools/command_line.h"
#include "tools/output_file.h"
#include "tools/program_text.h"

namespace {

constexpr const char* PROGRAM = "morvane-tokenise";
// A text this long holds more than a program of the machine (64 KiB) could come from: each
// character of a body is at least one byte of the program, and an escape takes four.
constexpr std::size_t MAX_TEXT = 8 * static_cast<std::size_t>(MAX_FILE_SIZE);

constexpr const char* USAGE[] = {"[--dialect n|n88] [--keep-as-names] [--force] TEXT|- OUTPUT|-"};

void print_details()
{
    std::printf("\n"
                "Tokenises the program text TEXT (UTF-8, as morvane-list prints it: the\n"
                "machine's characters through its character set, \\xNN for a byte by its code)\n"
                "as the machine's line input does, and writes the tokenised program to OUTPUT\n"
                "as a disk file holds it: the lines sorted by number, their links, the zero\n"
                "link and 0x1A. - is standard input for TEXT and standard output for OUTPUT.\n"
                "A line that cannot be tokenised is an error naming its line and column, and\n"
                "nothing is written.\n"
                "\n"
                "  --dialect n|n88  N-BASIC's keywords (n: the PC-8001's, the PC-8801's N\n"
                "                 mode; links from 0x8021) or N88-BASIC's (n88, the default)\n"
                "  --keep-as-names  keep a keyword of the other dialect, which this one lacks,\n"
                "                 as a name (each said on standard error), not an error\n"
                "  -f, --force    replace OUTPUT when it exists\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when the program was written, 1 when it was not, 2 for bad\n"
                "usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

bool is_standard(const char* operand) { return std::strcmp(operand, tools::STANDARD_INPUT) == 0; }

// The whole of the text, or a message and nothing.
int tokenise(const char* text_path, const char* output, const TokeniseOptions& options, bool force)
{
    // A tokenised program is no text for a terminal.
    if (is_standard(output) && ::isatty(STDOUT_FILENO))
        return tools::fail(COMMAND_LINE, "standard output is a terminal; give OUTPUT, or send it to a file or a pipe");
    const char* where = is_standard(text_path) ? "standard input" : text_path;
    const std::optional<std::vector<std::uint8_t>> text = tools::read_host_file(
        COMMAND_LINE, text_path, is_standard(text_path), where, MAX_TEXT, "no program of the machine comes from it");
    if (!text) return tools::EXIT_FAILED;
    const std::optional<tools::TokenisedText> program = tools::tokenise_text(COMMAND_LINE, where, *text, options);
    if (!program) return tools::EXIT_FAILED;
    if (program->bytes.size() > static_cast<std::size_t>(MAX_FILE_SIZE))
        return tools::fail(COMMAND_LINE, "%s: the program would take %zu bytes; a file of the machine holds at most %d",
                           where, program->bytes.size(), MAX_FILE_SIZE);
    int status = 0;
    if (is_standard(output))
        std::fwrite(program->bytes.data(), 1, program->bytes.size(), stdout);
    else
        status = tools::write_host_file(COMMAND_LINE, output, program->bytes, force);
    if (status == 0) tools::say_warnings(COMMAND_LINE, program->warnings);
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    TokeniseOptions options;
    bool force = false;
    const tools::Option option_table[] = {
        {"dialect", 0, true,
         [&](const char* value) {
             const std::optional<Dialect> dialect = dialect_named(value);
             if (dialect) options.dialect = *dialect;
             return dialect.has_value();
         }},
        tools::flag(tools::KEEP_AS_NAMES_OPTION, 0, options.keep_other_keywords),
        tools::flag("force", 'f', force),
    };
    std::vector<const char*> operands;
    const int status = tools::read_arguments(COMMAND_LINE, argc, argv, option_table, operands);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    if (operands.size() < 2)
        return tools::finish_output(COMMAND_LINE,
                                    tools::usage_error(COMMAND_LINE, operands.empty() ? "no text given" : "no output given", ""));
    if (operands.size() > 2)
        return tools::finish_output(COMMAND_LINE, tools::usage_error(COMMAND_LINE, "too many operands: ", operands[2]));
    return tools::finish_output(COMMAND_LINE, tokenise(operands[0], operands[1], options, force));
}
