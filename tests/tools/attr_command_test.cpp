// morvane-attr, run as built on fixture images, and how the file commands treat a file whose
// write-protect bit (attribute 0x10) is set: rm and ren leave it alone without --force, put
// replaces it only with --force and keeps the bit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Runs the built tools on a small three-file image and judges them by exit status, output text and
// the image read back afterwards. The tests are tables of cases over the disk from three_files().
// The listing cases share one image, while cases that may write start from a fresh one, so none
// sees what an earlier case changed. Bytes kept from before a run are the reference for showing
// that a refused command wrote nothing.
const std::string ATTR = MORVANE_ATTR_PATH;
const std::string RM = MORVANE_RM_PATH;
const std::string REN = MORVANE_REN_PATH;
const std::string PUT = MORVANE_PUT_PATH;

// HELLO (tokenised), GAME (tokenised, write-protected) and DATA.TXT (text).
BlankDisk three_files()
{
    // 0x90 is 0x80 with 0x10 added, and the 0x00 file shows the bit handled apart from 0x80.
    // Expected values and listing order in the tests depend on these slots and attributes.
    return BlankDisk(Media::TwoD)
        .file(0, key("HELLO"), 0x80, 2, Bytes(100, 0x41))
        .file(1, key("GAME"), 0x90, 3, Bytes(100, 0x42))
        .file(2, "DATA  TXT", 0x00, 4, Bytes(100, 0x1A));
}

// Rereads the image on every call, so it sees what the tool has just written. key9 is the
// nine-character directory form, such as "DATA  TXT". A missing file gives -1, which equals no
// expected attribute, so a lost entry fails the comparison.
int attribute_of(const std::string& path, const std::string& key9)
{
    const Bytes image = read_bytes(path);
    const auto entry = DiskReader(image, Media::TwoD).file(key9);
    return entry ? entry->attribute : -1;
}

}  // namespace

TEST(AttrCommand, ShowsTheBitOfEachFile)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", three_files().build());
    const std::string all = "- 0x80 HELLO\nP 0x90 GAME\n- 0x00 DATA.TXT\n";
    struct Case {
        std::vector<std::string> argv;
        std::string out;
    };
    // One pattern gives its matches in directory order: "?A*" takes GAME and DATA.TXT but not
    // HELLO, whose second letter is E. Several arguments keep the order given, so "*.TXT" before
    // "HELLO" lists DATA.TXT first.
    const Case cases[] = {
        {{ATTR, path}, all},
        {{ATTR, "-l", path}, all},
        {{ATTR, path, "game"}, "P 0x90 GAME\n"},
        {{ATTR, path, "*.TXT", "HELLO"}, "- 0x00 DATA.TXT\n- 0x80 HELLO\n"},
        {{ATTR, path, "?A*"}, "P 0x90 GAME\n- 0x00 DATA.TXT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const RunResult r = run_program(c.argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(AttrCommand, SetsAndClearsTheBitAlone)
{
    struct Case {
        std::vector<std::string> args;  // after the image
        int hello, game, data;          // the attributes after
    };
    // Setting turns 0x80 into 0x90 and 0x00 into 0x10; clearing turns 0x90 into 0x80. A file
    // already in the wanted state, like GAME under "*" or HELLO under --unprotect, is no error.
    const Case cases[] = {
        {{"+P", "HELLO"}, 0x90, 0x90, 0x00},
        {{"--protect", "*"}, 0x90, 0x90, 0x10},
        {{"-P", "GAME"}, 0x80, 0x80, 0x00},
        {{"--unprotect", "GAME", "HELLO"}, 0x80, 0x80, 0x00},
        {{"+P", "data.txt"}, 0x80, 0x90, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir dir;
        const Bytes before = three_files().build();
        const std::string path = dir.write("disk.d88", before);
        std::vector<std::string> argv = {ATTR, path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(attribute_of(path, key("HELLO")), c.hello);
        EXPECT_EQ(attribute_of(path, key("GAME")), c.game);
        EXPECT_EQ(attribute_of(path, "DATA  TXT"), c.data);
        const Bytes after = read_bytes(path);
        EXPECT_TRUE(same_outside_sector_data(before, after));
        EXPECT_EQ(DiskReader(after, Media::TwoD).problems(), std::vector<std::string>{});
    }
}

TEST(AttrCommand, ChangesNothingWhenANameIsMissingOrTheDiskIsRefused)
{
    struct Case {
        const char* name;
        BlankDisk disk;
        std::vector<std::string> args;
        std::string part;
        int status;
    };
    // HELLO is valid and comes before the name that fails, so a tool that wrote files one by one
    // would already have set its bit; the byte comparison catches that. Status 1 is a failure met
    // with the disk, 2 a refused command line.
    const Case cases[] = {
        {"a missing name", three_files(), {"+P", "HELLO", "NONE"}, "'NONE': no such file on the disk", 1},
        {"a pattern matching nothing", three_files(), {"+P", "HELLO", "Z*"}, "no file matches 'Z*'", 1},
        {"a write-protected disk", three_files().write_protect(0x10), {"+P", "HELLO"}, "write-protected", 1},
        {"no name", three_files(), {"+P"}, "no NAME given", 2},
        {"both", three_files(), {"+P", "-P", "HELLO"}, "choose one of +P and -P", 2},
        {"-l with a change", three_files(), {"-l", "-P", "HELLO"}, "-l does not go with +P or -P", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes before = c.disk.build();
        const std::string path = dir.write("disk.d88", before);
        std::vector<std::string> argv = {ATTR, path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(path), before);
    }
}

TEST(AttrCommand, AProtectedFileNeedsForceToBeRemovedRenamedOrReplaced)
{
    TempDir dir;
    const std::string host = dir.write("game.bin", Bytes{0x00, 0x00});
    struct Case {
        std::vector<std::string> refused;  // after the image: fails, nothing written
        std::vector<std::string> forced;   // the same with --force: done
        std::string part;
    };
    const Case cases[] = {
        {{RM, "GAME"}, {RM, "--force", "GAME"}, "'GAME' is write-protected (attribute 0x90); --force removes it"},
        {{REN, "GAME", "PLAY"}, {REN, "--force", "GAME", "PLAY"},
         "'GAME' is write-protected (attribute 0x90); --force renames it"},
        {{PUT, host, "GAME"}, {PUT, "--force", host, "GAME"}, "a file 'GAME' is on the disk and write-protected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused[0]);
        TempDir disk_dir;
        const Bytes before = three_files().build();
        const std::string path = disk_dir.write("disk.d88", before);
        // The image goes right after the program, so {RM, "GAME"} becomes RM, path, GAME; begin()
        // + 1 keeps the program from appearing twice.
        std::vector<std::string> argv = {c.refused[0], path};
        argv.insert(argv.end(), c.refused.begin() + 1, c.refused.end());
        const RunResult refused = run_program(argv);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.part), std::string::npos) << refused.err;
        EXPECT_EQ(read_bytes(path), before);
        // The forced run uses the same image file, so it relies on the refused run having left
        // GAME in place and protected.
        argv = {c.forced[0], path};
        argv.insert(argv.end(), c.forced.begin() + 1, c.forced.end());
        const RunResult forced = run_program(argv);
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(DiskReader(read_bytes(path), Media::TwoD).problems(), std::vector<std::string>{});
    }
    // The file put --force wrote over a protected one keeps the bit.
    TempDir disk_dir;
    const std::string path = disk_dir.write("disk.d88", three_files().build());
    // This has to be an ASSERT: had put failed, the old GAME would still carry 0x90 and the check
    // below would pass without any replacement.
    ASSERT_EQ(run_program({PUT, "--force", path, host, "GAME"}).status, 0);
    EXPECT_EQ(attribute_of(path, key("GAME")), 0x90);
}
