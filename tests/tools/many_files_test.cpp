// The file commands on many files at once, run as built on fixture images: morvane-get into a
// folder (names and shell patterns, --list for text listings), morvane-put of several host
// files, morvane-rm by pattern and morvane-list of several programs; each all or nothing where
// it refuses.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

const std::string GET = MORVANE_GET_PATH;
const std::string PUT = MORVANE_PUT_PATH;
const std::string RM = MORVANE_RM_PATH;
const std::string LIST = MORVANE_LIST_PATH;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Two tokenised programs, as the machine saves them.
Bytes hello_program() { return tokenise("10 PRINT \"HELLO\"\n").file_bytes(); }
Bytes game_program() { return tokenise("10 PRINT \"GAME\"\n20 END\n").file_bytes(); }
// What --trim keeps of it: through its zero link, without the end mark.
Bytes game_trimmed()
{
    Bytes b = tokenise("10 PRINT \"GAME\"\n20 END\n").lines();
    b.insert(b.end(), {0x00, 0x00});
    return b;
}
// An ASCII save: CR LF after each line, 0x1A at the end; 0xB1 is the half-width katakana ｱ.
const Bytes SAVED = bytes_of("10 PRINT \"\xB1\"\r\n\x1A");

// HELLO, HELLO.001, GAME, the ASCII save ｱ TXT and the machine code CODE.
BlankDisk five_files()
{
    return BlankDisk(Media::TwoD)
        .file(0, key("HELLO"), 0x80, 2, hello_program())
        .file(1, "HELLO 001", 0x80, 3, hello_program())
        .file(2, key("GAME"), 0x80, 4, game_program())
        .file(3, "\xB1     TXT", 0x00, 5, SAVED)
        .file(4, key("CODE"), 0x01, 6, Bytes{0x00, 0xC0, 0x01, 0xC0, 0xC9, 0x00});
}

// The image in a folder of its own, and an empty folder beside it for the outputs.
struct Folder {
    TempDir dir;
    std::string image;
    std::string out;
    explicit Folder(const BlankDisk& disk) : image(dir.write("disk.d88", disk.build())), out(dir.file("out"))
    {
        ::mkdir(out.c_str(), 0777);
    }
};

}  // namespace

TEST(ManyFiles, GetTakesEveryMatchIntoAFolder)
{
    struct Case {
        std::vector<std::string> args;  // between the image and the folder
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"HELLO*"}, {"HELLO", "HELLO.001"}},
        {{"*.001", "game"}, {"HELLO.001", "GAME"}},
        {{"?A*", "GAME"}, {"GAME"}},
        {{"*"}, {"HELLO", "HELLO.001", "GAME", "\xEF\xBD\xB1.TXT", "CODE"}},
        {{"[c]*"}, {"CODE"}},  // no exact match: the case of the letters is folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Folder s{five_files()};
        std::vector<std::string> argv = {GET, "--trim", s.image};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(s.out + "/");
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        for (const std::string& name : c.written) EXPECT_TRUE(exists(s.out + "/" + name)) << name;
        // --trim: a tokenised program through its zero link, without the end mark after it.
        if (exists(s.out + "/GAME")) {
            EXPECT_EQ(read_bytes(s.out + "/GAME"), game_trimmed());
        }
    }
}

TEST(ManyFiles, GetListWritesEachProgramAsUtf8Text)
{
    Folder s{five_files()};
    const RunResult r = run_program({GET, "--list", s.image, "*", s.out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(read_bytes(s.out + "/HELLO.bas")), "10 PRINT \"HELLO\"\n");
    EXPECT_EQ(text_of(read_bytes(s.out + "/GAME.bas")), "10 PRINT \"GAME\"\n20 END\n");
    EXPECT_EQ(text_of(read_bytes(s.out + "/\xEF\xBD\xB1.TXT.bas")), "10 PRINT \"\xEF\xBD\xB1\"\n");
    // Machine code is no program: passed over, and said so.
    EXPECT_FALSE(exists(s.out + "/CODE.bas"));
    EXPECT_NE(r.err.find("'CODE' is a machine-code file (attribute 0x01), not a BASIC program that can be listed; "
                         "skipped"),
              std::string::npos)
        << r.err;
    // One program to standard output, as morvane-list prints it.
    const RunResult one = run_program({GET, "--list", s.image, "GAME"});
    EXPECT_EQ(one.out, run_program({LIST, s.image, "GAME"}).out);
    EXPECT_EQ(run_program({GET, "--list", s.image, "CODE"}).status, 1);
}

TEST(ManyFiles, GetWritesNothingWhenAnyNameOrOutputIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;  // between the image and the folder
        bool existing;                  // out/GAME exists before the run
        std::string part;
    };
    const Case cases[] = {
        {"a missing name", {"HELLO", "NONE"}, false, "'NONE': no such file on the disk"},
        {"a pattern matching nothing", {"HELLO", "Z*"}, false, "no file matches 'Z*'"},
        {"an output that exists", {"HELLO", "GAME"}, true, "/GAME: exists (--force replaces it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder s{five_files()};
        if (c.existing) s.dir.write("out/GAME", bytes_of("mine"));
        std::vector<std::string> argv = {GET, s.image};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(s.out);
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
        EXPECT_FALSE(exists(s.out + "/HELLO"));
        if (c.existing) {
            EXPECT_EQ(text_of(read_bytes(s.out + "/GAME")), "mine");
        }
    }
    // With --force the existing output is replaced.
    Folder s{five_files()};
    s.dir.write("out/GAME", bytes_of("mine"));
    EXPECT_EQ(run_program({GET, "--force", "--trim", s.image, "HELLO", "GAME", s.out}).status, 0);
    EXPECT_EQ(read_bytes(s.out + "/GAME").size(), game_trimmed().size());
}

TEST(ManyFiles, GetOfSeveralFilesNeedsAFolder)
{
    Folder s{five_files()};
    const struct {
        std::vector<std::string> argv;
        std::string part;
    } cases[] = {
        {{GET, s.image, "HELLO*"}, "'HELLO*' matches 2 files; give a folder as the last operand"},
        {{GET, s.image, "HELLO", "GAME", s.dir.file("none")}, "is not a folder"},
        {{GET, s.image, "HELLO", "GAME", s.dir.file("none/")}, "cannot write into it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const RunResult r = run_program(c.argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
    }
    // A pattern that matches one file is that file, and a folder as OUTPUT takes it.
    EXPECT_EQ(run_program({GET, "--trim", s.image, "G*"}).out, text_of(game_trimmed()));
    EXPECT_EQ(run_program({GET, s.image, "GAME", s.out}).status, 0);
    EXPECT_TRUE(exists(s.out + "/GAME"));
}

TEST(ManyFiles, PutStoresEachFileUnderItsOwnName)
{
    Folder s{BlankDisk(Media::TwoD)};
    const std::string one = s.dir.write("one.txt", bytes_of("10 PRINT 1\n"));
    const std::string two = s.dir.write("two.bas", hello_program());
    const std::string three = s.dir.write("three.bas", game_program());
    const RunResult r = run_program({PUT, s.image, one, two, three});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes stored = read_bytes(s.image);
    DiskReader reader(stored, Media::TwoD);
    ASSERT_TRUE(reader.file(key("ONE")));
    EXPECT_EQ(reader.file(key("ONE"))->attribute, 0x00);
    ASSERT_TRUE(reader.file(key("TWO")));
    ASSERT_TRUE(reader.file(key("THREE")));
    EXPECT_EQ(reader.problems(), std::vector<std::string>{});

    // Two operands: the second is a NAME unless it is the path of a host file.
    Folder named{BlankDisk(Media::TwoD)};
    const std::string a = named.dir.write("a.bas", hello_program());
    const std::string b = named.dir.write("b.bas", game_program());
    EXPECT_EQ(run_program({PUT, named.image, a, "PLAY"}).status, 0);
    EXPECT_EQ(run_program({PUT, named.image, a, b}).status, 0);
    const Bytes stored_both = read_bytes(named.image);
    DiskReader both(stored_both, Media::TwoD);
    EXPECT_TRUE(both.file(key("PLAY")));
    EXPECT_TRUE(both.file(key("A")));
    EXPECT_TRUE(both.file(key("B")));
}

TEST(ManyFiles, PutOfSeveralWritesNothingWhenOneIsRefused)
{
    struct Case {
        const char* name;
        BlankDisk disk;
        std::vector<std::string> files;  // written into the folder, then given in this order
        std::string part;
    };
    const Case cases[] = {
        {"a name on the disk", BlankDisk(Media::TwoD).file(0, key("GAME"), 0x80, 2, game_program()), {"new.bas", "game.bas"},
         "a file 'GAME' is on the disk"},
        {"two files, one name", BlankDisk(Media::TwoD), {"x/same.bas", "same.bas"}, "would both be stored as 'SAME'"},
        {"an empty file", BlankDisk(Media::TwoD), {"new.bas", "empty.bas"}, "is empty"},
        {"too little room", BlankDisk(Media::TwoD).take_clusters(0, 158), {"new.bas", "big.bas"},
         "not enough room for the 2 files: they need 3 clusters, 1 is free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder s{c.disk};
        ::mkdir(s.dir.file("x").c_str(), 0777);
        std::vector<std::string> argv = {PUT, s.image};
        for (const std::string& f : c.files)
            argv.push_back(s.dir.write(f, f == "empty.bas" ? Bytes() : f == "big.bas" ? Bytes(3000, 0x41) : hello_program()));
        const Bytes before = read_bytes(s.image);
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(s.image), before);
    }
}

TEST(ManyFiles, RmRemovesWhatPatternsMatchOrNothing)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> left;  // the keys still on the disk
    };
    const Case cases[] = {
        {{"*.001"}, 0, {key("HELLO"), key("GAME"), "\xB1     TXT", key("CODE")}},
        {{"HELLO*", "hello"}, 0, {key("GAME"), "\xB1     TXT", key("CODE")}},
        {{"*"}, 0, {}},
        {{"HELLO*", "X*"}, 1, {key("HELLO"), "HELLO 001", key("GAME"), "\xB1     TXT", key("CODE")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Folder s{five_files()};
        std::vector<std::string> argv = {RM, s.image};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
        const Bytes after = read_bytes(s.image);
        DiskReader reader(after, Media::TwoD);
        std::vector<std::string> left;
        for (const FileEntry& e : reader.files()) left.push_back(e.key);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(reader.problems(), std::vector<std::string>{});
    }
    // A write-protected file among the matches keeps them all.
    Folder s{five_files().file(5, key("KEEP"), 0x90, 7, hello_program())};
    const Bytes before = read_bytes(s.image);
    const RunResult r = run_program({RM, s.image, "*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'KEEP' is write-protected"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(s.image), before);
}

TEST(ManyFiles, ListHeadsEachOfSeveralPrograms)
{
    Folder s{five_files()};
    const std::string hello = "10 PRINT \"HELLO\"\n";
    const std::string game = "10 PRINT \"GAME\"\n20 END\n";
    const std::string saved = "10 PRINT \"\xEF\xBD\xB1\"\n";
    struct Case {
        std::vector<std::string> names;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"GAME"}, 0, game},
        {{"G*"}, 0, game},
        {{"GAME", "HELLO"}, 0, "==> GAME <==\n" + game + "\n==> HELLO <==\n" + hello},
        {{"*"}, 0, "==> HELLO <==\n" + hello + "\n==> HELLO.001 <==\n" + hello + "\n==> GAME <==\n" + game +
                    "\n==> \xEF\xBD\xB1.TXT <==\n" + saved},
        {{"NONE", "GAME", "HELLO"}, 1, "==> GAME <==\n" + game + "\n==> HELLO <==\n" + hello},
        {{"CODE", "GAME"}, 1, "==> CODE <==\n\n==> GAME <==\n" + game},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        std::vector<std::string> argv = {LIST, s.image};
        argv.insert(argv.end(), c.names.begin(), c.names.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}
