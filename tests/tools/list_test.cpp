// morvane-list, run as built on fixture images: tokenised and text files listed, the files it
// refuses, the second disk of a file, host files and standard input, CR LF line ends, damaged
// programs and bad usage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// The path comes from a macro the build defines, so the tests start the built executable and judge
// it by its exit status, standard output and standard error.
const std::string LIST = MORVANE_LIST_PATH;

// Attribute bytes for the fixtures' directory entries. The outcome hangs on them: the same program
// bytes are listed under 0x80 (GREET) and refused under 0xA0 (SECRET).
constexpr std::uint8_t TOKENISED = 0x80;
constexpr std::uint8_t TEXT = 0x00;
constexpr std::uint8_t MACHINE = 0x01;
constexpr std::uint8_t ENCRYPTED = 0xA0;  // 0x20 with the tokenised bit

// Program texts in the form LIST prints them, so that each lists as itself.
const std::string GREETING = "10 REM GREETING\n"
                             "20 PRINT \"HELLO\"\n"
                             "30 GOTO 20\n";
// Its text differs from GREETING, so a listing taken from the wrong file or the wrong disk cannot
// pass for the right one.
const std::string COUNTING = "10 FOR I=1 TO 10\n"
                             "20 IF I=5 THEN PRINT \"HALF\"\n"
                             "30 PRINT I*2.5\n"
                             "40 NEXT I\n";

// Copies the characters one for one, without a terminating zero. Values above 0x7F keep their bit
// pattern, so "\xB1" becomes the byte 0xB1 even where char is signed.
Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 2D disk with a tokenised, a text, a machine-code and an encrypted file, and one with a
// katakana name.
BlankDisk sample_disk()
{
    Bytes machine = {0x00, 0xC0, 0x03, 0xC0, 0xC9, 0x00, 0x00, 0xC9};
    Bytes ascii = text_bytes("10 PRINT \"ABC\"\r\n20 END\r\n");
    // The byte 0x1A closes the text. The listing expected for MEMO.TXT holds neither it nor the
    // carriage returns, so the tool has to leave both out.
    ascii.push_back(0x1A);
    // 10 PRINT "ｱｲ": the katakana 0xB1 0xB2.
    Bytes kana = text_bytes("10 PRINT \"\xB1\xB2\"\r\n");
    kana.push_back(0x1A);
    // Each file has a directory slot and a first cluster of its own, 2 to 9. The contents are far
    // below the 2048 bytes of a 2D cluster, so no chain needs a second cluster and none meets
    // another. A name is nine characters, six of name and three of extension, as in "MEMO  TXT".
    BlankDisk disk(Media::TwoD);
    disk.file(0, key("GREET"), TOKENISED, 2, tokenise(GREETING).file_bytes())
        .file(1, "MEMO  TXT", TEXT, 3, ascii)
        .file(2, key("ROUTIN"), MACHINE, 4, machine)
        .file(3, key("SECRET"), ENCRYPTED, 5, tokenise(GREETING).file_bytes())
        .file(4, "\xB1\xB2    001", TEXT, 6, kana)
        .file(5, key("COUNT"), TOKENISED, 7, tokenise(COUNTING).file_bytes())
        // Names morvane can give programs from a tape: a dot in the name part, a name of spaces.
        .file(6, "..    .  ", TOKENISED, 8, tokenise("10 END\n").file_bytes())
        .file(7, "         ", TOKENISED, 9, tokenise("10 STOP\n").file_bytes());
    return disk;
}

// Writes the image to a new folder, puts its path wherever args say IMAGE and runs the lister. The
// placeholder is needed because the path is not known before the folder exists. The run is over
// before dir goes out of scope, so the file outlives the tool's use of it.
RunResult list_on(const Bytes& image, const std::vector<std::string>& args)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", image);
    std::vector<std::string> argv = {LIST};
    for (const std::string& a : args) argv.push_back(a == "IMAGE" ? path : a);
    return run_program(argv);
}

// Names are given as typed: the extension follows a dot, and a character that would be ambiguous
// is a hex escape. For the slot "..    .  " the two dots of the name part are escaped, then come
// the separating dot and the extension's own dot. A name of spaces only is asked for as one
// escaped space.
TEST(MorvaneList, ListsEachBasicFileOfTheDisk)
{
    struct Case {
        const char* name;
        std::string listing;
    };
    const Case cases[] = {
        {"GREET", GREETING},
        {"COUNT", COUNTING},
        {"MEMO.TXT", "10 PRINT \"ABC\"\n20 END\n"},
        {"ｱｲ.001", "10 PRINT \"ｱｲ\"\n"},
        {"\\x2E\\x2E..", "10 END\n"},
        {"\\x20", "10 STOP\n"},
    };
    const Bytes image = sample_disk().build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = list_on(image, {"IMAGE", c.name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.listing);
        EXPECT_EQ(r.err, "");
    }
}

// These requests are well formed, so they end with status 1, not the 2 of bad usage, and leave
// standard output empty.
TEST(MorvaneList, RefusesWhatIsNoBasicProgramAndNamesNotOnTheDisk)
{
    struct Case {
        const char* name;
        const char* says;
    };
    // GREET is on the disk without an extension, so GREET.BAS must not match it. TOOLONGNAME has
    // eleven characters where the name part holds six; it counts as absent and is not cut down to
    // fit.
    const Case cases[] = {
        {"ROUTIN", "machine-code"},
        {"SECRET", "encrypted"},
        {"NOSUCH", "no such file"},
        {"GREET.BAS", "no such file"},
        {"TOOLONGNAME", "no such file"},
    };
    const Bytes image = sample_disk().build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = list_on(image, {"IMAGE", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(r.err.rfind("morvane-list: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
        // The first line end is also the last character, so the message is exactly one line. An
        // empty string would satisfy this as well, but the prefix check has already failed it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// The two files come to their line ends differently: GREET is tokenised and stores none, while
// MEMO.TXT has CR LF in its own bytes. Both must end up with one CR LF per line, not CR CR LF for
// the text file.
TEST(MorvaneList, CrLfEndsEveryLine)
{
    const Bytes image = sample_disk().build();
    for (const char* name : {"GREET", "MEMO.TXT"}) {
        SCOPED_TRACE(name);
        const RunResult lf = list_on(image, {"IMAGE", name});
        const RunResult crlf = list_on(image, {"--crlf", "IMAGE", name});
        EXPECT_EQ(crlf.status, 0) << crlf.err;
        std::string expected;
        for (char c : lf.out) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(crlf.out, expected);
        // Two empty outputs would pass the comparison above; this check rules them out.
        EXPECT_NE(lf.out, crlf.out);
    }
}

// Both disks hold a file named GREET with different programs, so the listing itself shows which
// disk was read. Without --disk it is the first. The option is tried with a separate value and
// with an equals sign.
TEST(MorvaneList, DiskTwoOfAFileOfTwoDisks)
{
    const Bytes first = sample_disk().build();
    const Bytes second = BlankDisk(Media::TwoHD).file(0, key("GREET"), TOKENISED, 2, tokenise(COUNTING).file_bytes()).build();
    const Bytes both = join_disks({first, second});
    const RunResult one = list_on(both, {"IMAGE", "GREET"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, GREETING);
    const RunResult two = list_on(both, {"--disk", "2", "IMAGE", "GREET"});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, COUNTING);
    // A disk number past the last one is a failure of the file, not of usage, hence status 1.
    const RunResult three = list_on(both, {"--disk=3", "IMAGE", "GREET"});
    EXPECT_EQ(three.status, 1);
    EXPECT_EQ(three.out, "");
    EXPECT_NE(three.err.find("no disk 3"), std::string::npos) << three.err;
}

TEST(MorvaneList, ListsATokenisedProgramInAHostFileOrOnStandardInput)
{
    TempDir dir;
    // As a tape carries it: the program, then padding the lister never reaches.
    Bytes program = tokenise(COUNTING).file_bytes();
    // The nine zero bytes follow the end of the program; a lister that read on to the end of the
    // file would fail or print more than COUNTING.
    program.insert(program.end(), 9, 0x00);
    const std::string path = dir.write("count.bin", program);
    const RunResult file = run_program({LIST, "--file", path});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, COUNTING);
    EXPECT_EQ(file.err, "");
    // The string is built from a pair of iterators because the program contains zero bytes, which
    // would end a C string early.
    const RunResult input = run_program({LIST, "--crlf", "--file", "-"}, std::string(program.begin(), program.end()));
    EXPECT_EQ(input.status, 0) << input.err;
    EXPECT_EQ(input.out, "10 FOR I=1 TO 10\r\n20 IF I=5 THEN PRINT \"HALF\"\r\n30 PRINT I*2.5\r\n40 NEXT I\r\n");
    const RunResult missing = run_program({LIST, "--file", dir.file("none.bin")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.bin"), std::string::npos) << missing.err;
}

TEST(MorvaneList, ADamagedProgramIsListedAndFails)
{
    // Line 20 holds 0x80, a code with no keyword; line 30 stops short of its 0x00.
    const Bytes escaped = BasicProgram().line(10, tokenise_body("PRINT 1")).line(20, {0x80}).line(30, tokenise_body("END")).file_bytes();
    Bytes cut = BasicProgram().line(10, tokenise_body("PRINT 1")).lines();
    // A link, the line number 30 (0x1E 0x00) and one byte of body, then nothing. The line starts
    // at offset 8, the offset the message must name.
    cut.insert(cut.end(), {0x01, 0x80, 0x1E, 0x00, 0x91});

    TempDir dir;
    struct Case {
        const char* what;
        Bytes program;
        const char* listing;
        const char* says;
    };
    const Case cases[] = {
        {"a code without a keyword", escaped, "10 PRINT 1\n20 {80}\n30 END\n", "offset 12"},
        {"a line the data cuts off", cut, "10 PRINT 1\n", "ends inside the line at offset 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult file = run_program({LIST, "--file", dir.write("damaged.bin", c.program)});
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(file.out, c.listing);
        EXPECT_NE(file.err.find("damaged program"), std::string::npos) << file.err;
        EXPECT_NE(file.err.find(c.says), std::string::npos) << file.err;
    }
    // The same program on a disk.
    const RunResult disk = list_on(BlankDisk(Media::TwoD).file(0, key("BAD"), TOKENISED, 2, escaped).build(), {"IMAGE", "BAD"});
    // Status 1 together with a full listing: what could be read is still printed, and the status
    // tells a script that the program is damaged.
    EXPECT_EQ(disk.status, 1);
    EXPECT_EQ(disk.out, "10 PRINT 1\n20 {80}\n30 END\n");
    EXPECT_NE(disk.err.find("BAD: damaged program"), std::string::npos) << disk.err;
}

// Unlike a damaged program, a file whose sectors cannot all be found gives no partial listing:
// standard output stays empty.
TEST(MorvaneList, AFileWhoseChainOrSectorsCannotBeReadFails)
{
    const Bytes program = tokenise(GREETING).file_bytes();
    struct Case {
        const char* what;
        Bytes image;
        const char* says;
    };
    // The place where the data of cluster 2, the file's first cluster, lies; dropping that sector
    // leaves directory and FAT intact but the contents unreadable.
    const Place p = cluster_place(Media::TwoD, 2);
    // The FAT entry is changed after file() has written the chain, since the later call has to
    // win. 0xFF marks the cluster free, and the value 2 makes cluster 2 point to itself.
    const Case cases[] = {
        {"a chain through a free cluster", BlankDisk(Media::TwoD).file(0, key("GREET"), TOKENISED, 2, program).fat_entry(2, 0xFF).build(),
         "chain from cluster 2 is broken"},
        {"a chain that loops", BlankDisk(Media::TwoD).file(0, key("GREET"), TOKENISED, 2, program).fat_entry(2, 2).build(),
         "chain from cluster 2 is broken"},
        {"a data sector missing",
         BlankDisk(Media::TwoD).file(0, key("GREET"), TOKENISED, 2, program).drop_sector(p.cylinder, p.head, p.sector).build(),
         "data sector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = list_on(c.image, {"IMAGE", "GREET"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// A PC-8001 program as its tape holds it: text from 0x8021, N-BASIC's codes. The bytes list
// otherwise with N88-BASIC's table (the misreadings of real tapes: BEEP for TO, ROLL for THEN,
// an ELSE that loses its E for CONSOLE).
const Bytes PC8001_PROGRAM = BasicProgram(0x8021)
                                 .line(100, {0x82, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD7, 0x20, 0x14})
                                 .line(110, {0x9F, 0x20, 0x11, ',', 0x0F, 0x14, ',', 0x11, ',', 0x12})
                                 .line(120, {0x8B, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD8, 0x20, 0x0E, 0x64, 0x00, 0x3A, 0x8F, 0xE4, 'X'})
                                 .file_bytes();
const std::string PC8001_N = "100 FOR M=0 TO 3\n110 CONSOLE 0,20,0,1\n120 IF M=0 THEN 100'X\n";
// The same bytes with the other table: numbers and variables stay, keywords change. 0xD7 turns
// from TO into BEEP and 0xD8 from THEN into ROLL.
const std::string PC8001_N88 = "100 FOR M=0 BEEP 3\n110 LSE 0,20,0,1\n120 IF M=0 ROLL 100:REM◢ X\n";
// The N-BASIC note names the program and its first link.
const std::string N_NOTE = "listed as N-BASIC, as its first line link 0x802F (0x8000 or more) shows";

// The dialect by the first link unless --dialect says; a guess of N-BASIC is said on standard
// error, an N88 listing is as it always was.
TEST(MorvaneList, ListsEachDialectWithItsKeywords)
{
    TempDir dir;
    BlankDisk disk(Media::TwoD);
    disk.file(0, key("PC8001"), TOKENISED, 2, PC8001_PROGRAM).file(1, key("GREET"), TOKENISED, 3, tokenise(GREETING).file_bytes());
    const std::string image = dir.write("disk.d88", disk.build());
    const std::string host = dir.write("pc8001.bas", PC8001_PROGRAM);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        // When set, it must occur somewhere in standard error.
        std::string note;  // a part of standard error; empty: nothing there
    };
    const Case cases[] = {
        {{image, "PC8001"}, "", PC8001_N, "morvane-list: " + image + ": PC8001: " + N_NOTE},
        {{"--dialect", "n88", image, "PC8001"}, "", PC8001_N88, ""},
        {{"--dialect=n", image, "PC8001"}, "", PC8001_N, ""},
        {{image, "GREET"}, "", GREETING, ""},
        {{"--dialect", "n88", image, "GREET"}, "", GREETING, ""},
        {{"--dialect", "n", image, "GREET"}, "", "10 REM GREETING\n20 PRINT \"HELLO\"\n30 GOTO 20\n", ""},
        {{"--file", host}, "", PC8001_N, "morvane-list: " + host + ": " + N_NOTE},
        {{"--file", "-"}, std::string(PC8001_PROGRAM.begin(), PC8001_PROGRAM.end()), PC8001_N,
         "morvane-list: standard input: " + N_NOTE},
        {{"--dialect", "n88", "--file", "-"}, std::string(PC8001_PROGRAM.begin(), PC8001_PROGRAM.end()), PC8001_N88, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv = {LIST};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(argv, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        // An empty note needs its own branch, because searching for an empty string succeeds in
        // any text.
        if (c.note.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        }
    }
}

TEST(MorvaneList, BadUsageExitsTwo)
{
    TempDir dir;
    // A sound image, so that the arguments alone can be the cause of a refusal.
    const std::string image = dir.write("disk.d88", sample_disk().build());
    // Too few names, --file combined with an image or with --disk, disk numbers that are zero or
    // no number, options without their value, a flag given one, and unknown or empty dialects. The
    // file x.bin is never created: status 2 shows that usage is judged before the file is opened.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {image},
        {"--file", "x.bin", image},
        {"--disk", "2", "--file", "x.bin"},
        {"--disk", "0", image, "GREET"},
        {"--disk", "two", image, "GREET"},
        {"--file"},
        {"--crlf=1", image, "GREET"},
        {"--dialect", "n80", image, "GREET"},
        {"--dialect", "", image, "GREET"},
        {"--dialect"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {LIST};
        argv.insert(argv.end(), args.begin(), args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: morvane-list"), std::string::npos) << r.err;
    }
}

TEST(MorvaneList, ImagesThatHoldNoBasicDisk)
{
    TempDir dir;
    // On a 2D disk the FAT copies are sectors 14 to 16 of cylinder 18 head 1, and the first of
    // them is the sector after id_sector.
    const Layout& l = layout_of(Media::TwoD);
    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    // The images are written while this table is built, all into one folder, hence the different
    // names. The lister insists on FAT copy 1 even though the other copies are intact. Entry 74
    // belongs to a cluster on the directory track, which must not be free. The tape stream starts
    // with 64 zero bytes, so it has to be recognised behind them.
    const Case cases[] = {
        {"no FAT copy 1", dir.write("nofat.d88", BlankDisk(Media::TwoD).drop_sector(l.dir_cylinder, l.dir_head, l.id_sector + 1).build()),
         "not an N88-BASIC disk image: FAT copy 1"},
        // Said as morvane-get and the manual say it, not as a name the disk lacks.
        {"a byte no N88 FAT holds", dir.write("badfat.d88", BlankDisk(Media::TwoD).fat_entry(20, 0xC9).build()),
         "not an N88-BASIC disk image"},
        {"the directory track not reserved", dir.write("free.d88", BlankDisk(Media::TwoD).fat_entry(74, 0xFF).build()),
         "not an N88-BASIC disk image"},
        {"a raw CMT tape", dir.write("tape.cmt", concat(Bytes(64, 0), CmtStream().program("GREET", BasicProgram().line(10, {0x8F})).build())),
         "is a raw CMT tape stream, not a D88 disk image"},
        {"a T88 tape", dir.write("tape.t88", T88Tape().file("GREET", text_bytes("10 REM\r\n\x1A")).end().build()),
         "is a T88 tape image, not a D88 disk image"},
        {"missing", dir.file("none.d88"), "cannot open"},
        {"a folder", dir.path(), "directory"},
        {"another media type", dir.write("1dd.d88", BlankDisk(Media::TwoD).media_type(0x40).build()), "media type 0x40"},
        {"short", dir.write("short.d88", Bytes(100, 0)), "D88 header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GREET is asked for in each case, yet the message must be about the image and not about a
        // name it lacks.
        const RunResult r = run_program({LIST, c.path, "GREET"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
