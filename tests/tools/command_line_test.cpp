// The companions' one command-line reader, in process: which options it hands on, with which
// values, which operands it collects, and which lines are usage errors. Each case is read right
// after the one before it, as a tool run twice in one process reads them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

constexpr const char* USAGE[] = {"[--disk N] [--force] [--trim] [--name NAME] IMAGE..."};
void no_details() {}
const tools::CommandLine TOOL{"reader-test", "0", USAGE, no_details};

struct Read {
    int status = 0;
    std::optional<int> disk;
    bool force = false;
    bool trim = false;
    std::string name = "(none)";
    std::vector<std::string> operands;
};

Read read(std::vector<std::string> args)
{
    args.insert(args.begin(), "reader-test");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Read r;
    const char* name = nullptr;
    const tools::Option options[] = {tools::disk_option(r.disk), tools::flag("force", 'f', r.force),
                                     tools::flag("trim", 't', r.trim), {"name", 'n', true, [&](const char* value) {
                                                                            name = value;
                                                                            return *value != '\0';
                                                                        }}};
    std::vector<const char*> operands;
    r.status = tools::read_arguments(TOOL, static_cast<int>(args.size()), argv.data(), options, operands);
    if (name) r.name = name;
    for (const char* o : operands) r.operands.emplace_back(o);
    return r;
}

}  // namespace

TEST(CommandLineReader, OptionsValuesAndOperands)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::optional<int> disk;
        bool force;
        bool trim;
        std::string name;
        std::vector<std::string> operands;
    };
    const std::optional<int> none;
    const Case cases[] = {
        {{"A.d88"}, -1, none, false, false, "(none)", {"A.d88"}},
        // Options after operands, operands kept in their order.
        {{"A.d88", "--force", "B", "-t"}, -1, none, true, true, "(none)", {"A.d88", "B"}},
        {{"--disk", "2", "A"}, -1, 2, false, false, "(none)", {"A"}},
        {{"--disk=12", "A"}, -1, 12, false, false, "(none)", {"A"}},
        {{"--disk", "2", "--disk", "3", "A"}, -1, 3, false, false, "(none)", {"A"}},
        // Short flags bundled, and a short option's value attached or apart.
        {{"-ft", "A"}, -1, none, true, true, "(none)", {"A"}},
        {{"-tfnX", "A"}, -1, none, true, true, "X", {"A"}},
        {{"-n", "-f", "A"}, -1, none, false, false, "-f", {"A"}},
        {{"--name", "--", "A"}, -1, none, false, false, "--", {"A"}},
        // "--" ends the options; "-" alone is an operand.
        {{"--", "-f", "--disk", "--"}, -1, none, false, false, "(none)", {"-f", "--disk", "--"}},
        {{"-f", "--"}, -1, none, true, false, "(none)", {}},
        {{"-", "A", "-"}, -1, none, false, false, "(none)", {"-", "A", "-"}},
        // Usage errors: unknown options, an abbreviated long name, a missing or refused value, a
        // value given to a flag.
        {{"-x", "A"}, 2, none, false, false, "(none)", {}},
        // An error inside a bundle leaves letters unread; the next reading starts afresh.
        {{"-xf", "A"}, 2, none, false, false, "(none)", {}},
        {{"A"}, -1, none, false, false, "(none)", {"A"}},
        {{"--fo", "A"}, 2, none, false, false, "(none)", {}},
        {{"--dis=2", "A"}, 2, none, false, false, "(none)", {}},
        {{"--disk"}, 2, none, false, false, "(none)", {}},
        {{"A", "-n"}, 2, none, false, false, "(none)", {}},
        {{"--disk", "0", "A"}, 2, none, false, false, "(none)", {}},
        {{"--disk", "-1", "A"}, 2, none, false, false, "(none)", {}},
        {{"--disk=", "A"}, 2, none, false, false, "(none)", {}},
        {{"--name=", "A"}, 2, none, false, false, "(none)", {}},
        {{"--force=yes", "A"}, 2, none, false, false, "(none)", {}},
        {{"-disk", "2", "A"}, 2, none, false, false, "(none)", {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const Read r = read(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.status != -1) continue;
        EXPECT_EQ(r.disk, c.disk);
        EXPECT_EQ(r.force, c.force);
        EXPECT_EQ(r.trim, c.trim);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.operands, c.operands);
    }
}
