// Every kind of file goes off a disk or a tape and back onto a disk unchanged, with no option:
// morvane-get to NAME.bas, NAME.asc or NAME.bin, or morvane-tape --extract, then morvane-put, which
// tells the kind from the bytes and the name. Where the bytes and the name disagree, the bytes win
// and put says so in one line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Fixture disks and tapes are built in memory, written to a temporary folder and given to the
// built command-line programs as child runs. Each run is judged by its exit status, its messages
// and the files it leaves, with disk images read back through DiskReader. Where a host file is put
// on a disk, put_on_blank_disk does the run and returns the directory entry and contents for the
// test to compare. The tests share constants and helpers but no files, as each makes its own
// TempDir.
const std::string GET = MORVANE_GET_PATH;
const std::string PUT = MORVANE_PUT_PATH;
const std::string LIST = MORVANE_LIST_PATH;
const std::string TAPE = MORVANE_TAPE_PATH;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The two zero bytes are the zero link that closes the chain of lines; put looks for it when it
// decides whether bytes are a tokenised program. No end mark follows, so the result is what --trim
// would keep.
Bytes program(const std::string& text)
{
    Bytes bytes = tokenise(text).lines();
    bytes.insert(bytes.end(), {0x00, 0x00});
    return bytes;
}

// An ASCII save in the machine's bytes: katakana 0xB1, the yen sign 0x5C; not UTF-8.
const Bytes MEMO = bytes_of("10 PRINT \"\xB1\x5C\"\r\n20 END\r\n\x1A");
// Nine bytes with no address in front. Loaded at 0xC000 the last one lies at 0xC000 + 9 - 1 =
// 0xC008, the end address in CODE_FILE, so a change of length here must be carried over there.
const Bytes CODE = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};
// CODE as a machine-code file loaded at 0xC000: start, end (inclusive), the bytes.
const Bytes CODE_FILE = {0x00, 0xC0, 0x08, 0xC0, 0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};

// The size test must come first: std::equal with three iterators reads as many bytes as the prefix
// has, and would run past the end of a shorter file. A prefix test is needed because a disk file
// can be longer than what was put, filled up to whole sectors.
bool starts_with(const Bytes& bytes, const Bytes& prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Stores the host file on a blank disk with no option and gives the disk's entry and contents.
struct Stored {
    RunResult run;
    // Empty when the disk has no file under the expected key; callers assert it before they
    // dereference it, and contents then stays empty too.
    std::optional<FileEntry> entry;
    Bytes contents;
};
// key9 is the directory key expected, six characters of name and three of extension, padded with
// spaces. It is only used for the lookup: put gets no NAME and must derive the same key from the
// host path.
Stored put_on_blank_disk(const TempDir& dir, const std::string& host, const std::string& key9)
{
    // Written anew on each call, so a test that calls this several times with one folder does not
    // find the file of the call before.
    const std::string disk = dir.write("blank.d88", BlankDisk(Media::TwoD).build());
    Stored s;
    s.run = run_program({PUT, disk, host});
    const Bytes image = read_bytes(disk);
    const DiskReader reader(image, Media::TwoD);
    s.entry = reader.file(key9);
    if (s.entry) s.contents = reader.contents(*s.entry);
    // A non-fatal check, so the caller still gets its result and can report its own mismatches
    // too.
    EXPECT_EQ(reader.problems(), std::vector<std::string>{});
    return s;
}

TEST(RoundTrip, EveryKindGoesOffTheDiskAndBackUnchanged)
{
    struct Case {
        const char* name;
        const char* host;
        const char* key9;
        std::uint8_t attribute;
    };
    // One file for each attribute put can choose here: 0x80 tokenised, 0x00 ASCII, 0x01 machine
    // code. The host names carry the matching extension, so put has nothing to remark on and its
    // error output must be empty.
    const Case cases[] = {
        {"GAME", "GAME.bas", "GAME     ", 0x80},
        {"MEMO", "MEMO.asc", "MEMO     ", 0x00},
        {"CODE", "CODE.bin", "CODE     ", 0x01},
    };
    const Bytes image = BlankDisk(Media::TwoD)
                            .file(0, "GAME     ", 0x80, 1, program("10 PRINT \"ｱ\"\n20 GOTO 10\n"))
                            .file(1, "MEMO     ", 0x00, 2, MEMO)
                            .file(2, "CODE     ", 0x01, 3, CODE_FILE)
                            .build();
    const DiskReader original(image, Media::TwoD);
    for (const Case& c : cases)
        for (const bool trim : {false, true}) {
            SCOPED_TRACE(std::string(c.host) + (trim ? " --trim" : ""));
            TempDir dir;
            const std::string disk = dir.write("disk.d88", image);
            const std::string host = dir.file(c.host);
            const RunResult got =
                run_program(trim ? std::vector<std::string>{GET, "--trim", disk, c.name, host}
                                 : std::vector<std::string>{GET, disk, c.name, host});
            ASSERT_EQ(got.status, 0) << got.err;
            const Bytes bytes = read_bytes(host);
            const Stored s = put_on_blank_disk(dir, host, c.key9);
            EXPECT_EQ(s.run.status, 0) << s.run.err;
            EXPECT_EQ(s.run.err, "");
            ASSERT_TRUE(s.entry);
            EXPECT_EQ(s.entry->attribute, c.attribute);
            const Bytes before = original.contents(*original.file(c.key9));
            // The whole sectors come back whole; the contents alone come back as the contents.
            if (!trim) {
                EXPECT_EQ(s.contents, before);
            }
            // With --trim the bytes after the contents may differ between the two disks, so the
            // host file is only required to be the beginning of both.
            EXPECT_TRUE(starts_with(s.contents, bytes));
            EXPECT_TRUE(starts_with(before, bytes));
        }
}

TEST(RoundTrip, ATapesFilesGoOntoADiskAsMorvaneStoresThem)
{
    TempDir dir;
    const Bytes game = program("10 PRINT \"HI\"\n");
    const std::string t88 = dir.write("tape.t88", T88Tape().file("GAME", game).file("MEMO", MEMO).end().build());
    const std::string cmt = dir.write("code.cmt", CmtStream().raw(MonitorFile(0xC000, CODE).build()).build());
    const std::string by_morvane = dir.write("morvane.d88", BlankDisk(Media::TwoD).build());
    // The direct conversion from tape to disk is the reference for the route through extracted
    // host files. Only the T88 tape goes through it, so this disk has GAME and MEMO but no machine
    // code.
    ASSERT_EQ(run_program({MORVANE_PATH, t88, by_morvane}).status, 0);
    const Bytes stored_image = read_bytes(by_morvane);
    const DiskReader stored(stored_image, Media::TwoD);

    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    ASSERT_EQ(run_program({TAPE, "--extract", out, t88}).status, 0);
    ASSERT_EQ(run_program({TAPE, "--extract", out, cmt}).status, 0);
    // A text save is NAME.asc; machine code NAME.bin as the disk holds it, address and all.
    EXPECT_EQ(read_bytes(out + "/offset0.bin"), CODE_FILE);

    struct Case {
        const char* host;
        const char* key9;
        std::uint8_t attribute;
    };
    // put drops the .bin and keeps six characters in upper case: offset0 becomes OFFSET, losing
    // its 0.
    const Case cases[] = {
        {"GAME.bas", "GAME     ", 0x80},
        {"MEMO.asc", "MEMO     ", 0x00},
        {"offset0.bin", "OFFSET   ", 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string host = out + "/" + c.host;
        const Bytes bytes = read_bytes(host);
        const Stored s = put_on_blank_disk(dir, host, c.key9);
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_EQ(s.run.err, "");
        ASSERT_TRUE(s.entry);
        EXPECT_EQ(s.entry->attribute, c.attribute);
        EXPECT_TRUE(starts_with(s.contents, bytes));
        // Compared only where the direct conversion has a file of that key. OFFSET came from the
        // CMT stream, so it takes the other branch, which fails if a BASIC file is the one not
        // found.
        if (const std::optional<FileEntry> by_tape = stored.file(c.key9)) {
            EXPECT_EQ(by_tape->attribute, c.attribute);
            EXPECT_TRUE(starts_with(stored.contents(*by_tape), bytes));
        } else {
            EXPECT_EQ(c.attribute, 0x01) << "morvane stores the BASIC files";
        }
    }
    // The listing is UTF-8: byte 0xB1 becomes ｱ, 0x5C becomes ¥, CR LF becomes a single newline
    // and the closing 0x1A is not printed.
    const RunResult listed = run_program({LIST, "--file", out + "/MEMO.asc"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "10 PRINT \"ｱ¥\"\n20 END\n");
}

TEST(RoundTrip, TheBytesOverruleTheNameAndPutSaysSo)
{
    struct Case {
        const char* host;
        Bytes bytes;
        const char* key9;
        std::uint8_t attribute;
        Bytes stored;
        std::string note;  // after "morvane-put: HOST: "; empty for none
    };
    const Bytes tokenised = program("10 END\n");
    // Only the UTF-8 case is converted: its three katakana become 0xCA 0xDB 0xB0, the newline
    // becomes CR LF and 0x1A is added. The others are stored byte for byte. In the last case 0xB1
    // cannot start a UTF-8 character, and three bytes are too few for the four address bytes of
    // machine code, so no kind fits.
    const Case cases[] = {
        {"typed.bas", bytes_of("10 PRINT \"ﾊﾛｰ\"\n"), "TYPED    ", 0x00, bytes_of("10 PRINT \"\xCA\xDB\xB0\"\r\n\x1A"),
         "stored as text (attribute 0x00): its bytes are UTF-8 text, not a tokenised program as its name says"},
        {"memo.bas", MEMO, "MEMO     ", 0x00, MEMO,
         "stored as an ASCII file (attribute 0x00): its bytes are an ASCII save, not a tokenised program as its name "
         "says"},
        {"hello.asc", MEMO, "HELLO    ", 0x00, MEMO, ""},
        {"code.bas", CODE_FILE, "CODE     ", 0x01, CODE_FILE,
         "stored as a machine-code file (attribute 0x01): its bytes are a machine-code file, not a tokenised program "
         "as its name says"},
        {"game.asc", tokenised, "GAME     ", 0x80, tokenised,
         "stored as a tokenised program (attribute 0x80): its bytes are a tokenised program, not an ASCII file as its "
         "name says"},
        {"odd.bas", {0xB1, 0xB2, 0x0A}, "ODD      ", 0x80, {0xB1, 0xB2, 0x0A},
         "stored as a tokenised program (attribute 0x80), the bytes as they are: they are no program that walks to "
         "its zero link, ASCII save, UTF-8 text or machine-code file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TempDir dir;
        const std::string host = dir.write(c.host, c.bytes);
        const Stored s = put_on_blank_disk(dir, host, c.key9);
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        // The whole error output is compared, so a second line or a note where none is due fails
        // as well.
        EXPECT_EQ(s.run.err, c.note.empty() ? "" : "morvane-put: " + host + ": " + c.note + "\n");
        ASSERT_TRUE(s.entry);
        EXPECT_EQ(s.entry->attribute, c.attribute);
        EXPECT_TRUE(starts_with(s.contents, c.stored));
    }
}

TEST(RoundTrip, AProgramWhoseFirstLinkIs0x001AIsNoEmptyAsciiSave)
{
    // A first line 25 bytes long: its link 0x001A makes 0x1A the file's first byte, as in an
    // ASCII save of no lines.
    const Bytes game = program("10 PRINT \"HELLO, WORLD!!!!\"\n20 END\n");
    // Links are stored low byte first, so 0x001A puts 0x1A in front. This guards the premise: if
    // the text of the first line changes length, the test would no longer reach the case it is
    // for.
    ASSERT_EQ(game[0], 0x1A);
    TempDir dir;
    const std::string host = dir.write("long.bas", game);
    const Stored s = put_on_blank_disk(dir, host, "LONG     ");
    EXPECT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_EQ(s.run.err, "");
    ASSERT_TRUE(s.entry);
    EXPECT_EQ(s.entry->attribute, 0x80);
    EXPECT_TRUE(starts_with(s.contents, game));
    const RunResult listed = run_program({LIST, "--file", host});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "10 PRINT \"HELLO, WORLD!!!!\"\n20 END\n");
}

TEST(RoundTrip, ListFileTakesAnAsciiFileAsGetTrimLeavesIt)
{
    struct Case {
        const char* what;
        Bytes file;  // on the disk
        std::string listing;
    };
    // The second file has no byte above 0x7F, so it is valid UTF-8 as well; its 0x5C must still be
    // listed as ¥, even with the 0x1A gone.
    const Case cases[] = {
        {"the machine's bytes", MEMO, "10 PRINT \"ｱ¥\"\n20 END\n"},
        {"ASCII alone", bytes_of("10 A=1\\2\r\n\x1A"), "10 A=1¥2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).file(0, "MEMO     ", 0x00, 1, c.file).build());
        const std::string host = dir.file("memo.asc");
        ASSERT_EQ(run_program({GET, "--trim", disk, "MEMO", host}).status, 0);
        // Dropping the last byte relies on each case ending in 0x1A. The check makes sure that the
        // listing below really starts from a file without that mark.
        ASSERT_EQ(read_bytes(host), Bytes(c.file.begin(), c.file.end() - 1)) << "no 0x1A";
        const RunResult listed = run_program({LIST, "--file", host});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.err, "");
        EXPECT_EQ(listed.out, c.listing);
    }
}

TEST(RoundTrip, StandardInputIsAFileForPutAndATapeForMorvaneTape)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const Bytes game = program("10 PRINT \"HI\"\n");
    // The string is built from iterators because the program holds zero bytes, at which a C string
    // would end. A NAME given as an operand keeps its case, hence the lower-case key below.
    const RunResult put = run_program({PUT, disk, "-", "game"}, std::string(game.begin(), game.end()));
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.err, "");
    const Bytes image = read_bytes(disk);
    const std::optional<FileEntry> entry = DiskReader(image, Media::TwoD).file("game     ");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attribute, 0x80);
    // With neither a NAME nor a host path there is nothing to derive a key from; the run ends with
    // status 2 and must leave the image as it was.
    const RunResult unnamed = run_program({PUT, disk, "-"}, "10 END\n");
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_NE(unnamed.err.find("standard input (-) needs NAME"), std::string::npos) << unnamed.err;
    EXPECT_EQ(read_bytes(disk), image);

    const Bytes tape = T88Tape().file("GAME", game).file("MEMO", MEMO).end().build();
    const std::string path = dir.write("tape.t88", tape);
    const RunResult by_path = run_program({TAPE, path});
    ASSERT_EQ(by_path.status, 0) << by_path.err;
    // The first line names the source, which differs between the runs, so only the rest is kept,
    // from its newline on. In the shell run $0 is the program and $1 the tape, and exec makes the
    // status seen that of the program itself.
    const std::string listing = by_path.out.substr(by_path.out.find('\n'));
    // From a pipe, and from a file given as standard input: the same listing, under another name.
    for (const RunResult& r : {run_program({TAPE, "-"}, std::string(tape.begin(), tape.end())),
                               run_program({"/bin/sh", "-c", "exec \"$0\" - < \"$1\"", TAPE, path})}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "standard input: T88 tape image" + listing);
    }
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    const RunResult extracted = run_program({TAPE, "--extract", out, "-"}, std::string(tape.begin(), tape.end()));
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(read_bytes(out + "/MEMO.asc"), MEMO);
}

}  // namespace
