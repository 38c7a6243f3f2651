// What every companion tool shares through its command line: -h and --help, -V and --version,
// usage errors with status 2, and status 1 (not death by SIGPIPE) when standard output is a
// pipe whose reader has gone.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <set>
#include <sys/stat.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

struct Companion {
    const char* name;
    const char* path;
};

const Companion companions[] = {
    {"morvane-format", MORVANE_FORMAT_PATH},
    {"morvane-ls", MORVANE_LS_PATH},
    {"morvane-list", MORVANE_LIST_PATH},
    {"morvane-get", MORVANE_GET_PATH},
    {"morvane-put", MORVANE_PUT_PATH},
    {"morvane-rm", MORVANE_RM_PATH},
    {"morvane-ren", MORVANE_REN_PATH},
    {"morvane-tape", MORVANE_TAPE_PATH},
    {"morvane-check", MORVANE_CHECK_PATH},
    {"morvane-attr", MORVANE_ATTR_PATH},
    {"morvane-d88", MORVANE_D88_PATH},
    {"morvane-tokenise", MORVANE_TOKENISE_PATH},
};

}  // namespace

TEST(Companions, ShortAndLongHelpAndVersion)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult help = run_program({c.path, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + c.name, 0), 0u) << help.out;
        EXPECT_EQ(run_program({c.path, "-h"}).out, help.out);
        // The help names the short forms beside the long ones, as the manual does.
        EXPECT_NE(help.out.find("  -h, --help "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("  -V, --version "), std::string::npos) << help.out;
        const RunResult version = run_program({c.path, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(c.name) + " " + MORVANE_VERSION_TEXT + "\n");
        EXPECT_EQ(run_program({c.path, "-V"}).out, version.out);
    }
}

TEST(Companions, UnknownOptionIsAUsageError)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_program({c.path, "--no-such-option", "x.d88"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--no-such-option"), std::string::npos) << r.err;
    }
}

// A command that only lists stops at a pipe nobody reads without a word, killed by SIGPIPE as
// GNU tools are; a command that writes goes on and fails at the end with one line.
TEST(Companions, ClosedPipeStopsAListingAndFailsAWriter)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoHD).build());
    const PipeRun help = run_into_closed_pipe({MORVANE_LS_PATH, "--help"});
    EXPECT_EQ(help.signal, SIGPIPE);
    EXPECT_EQ(help.err, "");
    const PipeRun list = run_into_closed_pipe({MORVANE_LS_PATH, disk});
    EXPECT_EQ(list.signal, SIGPIPE);
    EXPECT_EQ(list.err, "");
    const PipeRun format = run_into_closed_pipe({MORVANE_FORMAT_PATH, dir.file("new.d88")});
    EXPECT_EQ(format.signal, 0);
    EXPECT_EQ(format.status, 1);
    EXPECT_NE(format.err.find("standard output"), std::string::npos) << format.err;
    // The image is made whole all the same.
    EXPECT_EQ(run_program({MORVANE_LS_PATH, dir.file("new.d88")}).status, 0);
}

// Each companion, on its help and on a run that prints a listing, into a pipe nobody reads.
TEST(Companions, EveryCompanionOnAClosedPipe)
{
    TempDir dir;
    BasicProgram program;
    for (int i = 1; i <= 2000; ++i) program.line(static_cast<std::uint16_t>(i), {0x91, 0x22, 0x41, 0x22});
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, key("LONG"), 0x80, 2, program.file_bytes()).build());
    const std::string tape = dir.write("tape.t88", T88Tape().version(1, 0).file("HELLO", program.file_bytes()).end().build());
    const std::set<std::string> listing = {"morvane-ls", "morvane-list", "morvane-tape"};
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const PipeRun help = run_into_closed_pipe({c.path, "--help"});
        if (listing.count(c.name)) {
            EXPECT_EQ(help.signal, SIGPIPE);
            EXPECT_EQ(help.err, "");
        } else {
            EXPECT_EQ(help.signal, 0);
            EXPECT_EQ(help.status, 1);
            EXPECT_NE(help.err.find("standard output"), std::string::npos) << help.err;
        }
    }
    struct Run {
        std::vector<std::string> argv;
        bool stops;  // killed by SIGPIPE, silent; otherwise exit 1 naming standard output
    };
    const std::string out_dir = dir.file("out");
    ASSERT_EQ(::mkdir(out_dir.c_str(), 0700), 0);
    const Run runs[] = {
        {{MORVANE_LIST_PATH, disk, "LONG"}, true},
        {{MORVANE_TAPE_PATH, tape}, true},
        {{MORVANE_TAPE_PATH, "--json", tape}, true},
        {{MORVANE_LS_PATH, "--json", disk}, true},
        {{MORVANE_GET_PATH, disk, "LONG"}, false},
        // --extract writes files: it goes on, and the file is there whole.
        {{MORVANE_TAPE_PATH, "--extract", out_dir, tape}, false},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.argv[0] + " " + run.argv[1]);
        const PipeRun r = run_into_closed_pipe(run.argv);
        if (run.stops) {
            EXPECT_EQ(r.signal, SIGPIPE);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(read_bytes(out_dir + "/HELLO.bas"), program.file_bytes());
}

TEST(Companions, ABadDiskNumberIsAUsageErrorNamingTheOption)
{
    for (const Companion& c : companions) {
        // morvane-format makes one disk, morvane-tape reads a tape, morvane-tokenise host files:
        // none has --disk.
        if (std::string(c.name) == "morvane-format" || std::string(c.name) == "morvane-tape" ||
            std::string(c.name) == "morvane-tokenise")
            continue;
        SCOPED_TRACE(c.name);
        for (const char* number : {"0", "x", "-1"}) {
            const RunResult r = run_program({c.path, "--disk", number, "x.d88", "NAME"});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(std::string("invalid value for --disk: ") + number), std::string::npos) << r.err;
        }
    }
}

TEST(Companions, HelpFitsAnEightyColumnTerminal)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const RunResult help = run_program({c.path, "--help"});
        std::size_t start = 0;
        while (start < help.out.size()) {
            std::size_t end = help.out.find('\n', start);
            if (end == std::string::npos) end = help.out.size();
            EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
            start = end + 1;
        }
    }
}

namespace {

std::string read_text(const std::string& path)
{
    const Bytes bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Texts joined by appending: g++ -O3 misreads operator+ chains of short strings (-Wrestrict).
std::string joined(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The forms --help shows, each after the program's name on one line: "usage: NAME FORM", then
// "       NAME FORM" for each further one, a form's continued lines indented past the name.
std::vector<std::string> help_forms(const std::string& name, const std::string& help)
{
    std::vector<std::string> forms;
    for (const std::string& line : lines_of(help)) {
        if (line.empty()) break;
        const std::string first = joined({"usage: ", name, " "});
        const std::string next = joined({"       ", name, " "});
        if (starts_with(line, first)) forms.push_back(line.substr(first.size()));
        else if (starts_with(line, next)) forms.push_back(line.substr(next.size()));
        else if (!forms.empty() && starts_with(line, std::string(next.size(), ' ')))
            forms.back().append(" ").append(line, next.size());
        else forms.push_back(joined({"(unexpected line) ", line}));
    }
    return forms;
}

// The words of a roff request line: blank-separated, "..." quoting blanks.
std::vector<std::string> roff_arguments(const std::string& text)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) arg += text[i];
            ++i;
        } else {
            for (; i < text.size() && text[i] != ' '; ++i) arg += text[i];
        }
        args.push_back(arg);
    }
    return args;
}

// The manual's SYNOPSIS as text, one form per line break (.br), each after the program's name:
// .B and .I set their words apart, .RB, .IR and the like run theirs together, \- is a dash.
std::vector<std::string> synopsis_forms(const std::string& name, const std::string& page)
{
    std::vector<std::vector<std::string>> pieces(1);  // the text of each request line, per form
    bool inside = false;
    for (const std::string& roff : lines_of(page)) {
        // roff's \- is the hyphen itself; copied over, since g++ -O3 misreads replace (-Wrestrict).
        std::string line;
        for (std::size_t i = 0; i < roff.size(); ++i) {
            if (roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-') ++i;
            line += roff[i];
        }
        if (starts_with(line, ".SH")) {
            if (inside) break;
            inside = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inside) continue;
        if (line == ".br") {
            pieces.emplace_back();
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string request = line.substr(0, space);
        const bool apart = request == ".B" || request == ".I";
        std::string text;
        for (const std::string& a : roff_arguments(space == std::string::npos ? "" : line.substr(space))) {
            if (apart && !text.empty()) text += ' ';
            text += a;
        }
        pieces.back().push_back(text);
    }
    std::vector<std::string> forms;
    for (const std::vector<std::string>& p : pieces) {
        std::string form = p.empty() || p[0] != name ? "(no program name) " : "";
        for (std::size_t i = 1; i < p.size(); ++i) form += (i > 1 ? " " : "") + p[i];
        forms.push_back(form);
    }
    return forms;
}

// The README's lines for the tool in the first block of its section on the companions, each
// without its comment.
std::vector<std::string> readme_forms(const std::string& name, const std::string& readme)
{
    std::vector<std::string> forms;
    bool section = false;
    bool block = false;
    for (const std::string& line : lines_of(readme)) {
        if (starts_with(line, "## ")) section = line == "## The companions";
        if (!section) continue;
        if (starts_with(line, "```")) {
            if (block) break;
            block = true;
            continue;
        }
        if (!block || !starts_with(line, name + " ")) continue;
        std::string form = line.substr(name.size() + 1);
        if (const std::size_t comment = form.find(" #"); comment != std::string::npos) form.resize(comment);
        while (!form.empty() && form.back() == ' ') form.pop_back();
        forms.push_back(form);
    }
    return forms;
}

}  // namespace

// Each companion's usage forms are typed once, in its source: --help shows them, and the manual's
// SYNOPSIS (which adds the --help | --version form) and the README show the same.
TEST(Companions, HelpManualAndReadmeShowTheSameUsage)
{
    const std::string readme = read_text(std::string(MORVANE_SOURCE_DIR) + "/README.md");
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> help = help_forms(c.name, run_program({c.path, "--help"}).out);
        ASSERT_FALSE(help.empty());
        std::vector<std::string> manual =
            synopsis_forms(c.name, read_text(joined({MORVANE_SOURCE_DIR, "/man/", c.name, ".1"})));
        ASSERT_FALSE(manual.empty());
        EXPECT_EQ(manual.back(), "--help | --version");
        manual.pop_back();
        EXPECT_EQ(manual, help);
        EXPECT_EQ(readme_forms(c.name, readme), help);
    }
}

// A companion that waits more than a second for another program's lock on the image says so on
// standard error, and goes on once the lock is free: a reader behind a writer's lock, a writer
// behind a reader's.
TEST(Companions, WaitingForTheImagesLockIsSaid)
{
    struct Case {
        const char* what;
        int held;  // the lock this test holds
        std::vector<std::string> argv_tail;
        const char* program;
    };
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, {0x00, 0x00}).build());
    const Case cases[] = {
        {"morvane-ls behind a writer", LOCK_EX, {MORVANE_LS_PATH, disk}, "morvane-ls"},
        {"morvane-list behind a writer", LOCK_EX, {MORVANE_LIST_PATH, disk, "HELLO"}, "morvane-list"},
        {"morvane-rm behind a reader", LOCK_SH, {MORVANE_RM_PATH, disk, "NONE"}, "morvane-rm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int lock = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, c.held), 0);
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::close(err[1]);
            std::vector<char*> args;
            for (const std::string& a : c.argv_tail) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(err[1]);
        // The line comes while the lock is still held; the cap only keeps a fault from hanging.
        std::string said;
        while (said.find('\n') == std::string::npos) {
            pollfd p{err[0], POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) break;
            char buf[256];
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(said, std::string(c.program) + ": " + disk +
                            ": waiting for another program's lock on the image (morvane or a companion writing it)\n");
        ::close(lock);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        char rest[256];
        while (::read(err[0], rest, sizeof rest) > 0) {
        }
        ::close(err[0]);
        EXPECT_TRUE(WIFEXITED(status));
    }
}

// "--" ends the options of every companion (a name that begins with a dash follows it), and each
// manual lists it among them.
TEST(Companions, EveryManualListsTheEndOfTheOptions)
{
    for (const Companion& c : companions) {
        SCOPED_TRACE(c.name);
        const std::string manual = read_text(joined({MORVANE_SOURCE_DIR, "/man/", c.name, ".1"}));
        EXPECT_NE(manual.find("\n.TP\n.B \\-\\-\n"), std::string::npos);
    }
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, key("-X"), 0x80, 2, {0x00, 0x00}).build());
    EXPECT_EQ(run_program({MORVANE_GET_PATH, disk, "--", "-X", dir.file("x.bin")}).status, 0);
}

// Every companion reads its command line alike: options after operands, a value attached with '='
// or apart, short flags bundled, "--" ending the options; a long name is written whole.
TEST(Companions, ReadTheirCommandLinesAlike)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, {0x00, 0x00}).build());
    const std::string listing = run_program({MORVANE_LS_PATH, "--json", disk}).out;
    ASSERT_FALSE(listing.empty());
    const std::string help = run_program({MORVANE_GET_PATH, "--help"}).out;
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string out;  // "(any)": not compared
        std::string err;  // a part of standard error
    };
    const Case cases[] = {
        {{MORVANE_LS_PATH, disk, "--json"}, 0, listing, ""},
        {{MORVANE_LS_PATH, "--disk=1", disk, "--json"}, 0, listing, ""},
        {{MORVANE_LS_PATH, "--json", "--disk", "1", disk}, 0, listing, ""},
        {{MORVANE_GET_PATH, "-fh"}, 0, help, ""},
        {{MORVANE_GET_PATH, disk, "HELLO", "-fV"}, 0, "(any)", ""},
        {{MORVANE_LS_PATH, "--", "--json"}, 1, "(any)", "morvane-ls: --json: "},
        {{MORVANE_LS_PATH, "--js", disk}, 2, "", "morvane-ls: unknown option: --js\n"},
        {{MORVANE_LS_PATH, "--json=yes", disk}, 2, "", "morvane-ls: unknown option: --json=yes\n"},
        {{MORVANE_TAPE_PATH, "--ext"}, 2, "", "morvane-tape: unknown option: --ext\n"},
        {{MORVANE_TAPE_PATH, "x.t88", "--extract"}, 2, "", "morvane-tape: option needs a value: --extract\n"},
        {{MORVANE_TAPE_PATH, "--extract=", "x.t88"}, 2, "", "morvane-tape: invalid value for --extract: \n"},
        {{MORVANE_RM_PATH, "-fx", disk, "HELLO"}, 2, "", "morvane-rm: unknown option: -fx\n"},
        {{MORVANE_FORMAT_PATH, "a.d88", "b.d88"}, 2, "", "morvane-format: more than one image given: b.d88\n"},
        {{MORVANE_LIST_PATH, "--disk", "1", "--file", "x.bin"}, 2, "", "morvane-list: --disk does not go with --file\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.argv) line += " " + a;
        SCOPED_TRACE(line);
        const RunResult r = run_program(c.argv);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out != "(any)") {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}
