// morvane-tokenise and morvane-put --tokenise, run as built: program text into the bytes the
// machine saves, the errors that name line and column with nothing written, the warnings, both
// dialects, and N-BASIC listings made N88-BASIC programs through morvane-list.

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// The build supplies these paths. Tokenise and put are checked against fixed bytes, and list then
// turns their results back into text.
const std::string TOKENISE = MORVANE_TOKENISE_PATH;
const std::string PUT = MORVANE_PUT_PATH;
const std::string LIST = MORVANE_LIST_PATH;

// Copies the characters one for one with no terminator, so program text and captured output can be
// compared with file contents, zero bytes included.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string HELLO = "10 PRINT \"HI\"\n20 GOTO 10\n";
// Line 10 (11 bytes from 0x0001: its link 0x000C), line 20 (10 bytes: 0x0016), the zero link, 0x1A.
const Bytes HELLO_N88 = {0x0C, 0x00, 0x0A, 0x00, 0x91, 0x20, '"', 'H', 'I', '"', 0x00,
                         0x16, 0x00, 0x14, 0x00, 0x89, 0x20, 0x0E, 0x0A, 0x00, 0x00,
                         0x00, 0x00, 0x1A};
// The same in N-BASIC, whose text starts at 0x8021.
const Bytes HELLO_N = {0x2C, 0x80, 0x0A, 0x00, 0x91, 0x20, '"', 'H', 'I', '"', 0x00,
                       0x36, 0x80, 0x14, 0x00, 0x89, 0x20, 0x0E, 0x0A, 0x00, 0x00,
                       0x00, 0x00, 0x1A};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MorvaneTokenise, WritesTheProgramAsADiskFileHoldsIt)
{
    TempDir dir;
    const std::string text = dir.write("hello.txt", bytes_of(HELLO));
    // The last argument is the output path, which the loop reads back through args.back().
    struct Case {
        std::vector<std::string> args;
        Bytes bytes;
    };
    // N88-BASIC is the default dialect, and an option's value may follow as a separate argument or
    // after an equals sign.
    const Case cases[] = {
        {{text, dir.file("a.bas")}, HELLO_N88},
        {{"--dialect", "n88", text, dir.file("b.bas")}, HELLO_N88},
        {{"--dialect=n", text, dir.file("c.bas")}, HELLO_N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv = {TOKENISE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_bytes(c.args.back()), c.bytes);
    }
    // Standard input to standard output.
    const RunResult piped = run_program({TOKENISE, "-", "-"}, HELLO);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(bytes_of(piped.out), HELLO_N88);
}

TEST(MorvaneTokenise, AnExistingOutputIsReplacedOnlyWithForce)
{
    TempDir dir;
    const std::string text = dir.write("hello.txt", bytes_of(HELLO));
    const std::string out = dir.write("out.bas", bytes_of("old"));
    const RunResult refused = run_program({TOKENISE, text, out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "exists")) << refused.err;
    // The old contents must survive the refusal, not just the file's presence.
    EXPECT_EQ(read_bytes(out), bytes_of("old"));
    const RunResult forced = run_program({TOKENISE, "-f", text, out});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(out), HELLO_N88);
}

// A line that cannot be tokenised names the text's line and column; nothing is written.
TEST(MorvaneTokenise, ALineThatCannotBeTokenisedWritesNothing)
{
    // The dialect falls back to n88, so only the WHILE case, which N-BASIC lacks, has to name one.
    struct Case {
        const char* text;
        const char* message;
        const char* dialect = "n88";
    };
    // Columns count from 1 in the text line, its number included, and point at the start of the
    // offending item: in "20 GOTO 70000" the target begins at column 9. &H10000 is 65536, one more
    // than 16 bits hold. The last case has no line to blame, so its message carries only the file
    // name.
    const Case cases[] = {
        {"10 END\nPRINT\n", "t.txt:2:1: no line number; nothing was written"},
        {"10 END\n20 GOTO 70000\n", "t.txt:2:9: a line number above 65529"},
        {"10 A=&H10000\n", "t.txt:1:6: a number out of range"},
        {"10 A=\xE2\x82\xAC\n", "t.txt:1:6: a character the machine's character set does not hold"},
        {"10 \xFF\n", "t.txt:1:4: bytes that are not UTF-8"},
        {"10 CSAVE\"A\"\n", "t.txt:1:4: CSAVE is a keyword of N-BASIC that N88-BASIC has no token for (--keep-as-names"},
        {"10 WHILE A\n", "t.txt:1:4: WHILE is a keyword of N88-BASIC that N-BASIC has no token for", "n"},
        {"\n\n", "t.txt: holds no program line; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new directory for each case, so an out.bas left by an earlier case cannot affect the
        // access() check.
        TempDir dir;
        const std::string text = dir.write("t.txt", bytes_of(c.text));
        const RunResult r = run_program({TOKENISE, "--dialect", c.dialect, text, dir.file("out.bas")});
        EXPECT_EQ(r.status, 1);
        // A substring match: the expected text may stop before the end of the message, as it does
        // in the CSAVE and WHILE cases.
        EXPECT_TRUE(contains(r.err, std::string("morvane-tokenise: ") + dir.path() + "/" + c.message)) << r.err;
        // F_OK asks only whether the file exists; a result other than 0 means no output was
        // created, not even an empty one.
        EXPECT_NE(::access(dir.file("out.bas").c_str(), F_OK), 0);
    }
}

// What the text does not show is said, and the program written.
TEST(MorvaneTokenise, WarnsOfWhatTheTextDoesNotShow)
{
    const RunResult kept = run_program({TOKENISE, "--keep-as-names", "-", "-"}, "10 CSAVE\n20 END\n10 PRINT ｱ\n");
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(contains(kept.err, "standard input:1:4: CSAVE, a keyword of N-BASIC that N88-BASIC lacks, is kept as a name"))
        << kept.err;
    EXPECT_TRUE(contains(kept.err, "standard input:3: line 10 is given again; this later one stands")) << kept.err;
    EXPECT_TRUE(contains(kept.err, "standard input:3:10: a character outside quotes, REM and DATA is dropped")) << kept.err;
    EXPECT_EQ(bytes_of(kept.out), (Bytes{0x08, 0x00, 0x0A, 0x00, 0x91, 0x20, 0x00, 0x0E, 0x00, 0x14, 0x00, 0x81, 0x00,
                                         0x00, 0x00, 0x1A}));
}

TEST(MorvaneTokenise, BadUsageExitsTwo)
{
    // In turn: no arguments, one path, three paths, an unknown dialect, an option without its
    // value, and an option this tool does not take.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-"}, {"-", "-", "x"}, {"--dialect", "n80", "-", "-"}, {"--dialect"}, {"--disk", "1", "-", "-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> argv = {TOKENISE};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, "usage: morvane-tokenise")) << r.err;
    }
}

// put --tokenise stores the program as a tokenised file, or nothing at all.
TEST(MorvanePutTokenise, StoresTheTokenisedProgram)
{
    TempDir dir;
    const std::string image = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const std::string text = dir.write("hello.txt", bytes_of(HELLO));
    // With no name given, the disk name comes from the host file: hello.txt is stored as HELLO.
    const RunResult r = run_program({PUT, "--tokenise", image, text});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Standard input has no file name to borrow, so the disk name is given. This goes onto the
    // same image, so the checks below also show that the second put kept the first program.
    const RunResult n = run_program({PUT, "--tokenise", "--dialect", "n", image, "-", "HELLON"}, HELLO);
    EXPECT_EQ(n.status, 0) << n.err;
    const Bytes written = read_bytes(image);
    const DiskReader disk(written, Media::TwoD);
    for (const auto& [name, bytes] : {std::pair{key("HELLO"), HELLO_N88}, std::pair{key("HELLON"), HELLO_N}}) {
        const auto entry = disk.file(name);
        ASSERT_TRUE(entry.has_value()) << name;
        EXPECT_EQ(entry->attribute, 0x80);
        const Bytes stored = disk.contents(*entry);
        // Compares only as many bytes as the program has, so whatever the disk holds after its
        // 0x1A does not matter. The stored contents must be at least that long.
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(bytes.size())), bytes);
    }
    EXPECT_TRUE(disk.problems().empty());
    // Listed back, each is its text.
    EXPECT_EQ(run_program({LIST, image, "HELLO"}).out, HELLO);
    // No --dialect is given, so morvane-list has to tell the dialect from the program. The two
    // stored programs differ only in their links, which start from 0x8021 here and from 0x0001 in
    // HELLO.
    const RunResult listed_n = run_program({LIST, image, "HELLON"});
    EXPECT_EQ(listed_n.out, HELLO);
    EXPECT_TRUE(contains(listed_n.err, "listed as N-BASIC")) << listed_n.err;
}

TEST(MorvanePutTokenise, ALineThatCannotBeTokenisedLeavesTheDiskAsItWas)
{
    TempDir dir;
    const Bytes blank = BlankDisk(Media::TwoD).build();
    const std::string image = dir.write("disk.d88", blank);
    const RunResult r = run_program({PUT, "--tokenise", image, "-", "BAD"}, "10 END\n20 A=1.5%\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "morvane-put: standard input:2:6: an integer (%) with a fraction; nothing was written"))
        << r.err;
    // Compares the entire image, so a change to the directory or the allocation table would show
    // as well as one to file data.
    EXPECT_EQ(read_bytes(image), blank);
}

TEST(MorvanePutTokenise, BadUsageExitsTwo)
{
    TempDir dir;
    const std::string image = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // --tokenise excludes --text and --machine, while --dialect and --keep-as-names require it.
    // The last case has a valid mix of options but an unknown dialect.
    const std::vector<std::vector<std::string>> cases = {
        {"--tokenise", "--text", image, "x.txt"},
        {"--tokenise", "--machine", "0xC000", image, "x.txt"},
        {"--dialect", "n", image, "x.txt"},
        {"--keep-as-names", image, "x.txt"},
        {"--tokenise", "--dialect", "x", image, "x.txt"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> argv = {PUT};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, "usage: morvane-put")) << r.err;
    }
}

// A PC-8001 program, listed as N-BASIC and tokenised as N88-BASIC, is an N88 program that lists
// the same text: morvane-list --dialect n IMAGE NAME | morvane-put --tokenise IMAGE - NAME.
TEST(MorvanePutTokenise, PortsAnNBasicListingToN88)
{
    TempDir dir;
    // FOR M=0 TO 3 / CONSOLE 0,20,0,1 / IF M=0 THEN 100 ELSE PRINT TAB(2)'X, in N-BASIC's codes.
    const Bytes pc8001 = BasicProgram(0x8021)
                             .line(100, {0x82, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD7, 0x20, 0x14})
                             .line(110, {0x9F, 0x20, 0x11, ',', 0x0F, 0x14, ',', 0x11, ',', 0x12})
                             .line(120, {0x8B, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD8, 0x20, 0x0E, 0x64, 0x00, 0x20, 0x3A, 0xA1,
                                         0x20, 0x91, 0x20, 0xD9, 0x13, ')', 0x3A, 0x8F, 0xE4, 'X'})
                             .file_bytes();
    // The listing hides bytes that the program holds: the 0x3A before ELSE, and the 0x3A and 0x8F
    // before the quote mark. The tokeniser has to put them back, as the expected N88 bytes below
    // require. TAB( is a single code that includes its bracket, so only the closing one is stored
    // as a character.
    const std::string text = "100 FOR M=0 TO 3\n110 CONSOLE 0,20,0,1\n120 IF M=0 THEN 100 ELSE PRINT TAB(2)'X\n";
    BlankDisk source(Media::TwoD);
    source.file(0, key("PC8001"), 0x80, 2, pc8001)
        .file(1, key("TAPE"), 0x80, 3, BasicProgram(0x8021).line(10, {0x9A, '"', 'A', '"'}).file_bytes());
    const std::string from = dir.write("from.d88", source.build());
    const std::string to = dir.write("to.d88", BlankDisk(Media::TwoD).build());

    // Fatal if it fails, because this output is the input of the put that follows.
    const RunResult listed = run_program({LIST, "--dialect", "n", from, "PC8001"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, text);
    // put tokenises as N88-BASIC by default, so the move between dialects happens here, through
    // the text alone.
    const RunResult put = run_program({PUT, "--tokenise", to, "-", "GAME"}, listed.out);
    ASSERT_EQ(put.status, 0) << put.err;
    // The N88 program: N88-BASIC's codes for TO, THEN, ELSE, TAB( and ', its links from 0x0001.
    const Bytes n88 = BasicProgram()
                          .line(100, {0x82, 0x20, 'M', 0xF1, 0x11, 0x20, 0xDC, 0x20, 0x14})
                          .line(110, {0x9D, 0x20, 0x11, ',', 0x0F, 0x14, ',', 0x11, ',', 0x12})
                          .line(120, {0x8B, 0x20, 'M', 0xF1, 0x11, 0x20, 0xDD, 0x20, 0x0E, 0x64, 0x00, 0x20, 0x3A, 0x9F,
                                      0x20, 0x91, 0x20, 0xDE, 0x13, ')', 0x3A, 0x8F, 0xE9, 'X'})
                          .lines();
    const Bytes written = read_bytes(to);
    const DiskReader disk(written, Media::TwoD);
    const auto entry = disk.file(key("GAME"));
    ASSERT_TRUE(entry.has_value());
    const Bytes stored = disk.contents(*entry);
    // lines() leaves out the closing zero link and 0x1A, so this compares the program lines and
    // nothing after them.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n88.size())), n88);
    const RunResult back = run_program({LIST, to, "GAME"});
    EXPECT_EQ(back.out, text);
    // Silence on standard error matters: an N-BASIC program would bring the "listed as N-BASIC"
    // note, so the result is recognised as N88-BASIC without --dialect.
    EXPECT_EQ(back.err, "");

    // A keyword N88-BASIC lacks is an error naming it, or with --keep-as-names a name, said.
    const RunResult tape = run_program({LIST, "--dialect", "n", from, "TAPE"});
    ASSERT_EQ(tape.out, "10 CSAVE\"A\"\n");
    const RunResult refused = run_program({PUT, "--tokenise", to, "-", "TAPE"}, tape.out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "standard input:1:4: CSAVE is a keyword of N-BASIC")) << refused.err;
    const RunResult kept = run_program({PUT, "--tokenise", "--keep-as-names", to, "-", "TAPE"}, tape.out);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(contains(kept.err, "CSAVE, a keyword of N-BASIC that N88-BASIC lacks, is kept as a name")) << kept.err;
    // Kept as a name, CSAVE is stored as plain letters, not as a token, and so the listing reads
    // the same as the N-BASIC original.
    EXPECT_EQ(run_program({LIST, to, "TAPE"}).out, "10 CSAVE\"A\"\n");
}

// The demo's programs, listed from a disk, tokenise back to the bytes the disk holds.
TEST(MorvaneTokenise, ListedProgramsTokeniseBackToTheirBytes)
{
    TempDir dir;
    // Between them these use strings, a remark, several statements on one line, jumps after THEN,
    // ELSE, and constants of different kinds: single digits, 10, 100, 5050, 1.5 and &HFF.
    const std::string programs[] = {
        "10 REM GREETING\n20 PRINT \"HELLO, WORLD\"\n30 END\n",
        "10 FOR I=1 TO 3\n20 PRINT \"AGAIN\";I\n30 NEXT I\n",
        "10 N=0\n20 N=N+1:PRINT N\n30 IF N<10 THEN 20\n40 PRINT \"DONE\";N*1.5\n",
        "10 S=0\n20 FOR I=1 TO 100:S=S+I:NEXT I\n30 IF S=5050 THEN PRINT \"SUM\";S ELSE PRINT \"WRONG\"\n40 PRINT &HFF;1000\n",
    };
    for (const std::string& text : programs) {
        SCOPED_TRACE(text);
        // The fixture's own tokenise() makes the first bytes, so the tool is measured against a
        // second implementation and not against itself.
        const Bytes file = tokenise(text).file_bytes();
        const std::string host = dir.write("p.bas", file);
        // --file makes morvane-list read a program straight from the host, with no disk image.
        const RunResult listed = run_program({LIST, "--file", host});
        // If the listing were not the same text, the comparison of bytes below would prove
        // nothing, so the test stops here.
        ASSERT_EQ(listed.out, text);
        const RunResult back = run_program({TOKENISE, "-", "-"}, listed.out);
        ASSERT_EQ(back.status, 0) << back.err;
        Bytes expected = tokenise(text).lines();
        // The end of a program as the tool writes it: a zero link, then the 0x1A end mark.
        expected.insert(expected.end(), {0x00, 0x00, 0x1A});
        EXPECT_EQ(bytes_of(back.out), expected);
    }
}

}  // namespace
