// morvane-get, morvane-put, morvane-rm and morvane-ren, run as built on fixture images: what they
// store and take off, checked with the independent reader and with morvane-ls; the round trips;
// what they refuse, with the image left byte for byte as it was.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "basic/listing.h"
#include "tests/support/basic_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Runs the built commands on disk images made in memory and judges them by exit status, by
// messages and by what ends up in the image. A Disk object owns a temporary folder with one image
// in it; tests put host files in the same folder, run a command through expect_ok or
// expect_failure and then take a new reader over the changed image. Successful changes are mostly
// followed by expect_consistent, while refusals compare the image with a copy taken before the
// command. Usage errors end with status 2 and are checked by hand, because expect_failure accepts
// only 1.
const std::string GET = MORVANE_GET_PATH;
const std::string PUT = MORVANE_PUT_PATH;
const std::string RM = MORVANE_RM_PATH;
const std::string REN = MORVANE_REN_PATH;
const std::string LS = MORVANE_LS_PATH;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A program of n lines, as a tokenised file holds it, ending in its zero link.
Bytes program_of(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i) text += std::to_string(i * 10) + " PRINT \"LINE " + std::to_string(i) + "\"\n";
    Bytes bytes = tokenise(text).lines();
    // The two zero bytes belong to the program: get with --trim must return them and stop right
    // behind them.
    bytes.insert(bytes.end(), {0x00, 0x00});
    return bytes;
}

// A disk in a private folder, with the checks every test makes after a command.
class Disk {
public:
    explicit Disk(const BlankDisk& disk) : media_(disk.media()), path_(dir_.write("disk.d88", disk.build())) {}
    const std::string& path() const { return path_; }
    std::string host(const std::string& name, const Bytes& bytes) const { return dir_.write(name, bytes); }
    // Gives a path in the folder without creating anything, for outputs that a command has to
    // create itself.
    std::string file(const std::string& name) const { return dir_.file(name); }
    Bytes image() const { return read_bytes(path_); }
    // The reader over the image as it is now.
    DiskReader reader()
    {
        // The image is read again on each call because commands change it from another process.
        // The bytes are kept in now_ and replaced by the next call, the one inside
        // expect_consistent included, so the tests finish with one reader before they ask for
        // another.
        now_ = image();
        return DiskReader(now_, media_);
    }
    // The disk passes morvane-ls and the independent reader's checks.
    void expect_consistent()
    {
        // Two separate judges are used on purpose: morvane-ls has to report success, and the test
        // reader, which does not go through the commands, has to find no problems.
        const RunResult ls = run_program({LS, path_});
        EXPECT_EQ(ls.status, 0) << ls.out << ls.err;
        EXPECT_EQ(reader().problems(), std::vector<std::string>{});
    }

private:
    TempDir dir_;
    Media media_;
    std::string path_;
    Bytes now_;
};

// Runs a command and expects it to succeed in silence.
void expect_ok(const std::vector<std::string>& argv)
{
    const RunResult r = run_program(argv);
    // Only standard error has to be empty; what the command prints on standard output is not
    // looked at.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Runs a command and expects it to fail with one line on standard error holding `part`.
void expect_failure(const std::vector<std::string>& argv, const std::string& part)
{
    const RunResult r = run_program(argv);
    // Exactly 1 is asked for, so a command line rejected with status 2 does not pass as the
    // expected failure. Standard output must stay empty, so a refused get has not sent out part of
    // a file.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
}

TEST(FileCommands, TokenisedRoundTrip)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        SCOPED_TRACE(media == Media::TwoD ? "2D" : "2HD");
        Disk disk{BlankDisk(media)};
        const Bytes program = program_of(300);
        expect_ok({PUT, disk.path(), disk.host("game.bas", program)});
        DiskReader r = disk.reader();
        // Directory keys are nine bytes, six for the name and three for the extension, padded with
        // spaces. The host name game.bas gives GAME in capitals, and its extension is not carried
        // over.
        const auto entry = r.file("GAME     ");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->attribute, 0x80);
        Bytes whole = r.contents(*entry);
        // The disk stores whole 256-byte sectors and the reader returns all of them, so the
        // program is only the front part of the contents. That is why the comparison is by prefix,
        // and why get without --trim returns more than was put in.
        ASSERT_EQ(whole.size() % 256, 0u);
        ASSERT_GE(whole.size(), program.size());
        EXPECT_EQ(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(program.size())), program);
        disk.expect_consistent();

        const RunResult trimmed = run_program({GET, "--trim", disk.path(), "GAME"});
        EXPECT_EQ(trimmed.status, 0) << trimmed.err;
        EXPECT_EQ(bytes_of(trimmed.out), program);
        const RunResult all = run_program({GET, disk.path(), "GAME"});
        EXPECT_EQ(bytes_of(all.out), whole) << "every byte of the file's sectors";
    }
}

TEST(FileCommands, TextRoundTrip)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const std::string text = "10 PRINT \"¥ｱｲｳ\\\"\n20 REM ♥▁ \\xF8\n30 END\n";
    expect_ok({PUT, disk.path(), disk.host("hello.txt", bytes_of(text))});
    DiskReader r = disk.reader();
    const auto entry = r.file("HELLO    ");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attribute, 0x00);
    // Host text is UTF-8 and each character becomes one byte: the yen sign is 0x5C, the backslash
    // 0xFC, the three katakana 0xB1 to 0xB3, and the typed escape \xF8 the single byte 0xF8. Line
    // ends turn into CR LF, and 0x1A closes the file.
    const std::string file = "10 PRINT \"\x5C\xB1\xB2\xB3\xFC\"\r\n20 REM \xE9\x80 \xF8\r\n30 END\r\n\x1A";
    EXPECT_EQ(text_of(r.contents(*entry)).substr(0, file.size()), file);
    std::string listed;
    EXPECT_FALSE(list_ascii(r.contents(*entry), listed).damaged());
    // Listing the stored bytes must give back the very text that was put in, the escape for 0xF8
    // included, so the conversion loses nothing in either direction.
    EXPECT_EQ(listed, text);
    disk.expect_consistent();
    const RunResult got = run_program({GET, "--trim", disk.path(), "HELLO"});
    EXPECT_EQ(got.out, file.substr(0, file.size() - 1)) << "up to and not including the 0x1A";
}

// An editor's byte-order mark at the start of a text file is no character of the program.
TEST(FileCommands, TextWithAByteOrderMark)
{
    Disk disk{BlankDisk(Media::TwoD)};
    // The literal is split after the mark because a hex escape in C++ takes in every hex digit
    // that follows, and the 1 and 0 of the line number would become part of it.
    expect_ok({PUT, disk.path(), disk.host("bom.txt", bytes_of("\xEF\xBB\xBF" "10 END\n"))});
    const auto entry = disk.reader().file("BOM      ");
    ASSERT_TRUE(entry);
    const std::string file = "10 END\r\n\x1A";
    EXPECT_EQ(text_of(disk.reader().contents(*entry)).substr(0, file.size()), file);
}

TEST(FileCommands, KindsAndTheirAttributes)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string host_name;
        std::string content;
        std::string key;
        std::uint8_t attribute;
        // Compared with the front of the contents only, since the rest of the last sector follows
        // it.
        std::string stored;
    };
    // Options win over the extension. Machine code gets four bytes in front, start and inclusive
    // end, low byte first: three bytes at 0xC000 end at 0xC002, giving 00 C0 02 C0, and one byte
    // at 65535 starts and ends at 0xFFFF. Strings with zero bytes carry an explicit length, as a
    // plain literal would stop at the first zero. The zero closing the --ascii case shows that no
    // 0x1A was put behind the text.
    const Case cases[] = {
        {".asc is text", {}, "prog.asc", "10 END\n", "PROG     ", 0x00, "10 END\r\n\x1A"},
        {".TXT is text", {}, "NOTE.TXT", "A\n", "NOTE     ", 0x00, "A\r\n\x1A"},
        {"--tokenised over .txt", {"--tokenised"}, "raw.txt", "A\n", "RAW      ", 0x80, "A\n"},
        {"--text over .bin", {"--text"}, "x.bin", "B", "X        ", 0x00, "B\r\n\x1A"},
        // The machine's bytes as they are: no conversion, no end mark added.
        {"--ascii over .bas", {"--ascii"}, "memo.bas", "10 \xB1\n", "MEMO     ", 0x00, std::string("10 \xB1\n\0", 6)},
        {"machine code, inclusive end", {"--machine", "0xC000"}, "code.bin", "\x01\x02\x03", "CODE     ", 0x01,
         std::string("\x00\xC0\x02\xC0\x01\x02\x03", 7)},
        {"machine code at &H", {"--machine=&H100"}, "low.bin", "\xAA", "LOW      ", 0x01, std::string("\x00\x01\x00\x01\xAA", 5)},
        {"machine code, decimal", {"--machine", "65535"}, "top.bin", "\x55", "TOP      ", 0x01, "\xFF\xFF\xFF\xFF\x55"},
        {"long name cut to six", {"--tokenised"}, "longfilename.bas", "Z", "LONGFI   ", 0x80, "Z"},
        {"katakana name", {"--tokenised"}, "ｹﾞｰﾑ.bas", "Z", "\xB9\xDE\xB0\xD1     ", 0x80, "Z"},
        {"no extension", {"--tokenised"}, "plain", "Z", "PLAIN    ", 0x80, "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk{BlankDisk(Media::TwoD)};
        std::vector<std::string> argv = {PUT};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(disk.path());
        argv.push_back(disk.host(c.host_name, bytes_of(c.content)));
        expect_ok(argv);
        DiskReader r = disk.reader();
        const auto entry = r.file(c.key);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->attribute, c.attribute);
        EXPECT_EQ(text_of(r.contents(*entry)).substr(0, c.stored.size()), c.stored);
        disk.expect_consistent();
    }
}

TEST(FileCommands, TwoKindsAtOnceAreAUsageError)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const Bytes before = disk.image();
    const std::string host = disk.host("memo.asc", bytes_of("10 END\r\n\x1A"));
    // The clash is refused in either order and also when one of the options takes a value. The
    // host file ends in .asc, so a command that ignored the options would still have a kind to
    // fall back on.
    const std::vector<std::string> pairs[] = {
        {"--ascii", "--text"}, {"--tokenised", "--ascii"}, {"--ascii", "--machine", "0xC000"}, {"--text", "--tokenised"}};
    for (const auto& options : pairs) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        std::vector<std::string> argv = {PUT};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {disk.path(), host});
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("choose one of --text, --tokenised, --ascii and --machine"), std::string::npos) << r.err;
        EXPECT_EQ(disk.image(), before);
    }
}

TEST(FileCommands, NamesAsMorvaneLsShowsThem)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const std::string host = disk.host("a.txt", bytes_of("ABC"));
    expect_ok({PUT, disk.path(), host, "HELLO.001"});
    // After C++ has read the literal, the name holds two backslashes, which is how one backslash
    // byte is typed, so the key has a single 0x5C. Unlike a name made from the host file, a typed
    // name keeps its case, as the next put shows with lower.
    expect_ok({PUT, disk.path(), host, "ｱ\\\\B.X"});
    expect_ok({PUT, disk.path(), host, "lower"});
    DiskReader r = disk.reader();
    EXPECT_TRUE(r.file("HELLO 001"));
    EXPECT_TRUE(r.file("\xB1\\B   X  "));
    EXPECT_TRUE(r.file("lower    "));
    const RunResult ls = run_program({LS, "--json", disk.path()});
    EXPECT_NE(ls.out.find("\"display_name\": \"HELLO.001\""), std::string::npos) << ls.out;
    for (const char* name : {"HELLO.001", "ｱ\\\\B.X", "lower"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run_program({GET, "--trim", disk.path(), name}).out, "ABC\r\n");
    }
}

// A name the disk lacks is refused with the names near it: one character apart, or the same
// name part with another extension.
TEST(FileCommands, NoSuchFileNamesTheNamesNearIt)
{
    Disk disk{BlankDisk(Media::TwoD)
                  .file(0, "HELLO 001", 0x80, 2, {0x00, 0x00})
                  .file(1, key("HELO"), 0x80, 3, {0x00, 0x00})
                  .file(2, key("OTHER"), 0x80, 4, {0x00, 0x00})};
    struct Case {
        std::vector<std::string> argv;
        std::string says;
    };
    // HELLO is near HELLO.001 by its name part and near HELO by one missing letter. Case is set
    // aside when comparing: hell counts as HELL, which differs from HELO in the last letter. The
    // expected texts end with a newline, so a further name in the list would fail the case.
    const Case cases[] = {
        {{GET, disk.path(), "HELLO"}, "'HELLO': no such file on the disk; near it: 'HELLO.001', 'HELO'\n"},
        {{GET, disk.path(), "hell"}, "'hell': no such file on the disk; near it: 'HELO'\n"},
        {{GET, disk.path(), "XYZ"}, "'XYZ': no such file on the disk\n"},
        {{RM, disk.path(), "OTHERS"}, "'OTHERS': no such file on the disk; near it: 'OTHER'\n"},
        {{REN, disk.path(), "HELLO.002", "NEW"}, "'HELLO.002': no such file on the disk; near it: 'HELLO.001'; nothing was renamed\n"},
        // The new name is taken by another file: the missing one is still what is said.
        {{REN, disk.path(), "XYZ", "OTHER"}, "'XYZ': no such file on the disk; nothing was renamed\n"},
        {{MORVANE_LIST_PATH, disk.path(), "HELLO"}, "HELLO: no such file on the disk; near it: 'HELLO.001', 'HELO'\n"},
    };
    const Bytes before = disk.image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[2]);
        const RunResult r = run_program(c.argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(disk.image(), before);
}

TEST(FileCommands, InvalidNamesAreRefused)
{
    struct Case {
        std::vector<std::string> argv_tail;  // after IMAGE FILE
        std::string host_name;
        const char* part;
    };
    // Typed names are refused instead of being cut or repaired. The escape \x2E is a full stop
    // inside the name part, and the listing could not tell it from the one before an extension.
    // The full-width case expects the half-width form of the first character and then of the whole
    // name. The last three cases give no name, so the host file's own name is what gets refused.
    const Case cases[] = {
        {{"A:B"}, "x.bin", "not a valid file name"},
        {{"\\x01AB"}, "x.bin", "not a valid file name"},
        {{"A\\x2EB"}, "x.bin", "would start its extension"},
        {{"SEVENCH"}, "x.bin", "not a file name as morvane-ls shows one"},
        {{"SEVENCH"}, "x.bin", "its name part is longer than 6 bytes"},
        {{"A.BASX"}, "x.bin", "its extension is longer than 3 bytes"},
        {{"\xE3\x83\x8F\xE3\x83\xAD"}, "x.bin",
         "is full-width: the machine has the half-width form, '\xEF\xBE\x8A'; the name is typed '\xEF\xBE\x8A\xEF\xBE\x9B'"},
        {{" A"}, "x.bin", "empty or begins with a space"},
        {{}, "a:b.bin", "made from"},
        {{}, "a.b.bin", "made from"},
        {{}, "caf\xC3\xA9.bin", "no file name can be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Disk disk{BlankDisk(Media::TwoD)};
        const Bytes before = disk.image();
        std::vector<std::string> argv = {PUT, disk.path(), disk.host(c.host_name, {1})};
        argv.insert(argv.end(), c.argv_tail.begin(), c.argv_tail.end());
        expect_failure(argv, c.part);
        EXPECT_EQ(disk.image(), before);
    }
}

TEST(FileCommands, TextThatTheCharacterSetCannotHoldIsRefusedByLineAndColumn)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const Bytes before = disk.image();
    const std::string host = disk.host("bad.txt", bytes_of("10 A\n20 REM caf\xC3\xA9\n"));
    expect_failure({PUT, disk.path(), host}, host + ":2:11: a character the machine's character set does not hold");
    EXPECT_EQ(disk.image(), before);
}

TEST(FileCommands, PutNeverReplacesWithoutForce)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const Bytes old_data = program_of(200);
    expect_ok({PUT, disk.path(), disk.host("game.bas", old_data)});
    const Bytes before = disk.image();
    const std::string new_host = disk.host("new.bas", program_of(3));
    expect_failure({PUT, disk.path(), new_host, "GAME"}, "--force replaces it");
    EXPECT_EQ(disk.image(), before);

    // Slot and chain must be noted before the forced put, because afterwards the entry points at
    // the new data.
    const int old_slot = disk.reader().file("GAME     ")->index;
    const std::vector<int> old_chain = disk.reader().chain(disk.reader().file("GAME     ")->first_cluster);
    expect_ok({PUT, "--force", disk.path(), new_host, "GAME"});
    DiskReader r = disk.reader();
    ASSERT_EQ(r.files().size(), 1u);
    EXPECT_EQ(r.files()[0].index, old_slot) << "the slot kept";
    EXPECT_EQ(run_program({GET, "--trim", disk.path(), "GAME"}).out, text_of(program_of(3)));
    // All the old clusters have to read 0xFF, free, at the end, so the new contents lie in other
    // clusters and not on top of the old ones.
    for (int c : old_chain) EXPECT_EQ(r.fat()[static_cast<std::size_t>(c)], 0xFF) << "old cluster " << c << " freed";
    disk.expect_consistent();
}

TEST(FileCommands, RemoveThenPutOfTheSameSizeReusesTheFreedClusters)
{
    Disk disk{BlankDisk(Media::TwoD)};
    const Bytes big(5000, 0x41);
    expect_ok({PUT, "--tokenised", disk.path(), disk.host("first.bin", big)});
    expect_ok({PUT, "--tokenised", disk.path(), disk.host("second.bin", big)});
    const std::vector<int> freed = disk.reader().chain(disk.reader().file("FIRST    ")->first_cluster);
    // A 2D cluster holds 2048 bytes, so 5000 bytes need three: two full ones and 904 bytes in the
    // third.
    ASSERT_EQ(freed.size(), 3u);
    expect_ok({RM, disk.path(), "FIRST"});
    DiskReader r = disk.reader();
    EXPECT_FALSE(r.file("FIRST    "));
    // The disk keeps three copies of the FAT and each has to show the clusters as free; a removal
    // that updated one copy would leave the others disagreeing.
    for (int copy = 0; copy < 3; ++copy)
        for (int c : freed) EXPECT_EQ(r.fat(copy)[static_cast<std::size_t>(c)], 0xFF) << "copy " << copy;
    disk.expect_consistent();
    expect_ok({PUT, "--tokenised", disk.path(), disk.host("third.bin", Bytes(5000, 0x43))});
    // The chain must match in order as well as in content, so the allocator has to choose as it
    // did for the first file on the blank disk.
    EXPECT_EQ(disk.reader().chain(disk.reader().file("THIRD    ")->first_cluster), freed);
    disk.expect_consistent();
}

TEST(FileCommands, RemoveIsAllOrNothing)
{
    // The attribute 0x90 is the tokenised 0x80 with the write-protect bit 0x10 added. Each file is
    // one cluster long, its FAT entry 0xC1 ending the chain there.
    Disk disk{BlankDisk(Media::TwoD)
                  .directory_entry(0, "KEEP     ", 0x90, 2).fat_entry(2, 0xC1)
                  .directory_entry(1, "ONE      ", 0x80, 3).fat_entry(3, 0xC1)
                  .directory_entry(2, "TWO      ", 0x80, 4).fat_entry(4, 0xC1)};
    const Bytes before = disk.image();
    // ONE stands first in both refused lists, so a command that removed files as it went would
    // already have changed the image before reaching the bad name.
    expect_failure({RM, disk.path(), "ONE", "NONE", "TWO"}, "'NONE': no such file on the disk");
    expect_failure({RM, disk.path(), "ONE", "KEEP"}, "'KEEP' is write-protected");
    EXPECT_EQ(disk.image(), before);
    // A name given twice counts once; the second ONE is not reported as missing.
    expect_ok({RM, disk.path(), "ONE", "TWO", "ONE"});
    EXPECT_EQ(disk.reader().files().size(), 1u);
    expect_ok({RM, "-f", disk.path(), "KEEP"});
    EXPECT_TRUE(disk.reader().files().empty());
    disk.expect_consistent();
}

TEST(FileCommands, RenameInPlace)
{
    Disk disk{BlankDisk(Media::TwoD)
                  .directory_entry(0, "OLD      ", 0x80, 2).fat_entry(2, 0xC1)
                  .directory_entry(1, "OTHER    ", 0x80, 3).fat_entry(3, 0xC1)};
    const Bytes before = disk.image();
    expect_failure({REN, disk.path(), "OLD", "OTHER"}, "'OTHER' is on the disk");
    expect_failure({REN, disk.path(), "NONE", "NEW"}, "no such file");
    expect_failure({REN, disk.path(), "OLD", "A:B"}, "not a valid file name");
    EXPECT_EQ(disk.image(), before);
    expect_ok({REN, disk.path(), "OLD", "NEW.BAS"});
    DiskReader r = disk.reader();
    const auto renamed = r.file("NEW   BAS");
    ASSERT_TRUE(renamed);
    // Slot and first cluster stay as they were: a rename rewrites the name in the entry and moves
    // no data.
    EXPECT_EQ(renamed->index, 0);
    EXPECT_EQ(renamed->first_cluster, 2);
    EXPECT_TRUE(same_outside_sector_data(before, disk.image()));
    disk.expect_consistent();
}

TEST(FileCommands, GetNeverOverwritesWithoutForce)
{
    Disk disk{BlankDisk(Media::TwoD)};
    expect_ok({PUT, disk.path(), disk.host("a.txt", bytes_of("789"))});
    const std::string out = disk.host("out.bin", {1});
    expect_failure({GET, disk.path(), "A", out}, "exists");
    EXPECT_EQ(read_bytes(out), Bytes{1});
    expect_ok({GET, "--trim", "--force", disk.path(), "A", out});
    const Bytes expected = bytes_of("789\r\n");
    EXPECT_EQ(read_bytes(out), expected);
    expect_ok({GET, "--trim", disk.path(), "A", disk.file("fresh.bin")});
    EXPECT_EQ(read_bytes(disk.file("fresh.bin")), expected);
    expect_failure({GET, disk.path(), "NONE", disk.file("none.bin")}, "no such file");
    // The test program returns 1 when the path does not exist, so a get that fails to find its
    // file must not leave an empty output behind.
    EXPECT_EQ(run_program({"/usr/bin/test", "-e", disk.file("none.bin")}).status, 1) << "nothing created";
}

// --force replaces an output file, never the image it reads: by its own path or by a link.
TEST(FileCommands, GetNeverWritesOverTheImage)
{
    Disk disk{BlankDisk(Media::TwoD)};
    expect_ok({PUT, disk.path(), disk.host("a.txt", bytes_of("789"))});
    const Bytes before = disk.image();
    const std::string link = disk.file("link.d88");
    ASSERT_EQ(::symlink(disk.path().c_str(), link.c_str()), 0);
    // The link has another name but leads to the same file, so comparing the path strings would
    // not be enough to protect the image.
    for (const std::string& output : {disk.path(), link}) {
        SCOPED_TRACE(output);
        expect_failure({GET, "--force", disk.path(), "A", output}, "is the disk image itself");
        EXPECT_EQ(disk.image(), before);
    }
}

TEST(FileCommands, SecondDiskOfTheFile)
{
    TempDir dir;
    const std::string path = dir.write("two.d88", join_disks({BlankDisk(Media::TwoD).build(), BlankDisk(Media::TwoD).build()}));
    const std::string host = dir.write("x.txt", bytes_of("5"));
    expect_ok({PUT, "--disk", "2", path, host});
    EXPECT_EQ(run_program({GET, "--trim", "--disk=2", path, "X"}).out, "5\r\n");
    // Without --disk the first disk is meant, and X was stored on the second one only. The calls
    // around this use both spellings, --disk 2 and --disk=2.
    expect_failure({GET, path, "X"}, "no such file");
    expect_failure({GET, "--disk", "3", path, "X"}, "no disk 3");
    expect_ok({REN, "--disk", "2", path, "X", "Y"});
    expect_ok({RM, "--disk", "2", path, "Y"});
}

TEST(FileCommands, RefusedDisksAreLeftAsTheyWere)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        const char* part;
    };
    // Each holds OLD in cluster 2, so that every command has something to work on.
    const auto with_file = [] { return BlankDisk(Media::TwoD).directory_entry(0, "OLD      ", 0x80, 2).fat_entry(2, 0xC1); };
    // In the third-last and the last two cases the fault is in the FAT or the directory: cluster 2
    // leads to cluster 3, which is free on a blank disk, or two entries start at the same cluster
    // 2.
    const Case cases[] = {
        {"write-protected", with_file().write_protect(0x10), "write-protected"},
        {"directory track not reserved", with_file().fat_entry(74, 0xFF), "not an N88-BASIC disk"},
        {"a FAT copy missing", with_file().drop_sector(18, 1, 14), "not an N88-BASIC disk"},
        {"a chain through a free cluster", with_file().fat_entry(2, 3), "damaged"},
        {"cross-linked", with_file().directory_entry(1, "TWIN     ", 0x80, 2), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk{c.disk};
        const Bytes before = disk.image();
        const std::string host = disk.host("new.bas", {1, 2});
        expect_failure({PUT, disk.path(), host}, c.part);
        // Force covers replacing a file or removing a protected one; it does not lift a refusal
        // that concerns the whole disk.
        expect_failure({PUT, "--force", disk.path(), host, "OLD"}, c.part);
        expect_failure({RM, "--force", disk.path(), "OLD"}, c.part);
        expect_failure({REN, disk.path(), "OLD", "NEW"}, c.part);
        EXPECT_EQ(disk.image(), before);
    }
}

// An entry behind the end mark comes back as a file once a store takes the end mark's slot, so
// its name is taken: a second file of that name would stand beside it.
TEST(FileCommands, ANameBehindTheEndMarkIsTaken)
{
    // Slot 1 is left unused and so acts as the end mark, with HIDDEN in slot 2 behind it.
    Disk disk{BlankDisk(Media::TwoD)
                  .directory_entry(0, "GAME     ", 0x80, 2).fat_entry(2, 0xC1)
                  .directory_entry(2, "HIDDEN   ", 0x80, 3).fat_entry(3, 0xC1)};
    const Bytes before = disk.image();
    const std::string host = disk.host("new.bas", program_of(2));
    expect_failure({PUT, disk.path(), host, "HIDDEN"}, "behind the directory's end mark");
    expect_failure({PUT, "--force", disk.path(), host, "HIDDEN"}, "behind the directory's end mark");
    expect_failure({REN, disk.path(), "GAME", "HIDDEN"}, "'HIDDEN' is on the disk");
    EXPECT_EQ(disk.image(), before);

    expect_ok({PUT, disk.path(), host, "NEW"});
    std::vector<std::string> keys;
    for (const FileEntry& f : disk.reader().files()) keys.push_back(f.key);
    // NEW has gone into slot 1, where the end mark was, so the directory now runs on to slot 2 and
    // HIDDEN appears as an ordinary file after it.
    EXPECT_EQ(keys, (std::vector<std::string>{"GAME     ", "NEW      ", "HIDDEN   "}));
    disk.expect_consistent();
}

// An entry behind the end mark, which morvane-ls lists, can be taken off and removed like any.
TEST(FileCommands, AFileBehindTheEndMarkCanBeReadAndRemoved)
{
    const Bytes program = program_of(1);
    BlankDisk image(Media::TwoD);
    image.file(2, "HIDDEN   ", 0x80, 3, program);  // slots 0 and 1 hold the end mark, as on a blank disk
    Disk disk{image};
    // A dash as the output name sends the contents to standard output.
    const RunResult got = run_program({GET, "--trim", disk.path(), "HIDDEN", "-"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(bytes_of(got.out), program);
    expect_ok({RM, disk.path(), "HIDDEN"});
    EXPECT_TRUE(disk.reader().files().empty());
    disk.expect_consistent();
}

TEST(FileCommands, NotEnoughRoom)
{
    Disk disk{BlankDisk(Media::TwoD).take_clusters(1, 157)};  // cluster 158, 159 free
    const Bytes before = disk.image();
    // Three times 2048 bytes fill three clusters exactly, one more than is free. The need is
    // counted before anything is written, so the image keeps every byte.
    expect_failure({PUT, disk.path(), disk.host("big.bin", Bytes(3 * 2048, 1))}, "it needs 3 clusters, 2 are free");
    EXPECT_EQ(disk.image(), before);
}

}  // namespace

// A FIFO given as the image is no disk: every companion says so at once instead of waiting for
// a writer that never comes.
TEST(FileCommands, AFifoAsTheImageFailsAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("image.d88");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> commands = {
        {GET, fifo, "HELLO"}, {PUT, fifo, dir.write("hello.bas", program_of(1))},
        {RM, fifo, "HELLO"},  {REN, fifo, "HELLO", "BYE"},
        {LS, fifo},   {MORVANE_LIST_PATH, fifo, "HELLO"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        // The timeout program ends a command that is still waiting after 20 seconds and then
        // returns 124, so status 1 can only come from a command that gave up by itself. The test
        // fails in that case instead of hanging.
        std::vector<std::string> argv = {"/usr/bin/timeout", "20"};
        argv.insert(argv.end(), command.begin(), command.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err, "");
    }
}
