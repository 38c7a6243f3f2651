// Disks as the machine leaves them, built from the facts of the format: an auto-start command in
// the ID sector after the directory, a file from cluster 0, lower-case names; and a disk whose
// image lacks its ID sector. Every command lists and writes them, and none touches the ID sector.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/support/basic_builder.h"
#include "tests/support/json.h"

using namespace fixture;

namespace {

const std::string LS = MORVANE_LS_PATH;
const std::string PUT = MORVANE_PUT_PATH;
const std::string RM = MORVANE_RM_PATH;
const std::string REN = MORVANE_REN_PATH;
const std::string GET = MORVANE_GET_PATH;
const std::string LIST = MORVANE_LIST_PATH;

// The auto-start command of a real data disk, as its ID sector holds it after the bytes 00 01.
const std::string AUTO_START = "KEY 3,\"POLL \":KEY 5,\"POLL P\"+CHR$(13):RUN\"mlf88\"";

// The text goes through the tokeniser, and two zero bytes are put after its last line to close the
// program. Tape files, disk files and host files in these tests all take their program bytes from
// here.
Bytes program(const std::string& text)
{
    Bytes bytes = tokenise(text).lines();
    bytes.insert(bytes.end(), {0x00, 0x00});
    return bytes;
}

// A data disk with the auto-start command: the program "mlf88" in cluster 0, which a data disk
// hands out, and the ASCII file "sampl1" in cluster 1. Read as directory slots, the ID sector's
// bytes would be phantom files on those clusters.
BlankDisk auto_start_disk(Media media)
{
    // The closing 0x1A byte is stored as part of the file. The `--trim` case further down depends
    // on it: there the expected output ends at the CR LF.
    const std::string ascii = "10 PRINT \"SAMPLE\"\r\n\x1a";
    // File names are given padded with spaces to nine characters, so "mlf88" takes four spaces and
    // "sampl1" three. The reader's `key` has the same padded form.
    return BlankDisk(media)
        .auto_start(AUTO_START)
        .file(0, "mlf88    ", 0x80, 0, program("10 PRINT \"POLL\"\n"))
        .file(1, "sampl1   ", 0x00, 1, Bytes(ascii.begin(), ascii.end()));
}

Bytes id_sector_of(const Bytes& image, Media media)
{
    const Layout& l = layout_of(media);
    // A sector that isn't found becomes empty bytes. When the image before the command holds the
    // sector, losing it therefore shows up as a difference in the comparison.
    return sector_of(image, l.dir_cylinder, l.dir_head, l.id_sector).value_or(Bytes{});
}

struct Writer {
    // Follows "2D " or "2HD " in the trace message, so a failure inside the nested loops tells
    // which command and which medium it belongs to.
    const char* what;
    // Runs the command on the disk at `disk` (files beside it in `dir`) and gives its result.
    std::function<RunResult(const TempDir& dir, const std::string& disk)> run;
};

// The entries rely on the files of `auto_start_disk`: "mlf88" has to be there to be replaced or
// renamed, and "sampl1" to be removed. Each run needs a fresh disk, because after the rename, for
// example, "mlf88" is gone.
const Writer WRITERS[] = {
    {"morvane",
     [](const TempDir& dir, const std::string& disk) {
         const std::string tape = dir.write("tape.t88", T88Tape().file("ALPHA", program("10 END\n")).end().build());
         return run_program({MORVANE_PATH, tape, disk});
     }},
    {"morvane-put",
     [](const TempDir& dir, const std::string& disk) {
         // No disk name is passed here, so the command has to settle on one itself, and it must
         // succeed without `--force`.
         return run_program({PUT, disk, dir.write("hello.bas", program("10 PRINT 1\n"))});
     }},
    {"morvane-put --force over a file",
     [](const TempDir& dir, const std::string& disk) {
         // "mlf88" is already on the disk, so `--force` is needed; without it the command ends
         // with status 1.
         return run_program({PUT, "--force", disk, dir.write("hello.bas", program("10 PRINT 1\n")), "mlf88"});
     }},
    {"morvane-rm", [](const TempDir&, const std::string& disk) { return run_program({RM, disk, "sampl1"}); }},
    {"morvane-ren", [](const TempDir&, const std::string& disk) { return run_program({REN, disk, "mlf88", "game"}); }},
};

TEST(MachineDisk, AnAutoStartCommandIsListedAndNoPhantomFiles)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        SCOPED_TRACE(media == Media::TwoD ? "2D" : "2HD");
        TempDir dir;
        const std::string disk = dir.write("data.d88", auto_start_disk(media).build());
        const RunResult text = run_program({LS, disk});
        EXPECT_EQ(text.status, 0) << text.out << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_NE(text.out.find("Auto-start command: " + AUTO_START + "\n"), std::string::npos) << text.out;
        // The newline before the 2 ties the count to the start of a line, so "12 files, " would
        // not match.
        EXPECT_NE(text.out.find("\n2 files, "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("No problems found.\n"), std::string::npos) << text.out;

        const RunResult json = run_program({LS, "--json", disk});
        EXPECT_EQ(json.status, 0) << json.err;
        const std::optional<Json> doc = parse_json(json.out);
        // Must stop the test here, since the next line dereferences `doc`.
        ASSERT_TRUE(doc) << json.out;
        const Json& d = (*doc)["disks"][0];
        EXPECT_EQ(d["id_sector"].text, "auto_start");
        EXPECT_EQ(d["auto_start"].text, AUTO_START);
        EXPECT_EQ(d["files"].size(), 2u);
        EXPECT_TRUE(d["consistent"].boolean);
    }
}

TEST(MachineDisk, EveryWriterWritesItAndLeavesTheIdSectorAsItWas)
{
    for (Media media : {Media::TwoD, Media::TwoHD})
        for (const Writer& w : WRITERS) {
            SCOPED_TRACE(std::string(media == Media::TwoD ? "2D " : "2HD ") + w.what);
            TempDir dir;
            // The image is kept in memory because the command changes the disk file in place; both
            // comparisons below need the earlier bytes.
            const Bytes before = auto_start_disk(media).build();
            const std::string disk = dir.write("data.d88", before);
            const RunResult r = w.run(dir, disk);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            const Bytes after = read_bytes(disk);
            // Without this check, a command that returned 0 and did nothing would pass the ID
            // sector comparison below.
            EXPECT_NE(after, before) << "the command wrote the disk";
            EXPECT_EQ(id_sector_of(after, media), id_sector_of(before, media));
            // Comparing with an empty vector, instead of asking whether the list is empty, makes a
            // failure print the problems themselves.
            EXPECT_EQ(DiskReader(after, media).problems(), std::vector<std::string>{});
            const RunResult ls = run_program({LS, disk});
            EXPECT_EQ(ls.status, 0) << ls.out << ls.err;
        }
}

TEST(MachineDisk, ADiskWithoutAnIdSectorIsListedAndWritten)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        const Layout& l = layout_of(media);
        // Only the description of the disk is shared. `build()` is called again for each run
        // below, so no command sees what another one wrote.
        const BlankDisk without = auto_start_disk(media).drop_sector(l.dir_cylinder, l.dir_head, l.id_sector);
        {
            TempDir dir;
            const RunResult ls = run_program({LS, "--json", dir.write("data.d88", without.build())});
            EXPECT_EQ(ls.status, 0) << ls.out << ls.err;
            const std::optional<Json> doc = parse_json(ls.out);
            ASSERT_TRUE(doc) << ls.out;
            EXPECT_EQ((*doc)["disks"][0]["id_sector"].text, "missing");
        }
        for (const Writer& w : WRITERS) {
            SCOPED_TRACE(std::string(media == Media::TwoD ? "2D " : "2HD ") + w.what);
            TempDir dir;
            const Bytes before = without.build();
            const std::string disk = dir.write("data.d88", before);
            const RunResult r = w.run(dir, disk);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            const Bytes after = read_bytes(disk);
            // There is no ID sector to compare here, so the checks are that the image changed and
            // that the reader finds no problems in it.
            EXPECT_NE(after, before);
            EXPECT_EQ(DiskReader(after, media).problems(), std::vector<std::string>{});
        }
    }
}

// The steps share one disk and build on each other, so their order matters: "sampl1" becomes
// "memo" before "memo" is removed, and the final check expects "mlf88" alone, with its new
// contents.
TEST(MachineDisk, ANameInAnyCaseFindsTheOneFileItMatches)
{
    TempDir dir;
    const std::string disk = dir.write("data.d88", auto_start_disk(Media::TwoD).build());
    const std::string host = dir.write("new.bas", program("10 PRINT 2\n"));
    const RunResult listed = run_program({LIST, disk, "MLF88"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "10 PRINT \"POLL\"\n");
    const RunResult got = run_program({GET, "--trim", disk, "Sampl1"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "10 PRINT \"SAMPLE\"\r\n");

    const RunResult refused = run_program({PUT, disk, host, "MLF88"});
    EXPECT_EQ(refused.status, 1);
    // The message quotes the name as the disk has it, 'mlf88', not as it was typed.
    EXPECT_NE(refused.err.find("a file 'mlf88' is on the disk"), std::string::npos) << refused.err;
    // The match replaces the existing file and keeps its name: the key read back below is still
    // lower-case, though "MLF88" was given.
    EXPECT_EQ(run_program({PUT, "--force", disk, host, "MLF88"}).status, 0);
    EXPECT_EQ(run_program({REN, disk, "SAMPL1", "memo"}).status, 0);
    // Both arguments match the one file "memo". Naming it twice must still give status 0 and leave
    // the other file alone.
    EXPECT_EQ(run_program({RM, disk, "MEMO", "memo"}).status, 0);
    const Bytes after = read_bytes(disk);
    const DiskReader reader(after, Media::TwoD);
    // Has to be an assertion that stops the test, because the next line indexes the first file.
    ASSERT_EQ(reader.files().size(), 1u);
    EXPECT_EQ(reader.files()[0].key, "mlf88    ");
    EXPECT_EQ(run_program({LIST, disk, "mlf88"}).out, "10 PRINT 2\n");
}

TEST(MachineDisk, ANameThatMatchesSeveralButForCaseIsRefused)
{
    TempDir dir;
    // The two names differ only in case yet are separate files, and their programs differ, so a
    // listing shows which one was picked.
    const Bytes image = BlankDisk(Media::TwoD)
                            .file(0, "HELLO    ", 0x80, 1, program("10 PRINT 1\n"))
                            .file(1, "hello    ", 0x80, 2, program("10 PRINT 2\n"))
                            .build();
    const std::string disk = dir.write("two.d88", image);
    const std::string host = dir.write("new.bas", program("10 PRINT 3\n"));
    // "Hello" equals neither name exactly and matches both without regard to case. `--force` is in
    // the table because it must not settle which file is meant.
    const std::vector<std::string> commands[] = {
        {LIST, disk, "Hello"},        {GET, disk, "Hello"}, {RM, disk, "Hello"},
        {REN, disk, "Hello", "other"}, {PUT, "--force", disk, host, "Hello"},
    };
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[0]);
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 1);
        // For the listing and get commands this shows that neither file's contents were printed
        // before the refusal.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("'Hello' is not on the disk, and 'HELLO' and 'hello' differ from it only in case"),
                  std::string::npos)
            << r.err;
        // The whole image must be unchanged after each command, which is also what lets them all
        // share one disk.
        EXPECT_EQ(read_bytes(disk), image);
    }
    // The exact name is the file, whatever others match but for case.
    EXPECT_EQ(run_program({LIST, disk, "hello"}).out, "10 PRINT 2\n");
}

}  // namespace
