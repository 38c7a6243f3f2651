// morvane-ls, run as built on fixture images: the listing, its JSON form, every kind of
// inconsistency it reports, and the images it cannot read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/d88_reader.h"
#include "tests/support/json.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Set by the build, so the tests run the finished program and see what a user or a script would
// see.
const std::string LS = MORVANE_LS_PATH;

// The document morvane-ls printed with --json; a test fails on the spot when it does not parse.
Json json_of(const RunResult& r)
{
    std::optional<Json> doc = parse_json(r.out);
    EXPECT_TRUE(doc) << r.out;
    // A document that does not parse is already recorded as a failure above; the empty value
    // spares the caller from reading an empty optional.
    return doc ? *doc : Json{};
}

// A set, so neither the order of the problems nor repeats of one kind matter when a test compares
// it. Tests that care about the number of problems look at the array's size.
std::set<std::string> problem_kinds(const Json& disk)
{
    std::set<std::string> kinds;
    for (const Json& p : disk["problems"].elements) kinds.insert(p["kind"].text);
    return kinds;
}

// Turns a JSON array of numbers into integers in the same order, so that cluster lists can be
// compared as a whole.
std::vector<int> numbers(const Json& array)
{
    std::vector<int> out;
    for (const Json& n : array.elements) out.push_back(static_cast<int>(n.number));
    return out;
}

// Counts line ends, not pieces of text: a message without a final line end counts as 0, so a count
// of 1 also shows that the line was ended.
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first sector of a cluster: 2D clusters are half a track of 16 sectors, 2HD clusters a whole
// track of 26; tracks run cylinder by cylinder, head 0 then head 1.
struct SectorPlace {
    int cylinder, head, sector;
};
// Worked numbers: 2HD cluster 70 is cylinder 35 head 0 sector 1. 2D cluster 2 is cylinder 0 head 1
// sector 1, and 2D cluster 75 is cylinder 18 head 1 sector 9, the second half of that track. The
// cluster number is not checked against the end of the disk.
SectorPlace cluster_start(Media media, int cluster)
{
    if (media == Media::TwoHD) return {cluster / 2, cluster % 2, 1};
    return {cluster / 4, cluster / 2 % 2, cluster % 2 * 8 + 1};
}

// A tokenised file's data begins with its first link: an N88-BASIC program's counts from 0x0001,
// an N-BASIC program's from 0x8021 (the formatted filler 0xE5 0xE5 would read as N-BASIC's).
BlankDisk& program_at(BlankDisk& disk, Media media, int cluster, std::uint16_t first_link = 0x0007)
{
    const SectorPlace at = cluster_start(media, cluster);
    // A whole one-line program: link with the low byte first, line number 10 (0x0A 0x00), one body
    // byte, its closing zero, and a zero link as the end. That line is 6 bytes long, so a program
    // starting at 0x0001 has the first link 0x0007, the default.
    return disk.sector_bytes(at.cylinder, at.head, at.sector,
                             {static_cast<std::uint8_t>(first_link), static_cast<std::uint8_t>(first_link >> 8), 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00});
}

// A 2D disk with three files and a deleted slot: SAMPLE in clusters 1 and 2 (3 sectors in the
// last), GAME.001 in cluster 5, and a katakana name with an attribute bit beyond the kind.
BlankDisk listed_disk()
{
    BlankDisk disk(Media::TwoD);
    // A FAT entry is either the next cluster or, from 0xC1 up, the last cluster with its count of
    // sectors. SAMPLE is 8 sectors in cluster 1 and 3 in cluster 2 (0xC3), 11 in all or 2816
    // bytes. A raw slot is name, extension, attribute and first cluster; a 0x00 as first byte
    // marks it deleted. The attribute 0x90 is the tokenised bit 0x80 plus 0x10.
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1)
        .fat_entry(1, 2)
        .fat_entry(2, 0xC3)
        .directory_slot(1, {0x00, 'O', 'L', 'D', ' ', ' ', ' ', ' ', ' ', ' ', 0x80, 3})
        .directory_entry(2, "GAME  001", 0x00, 5)
        .fat_entry(5, 0xC8)
        .directory_slot(3, {0xB1, 0xB2, 0xB3, ' ', ' ', ' ', 'B', 'A', 'S', 0x90, 6})
        .fat_entry(6, 0xC1);
    // Only the two tokenised files need a first link, since the dialect is read from it. GAME.001
    // is text and keeps the formatted filler.
    program_at(disk, Media::TwoD, 1);
    program_at(disk, Media::TwoD, 6);
    return disk;
}

// Free space: of 160 clusters the files take 1, 2, 5 and 6, and the fixture reserves 0 and the
// directory track's 74 and 75. That leaves 153, times 2048 bytes is 313344. The katakana name is
// padded by characters, not by its three UTF-8 bytes each, so the columns still line up.
const char LISTED_TEXT[] =
    "2D disk (media type 0x00): 160 clusters of 8 sectors (2048 bytes)\n"
    "D88 header: name \"FIXTURE\", not write-protected\n"
    "NAME   EXT ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n"
    "SAMPLE     tokenised           1      11    2816 1-2\n"
    "GAME   001 text                5       8    2048 5\n"
    "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3    BAS tokenised +0x10     6       1     256 6\n"
    "3 files, 153 free clusters, 313344 bytes free\n"
    "No problems found.\n";

// Compares the whole output, so a change to any column, count or line of the listing has to be
// made in LISTED_TEXT as well.
TEST(Ls, ListsTheDirectory)
{
    TempDir dir;
    const Bytes image = listed_disk().build();
    const std::string path = dir.write("disk.d88", image);
    RunResult r = run_program({LS, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, LISTED_TEXT);
    EXPECT_EQ(read_bytes(path), image);  // read only
}

TEST(Ls, NamesEachKindOfFile)
{
    TempDir dir;
    BlankDisk disk(Media::TwoD);
    // The attribute decides the kind, not the contents. The tokenised files begin with 0x01 0x01,
    // a link far below 0x8000, so they are not taken for N-BASIC. In 0x91 the tokenised bit wins
    // over the machine-code bit, and what is left is shown as +0x11.
    disk.file(0, "BAS      ", 0x80, 1, Bytes(10, 0x01))
        .file(1, "ASC      ", 0x00, 2, Bytes(10, 'A'))
        .file(2, "BIN      ", 0x01, 3, Bytes(10, 0xC9))
        .file(3, "LOCKED   ", 0x91, 4, Bytes(10, 0x01));
    const RunResult r = run_program({LS, dir.write("disk.d88", disk.build())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "BAS        tokenised ")) << r.out;
    EXPECT_TRUE(contains(r.out, "ASC        text ")) << r.out;
    EXPECT_TRUE(contains(r.out, "BIN        machine ")) << r.out;
    EXPECT_TRUE(contains(r.out, "LOCKED     tokenised +0x11 ")) << r.out;
}

// The same disk as in the text listing, so both forms must agree on its figures: 153 free
// clusters, 313344 bytes and three files.
TEST(Ls, ListsTheDirectoryAsJson)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", listed_disk().build());
    RunResult r = run_program({LS, "--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json doc = json_of(r);
    EXPECT_EQ(doc["version"].number, 2);
    EXPECT_EQ(doc["image"].text, path);
    EXPECT_EQ(doc["disk_count"].number, 1);
    // The document has an error for the file as a whole and each disk has one of its own; on
    // success both are null.
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_TRUE(doc["consistent"].boolean);
    // Stops the test here if the number of disks is wrong, because the checks below read the first
    // element.
    ASSERT_EQ(doc["disks"].size(), 1u);
    // A reference into doc, which therefore has to stay alive to the end of the test.
    const Json& disk = doc["disks"][0];
    EXPECT_EQ(disk["disk"].number, 1);
    EXPECT_EQ(disk["disk_name"].text, "FIXTURE");
    EXPECT_EQ(disk["disk_name_hex"].text, "46495854555245");
    // The type is checked beside the value so that false means a JSON false and not a null or a
    // member that is absent.
    EXPECT_EQ(disk["write_protected"].type, Json::Type::Boolean);
    EXPECT_FALSE(disk["write_protected"].boolean);
    EXPECT_EQ(disk["media"].text, "2D");
    EXPECT_EQ(disk["media_type"].number, 0);
    EXPECT_EQ(disk["cluster_count"].number, 160);
    EXPECT_EQ(disk["sectors_per_cluster"].number, 8);
    EXPECT_TRUE(disk["error"].is_null());
    EXPECT_EQ(disk["free_clusters"].number, 153);
    EXPECT_EQ(disk["free_bytes"].number, 313344);
    EXPECT_TRUE(disk["consistent"].boolean);
    EXPECT_EQ(disk["problems"].type, Json::Type::Array);
    EXPECT_EQ(disk["problems"].size(), 0u);

    // What the JSON form gives for one file. The name and extension keep their padding and come in
    // hexadecimal too; display_name drops the padding and joins the two with a dot only where
    // there is an extension.
    struct FileCase {
        const char* display_name;
        const char* name;
        const char* extension;
        const char* name_hex;
        const char* extension_hex;
        int index, attribute, other_bits, first_cluster, sectors, bytes;
        bool tokenised;
        std::vector<int> clusters;
    };
    // The index is the directory slot, so GAME.001 has 2 although it is the second file: the
    // deleted slot 1 still counts. For the third file the attribute 144 less the tokenised 128
    // leaves 16 as other bits.
    const FileCase files[] = {
        {"SAMPLE", "SAMPLE", "   ", "53414D504C45", "202020", 0, 128, 0, 1, 11, 2816, true, {1, 2}},
        {"GAME.001", "GAME  ", "001", "47414D452020", "303031", 2, 0, 0, 5, 8, 2048, false, {5}},
        {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3.BAS", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3   ", "BAS", "B1B2B3202020",
         "424153", 3, 144, 16, 6, 1, 256, true, {6}},
    };
    ASSERT_EQ(disk["files"].size(), std::size(files));  // the deleted slot is no file
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const FileCase& want = files[i];
        const Json& f = disk["files"][i];
        SCOPED_TRACE(want.display_name);
        EXPECT_EQ(f["display_name"].text, want.display_name);
        EXPECT_EQ(f["name"].text, want.name);
        EXPECT_EQ(f["extension"].text, want.extension);
        EXPECT_EQ(f["name_hex"].text, want.name_hex);
        EXPECT_EQ(f["extension_hex"].text, want.extension_hex);
        EXPECT_EQ(f["index"].number, want.index);
        EXPECT_EQ(f["attribute"].number, want.attribute);
        EXPECT_EQ(f["other_attribute_bits"].number, want.other_bits);
        EXPECT_EQ(f["tokenised"].boolean, want.tokenised);
        EXPECT_EQ(f["first_cluster"].number, want.first_cluster);
        EXPECT_EQ(numbers(f["clusters"]), want.clusters);
        EXPECT_EQ(f["sectors"].number, want.sectors);
        EXPECT_EQ(f["bytes"].number, want.bytes);
    }
}

// Each tokenised program's dialect by its first link, in the text where it fits and in JSON: an
// N-BASIC program (0x802C, as real PC-8001 tapes hold, and 0x8000) is "tokenised N"; no other
// kind of file has a dialect, nor an encrypted program, whose link is transformed.
TEST(Ls, NamesEachProgramsDialect)
{
    BlankDisk disk(Media::TwoD);
    // Five files of one cluster and one sector each, so apart from name, first cluster and
    // attribute their lines are the same.
    disk.directory_entry(0, "N88   ", 0x80, 1)
        .fat_entry(1, 0xC1)
        .directory_entry(1, "PC8001", 0x80, 2)
        .fat_entry(2, 0xC1)
        .directory_entry(2, "THIRD ", 0x80, 3)
        .fat_entry(3, 0xC1)
        .directory_entry(3, "TEXT  ", 0x00, 4)
        .fat_entry(4, 0xC1)
        .directory_entry(4, "SECRET", 0xA0, 5)
        .fat_entry(5, 0xC1);
    // 0x8000 is the lowest link that counts as N-BASIC. The text file and the encrypted one get it
    // as well, to show that the attribute is looked at before the link.
    program_at(disk, Media::TwoD, 1, 0x0007);
    program_at(disk, Media::TwoD, 2, 0x802C);
    program_at(disk, Media::TwoD, 3, 0x8000);
    program_at(disk, Media::TwoD, 4, 0x8000);
    program_at(disk, Media::TwoD, 5, 0x8000);
    TempDir dir;
    const std::string path = dir.write("disk.d88", disk.build());
    RunResult text = run_program({LS, path});
    EXPECT_EQ(text.status, 0) << text.err;
    // Matched as one block, so the order of the files and the lines between them are checked too.
    EXPECT_TRUE(contains(text.out, "N88        tokenised           1       1     256 1\n"
                                   "PC8001     tokenised N         2       1     256 2\n"
                                   "THIRD      tokenised N         3       1     256 3\n"
                                   "TEXT       text                4       1     256 4\n"
                                   "SECRET     tokenised +0x20     5       1     256 5\n"))
        << text.out;
    RunResult json = run_program({LS, "--json", path});
    const Json doc = json_of(json);
    const Json& files = doc["disks"][0]["files"];
    ASSERT_EQ(files.size(), 5u) << json.out;
    // One entry per file in directory order; a null pointer stands for a JSON null.
    const char* dialects[] = {"n88", "n", "n", nullptr, nullptr};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Separates a dialect that is null from a member left out: a reader of the JSON can count
        // on the key being there for each file.
        ASSERT_TRUE(files[i].has("dialect"));
        if (dialects[i])
            EXPECT_EQ(files[i]["dialect"].text, dialects[i]);
        else
            EXPECT_TRUE(files[i]["dialect"].is_null());
    }
}

// A quote, a backslash, a control byte and a symbol in the name; a zero byte and a line end in
// the extension; beside it a plain name, whose columns line up with it.
BlankDisk escaped_disk()
{
    BlankDisk disk(Media::TwoD);
    // Escaped in the text listing, the name takes 13 columns: three plain characters, 2 for the
    // doubled backslash and 4 each for 0x01 and 0xE0. The extension takes 9: one plain character
    // and two escapes of 4. The zero byte sits in the extension because as first byte of the name
    // it would make the slot a deleted one.
    disk.directory_slot(0, {'A', '"', 'B', '\\', 0x01, 0xE0, 'C', 0x00, '\n', 0x80, 1})
        .fat_entry(1, 0xC1)
        .directory_entry(1, "PLAIN BAS", 0x00, 2)
        .fat_entry(2, 0xC2);
    program_at(disk, Media::TwoD, 1);
    return disk;
}

// The line end in the extension has to come out as an escape; printed raw it would split the
// file's line in two and break anything that reads the listing line by line.
TEST(Ls, EscapesNamesInTextAndKeepsTheColumns)
{
    TempDir dir;
    RunResult text = run_program({LS, dir.write("disk.d88", escaped_disk().build())});
    EXPECT_EQ(text.status, 0);
    // The name takes 13 columns and the extension 9: the header and the plain name are padded so.
    EXPECT_TRUE(contains(text.out, "NAME          EXT       ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n"
                                   "A\"B\\\\\\x01\\xE0 C\\x00\\x0A tokenised           1       1     256 1\n"
                                   "PLAIN         BAS       text                2       2     512 2\n"))
        << text.out;
}

// JSON gives the characters for people to read and the hex fields for exact work. The bytes 0x01,
// 0x00 and 0x0A all turn into U+FFFD, so the name alone cannot be turned back into bytes.
TEST(Ls, GivesPlainNamesInJsonBesideTheBytes)
{
    TempDir dir;
    RunResult r = run_program({LS, "--json", dir.write("disk.d88", escaped_disk().build())});
    EXPECT_EQ(r.status, 0);
    const Json doc = json_of(r);
    const Json& f = doc["disks"][0]["files"][0];
    // 0x5C is the yen sign and 0xE0 a double line on the machine; bytes with no character are
    // U+FFFD. No escape is left in the text.
    EXPECT_EQ(f["name"].text, "A\"B\xC2\xA5\xEF\xBF\xBD\xE2\x95\x90");
    EXPECT_EQ(f["extension"].text, "C\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(f["display_name"].text, "A\"B\xC2\xA5\xEF\xBF\xBD\xE2\x95\x90.C\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(f["name_hex"].text, "4122425C01E0");
    EXPECT_EQ(f["extension_hex"].text, "43000A");
}

// With no files the listing leaves out the row of column titles but keeps the count. Free space is
// 154 clusters less 2, so 152 times 6656 bytes, 1011712.
TEST(Ls, ListsAnEmpty2HDDisk)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", BlankDisk(Media::TwoHD).build());
    RunResult r = run_program({LS, path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The fixture reserves cluster 0 and the directory track's cluster 70.
    EXPECT_EQ(r.out, "2HD disk (media type 0x20): 154 clusters of 26 sectors (6656 bytes)\n"
                     "D88 header: name \"FIXTURE\", not write-protected\n"
                     "0 files, 152 free clusters, 1011712 bytes free\n"
                     "No problems found.\n");
}

// The base disk of the cases below: SAMPLE in clusters 1 and 2, consistent until spoilt.
BlankDisk base_disk(Media media)
{
    BlankDisk disk(media);
    // The count 0xC3 is valid on both media, so the same entries make a 2D file of 8 + 3 sectors
    // and a 2HD file of 26 + 3. The clusters from 3 up stay free apart from the reserved ones, and
    // the cases below use them for what they add.
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC3);
    program_at(disk, media, 1);
    return disk;
}

// ---- the D88 header and several disks in one file ------------------------------------------------

TEST(Ls, ShowsTheWriteProtectFlagAndTheDiskName)
{
    // Header bytes to set and how each is expected in the text listing and in JSON.
    struct Case {
        const char* what;
        std::uint8_t protect;
        Bytes name;
        const char* line;
        const char* json_name;
        const char* name_hex;
    };
    // Byte 0x1A protects when it is anything but zero, and its value is shown. The backslash byte
    // 0x5C is doubled in the text and a yen sign in JSON. A name of 17 bytes fills its field, so
    // the tool must not depend on a zero byte to end it.
    const Case cases[] = {
        {"not protected", 0x00, {'G', 'A', 'M', 'E', 'S'}, "D88 header: name \"GAMES\", not write-protected\n", "GAMES",
         "47414D4553"},
        {"protected", 0x10, {}, "D88 header: no name, write-protected (byte 0x1A is 0x10)\n", "", ""},
        {"any other byte protects too", 0x01, {0xB1, 0x5C}, "D88 header: name \"\xEF\xBD\xB1\\\\\", write-protected (byte 0x1A is 0x01)\n",
         "\xEF\xBD\xB1\xC2\xA5", "B15C"},
        {"a name of all 17 bytes", 0x00, Bytes(17, 'N'), "D88 header: name \"NNNNNNNNNNNNNNNNN\", not write-protected\n",
         "NNNNNNNNNNNNNNNNN", "4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes image = base_disk(Media::TwoD).write_protect(c.protect).disk_name(c.name).build();
        const std::string path = dir.write("disk.d88", image);
        RunResult text = run_program({LS, path});
        EXPECT_EQ(text.status, 0) << text.err;
        // Searching for the neighbouring lines as well pins the header line between the media line
        // and the column titles.
        EXPECT_TRUE(contains(text.out, "(2048 bytes)\n" + std::string(c.line) + "NAME ")) << text.out;
        RunResult json = run_program({LS, "--json", path});
        // Write protection is a property of the disk, not a fault: the status stays 0.
        EXPECT_EQ(json.status, 0);
        const Json doc = json_of(json);
        const Json& disk = doc["disks"][0];
        EXPECT_EQ(disk["write_protected"].type, Json::Type::Boolean);
        EXPECT_EQ(disk["write_protected"].boolean, c.protect != 0);
        EXPECT_EQ(disk["disk_name"].text, c.json_name);
        EXPECT_EQ(disk["disk_name_hex"].text, c.name_hex);
        EXPECT_EQ(read_bytes(path), image);
    }
}

// Disk 1 a 2D disk with SAMPLE, disk 2 a write-protected 2HD disk with GAME.
Bytes two_disks(const std::function<void(BlankDisk&)>& spoil_second = [](BlankDisk&) {})
{
    // Built in steps and spoilt last, so that spoil_second can override what was set here. GAME
    // has the entry 0xC2, one cluster with 2 sectors in use, which makes 512 bytes.
    BlankDisk second = BlankDisk(Media::TwoHD).disk_name({'S', 'E', 'C', 'O', 'N', 'D'}).write_protect(0x10);
    second.directory_entry(0, "GAME  BAS", 0x80, 3).fat_entry(3, 0xC2);
    program_at(second, Media::TwoHD, 3);
    spoil_second(second);
    return join_disks({base_disk(Media::TwoD).build(), second.build()});
}

// With more than one disk each part gets a title with its number and an empty line before the
// next. The second disk has 154 clusters less 2 reserved and 1 used, 151 free, times 6656 bytes is
// 1005056.
TEST(Ls, ListsEveryDiskOfTheFile)
{
    TempDir dir;
    const Bytes image = two_disks();
    const std::string path = dir.write("two.d88", image);
    RunResult r = run_program({LS, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Disk 1 of 2\n"
                     "2D disk (media type 0x00): 160 clusters of 8 sectors (2048 bytes)\n"
                     "D88 header: name \"FIXTURE\", not write-protected\n"
                     "NAME   EXT ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n"
                     "SAMPLE     tokenised           1      11    2816 1-2\n"
                     "1 file, 155 free clusters, 317440 bytes free\n"
                     "No problems found.\n"
                     "\n"
                     "Disk 2 of 2\n"
                     "2HD disk (media type 0x20): 154 clusters of 26 sectors (6656 bytes)\n"
                     "D88 header: name \"SECOND\", write-protected (byte 0x1A is 0x10)\n"
                     "NAME   EXT ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n"
                     "GAME   BAS tokenised           3       2     512 3\n"
                     "1 file, 151 free clusters, 1005056 bytes free\n"
                     "No problems found.\n");
    EXPECT_EQ(read_bytes(path), image);

    RunResult json = run_program({LS, "--json", path});
    EXPECT_EQ(json.status, 0);
    const Json doc = json_of(json);
    EXPECT_EQ(doc["disk_count"].number, 2);
    EXPECT_TRUE(doc["consistent"].boolean);
    ASSERT_EQ(doc["disks"].size(), 2u);
    const Json& first = doc["disks"][0];
    const Json& second = doc["disks"][1];
    EXPECT_EQ(first["disk"].number, 1);
    EXPECT_EQ(first["media"].text, "2D");
    EXPECT_FALSE(first["write_protected"].boolean);
    EXPECT_EQ(first["files"][0]["name"].text, "SAMPLE");
    EXPECT_EQ(first["problems"].size(), 0u);  // the second disk is no size mismatch of the first
    EXPECT_EQ(second["disk"].number, 2);
    EXPECT_EQ(second["media"].text, "2HD");
    EXPECT_EQ(second["disk_name"].text, "SECOND");
    EXPECT_TRUE(second["write_protected"].boolean);
    EXPECT_EQ(second["files"][0]["display_name"].text, "GAME.BAS");
    EXPECT_EQ(second["files"][0]["bytes"].number, 512);
    EXPECT_TRUE(second["consistent"].boolean);
}

TEST(Ls, ListsOneDiskOfTheFile)
{
    TempDir dir;
    const std::string path = dir.write("two.d88", two_disks());
    // Both spellings of the option must do the same; for the bare one the value follows as an
    // argument of its own.
    for (const char* option : {"--disk=2", "--disk"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> argv{LS, option};
        if (std::string(option) == "--disk") argv.push_back("2");
        argv.push_back(path);
        RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        // The title still says 2 of 2: choosing a disk does not change the numbering or the total.
        EXPECT_EQ(r.out.rfind("Disk 2 of 2\n2HD disk", 0), 0u) << r.out;
        EXPECT_FALSE(contains(r.out, "SAMPLE")) << r.out;
        EXPECT_TRUE(contains(r.out, "GAME   BAS tokenised")) << r.out;
    }
    // Here too disk_count stays the number of disks in the file, while the disks array has just
    // the chosen one, under its own number.
    RunResult json = run_program({LS, "--json", "--disk", "1", path});
    EXPECT_EQ(json.status, 0);
    const Json doc = json_of(json);
    EXPECT_EQ(doc["disk_count"].number, 2);
    ASSERT_EQ(doc["disks"].size(), 1u);
    EXPECT_EQ(doc["disks"][0]["disk"].number, 1);
    EXPECT_EQ(doc["disks"][0]["files"][0]["name"].text, "SAMPLE");
}

TEST(Ls, FailsOnADiskNumberPastTheFile)
{
    TempDir dir;
    const std::string path = dir.write("two.d88", two_disks());
    const std::string single = dir.write("one.d88", base_disk(Media::TwoD).build());
    struct Case {
        std::string path;
        const char* disk;
        const char* message;
        int count;
    };
    // The first number past the end in each file. The two cases also cover the plural and the
    // singular of the message.
    const Case cases[] = {
        {path, "3", "there is no disk 3: the file holds 2 disks", 2},
        {single, "2", "there is no disk 2: the file holds 1 disk", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult text = run_program({LS, "--disk", c.disk, c.path});
        // The number is a valid one, so this is a failure with status 1 and a message, without the
        // usage text.
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "morvane-ls: " + c.path + ": " + c.message + "\n");
        // Standard output still holds a complete document with the error in it, so a script can
        // parse the result whatever the status. The line on standard error is the same in both
        // forms.
        RunResult json = run_program({LS, "--json", "--disk", c.disk, c.path});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.err, text.err);
        const Json doc = json_of(json);
        EXPECT_EQ(doc["error"].text, c.message);
        EXPECT_EQ(doc["disk_count"].number, c.count);
        EXPECT_FALSE(doc["consistent"].boolean);
        EXPECT_EQ(doc["disks"].size(), 0u);
    }
}

TEST(Ls, NamesTheDisksThatFail)
{
    // The change made to disk 2, and what must then appear in the listing and on standard error.
    struct Case {
        const char* what;
        std::function<void(BlankDisk&)> spoil_second;
        const char* out;  // a part of the second disk's listing
        const char* err;
    };
    // Freeing cluster 3 leaves GAME pointing to a free cluster: the disk is listed with its
    // problems. An unknown media type stops the listing of that disk altogether, since its layout
    // is not known, but the header is still shown.
    const Case cases[] = {
        {"inconsistent", [](BlankDisk& d) { d.fat_entry(3, 0xFF); }, "Problems:\n  file 0 \"GAME.BAS\": its directory entry",
         "disk 2: the disk is not consistent: see the problems listed\n"},
        {"of another media type", [](BlankDisk& d) { d.media_type(0x10); },
         "Disk 2 of 2\nD88 header: name \"SECOND\", write-protected (byte 0x1A is 0x10)\nNot listed: media type 0x10 is not one",
         "disk 2: media type 0x10 is not one of the BASIC disks this tool knows (0x00 2D, 0x20 2HD)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.write("two.d88", two_disks(c.spoil_second));
        RunResult text = run_program({LS, path});
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(contains(text.out, "SAMPLE     tokenised")) << text.out;  // disk 1 is listed all the same
        EXPECT_TRUE(contains(text.out, c.out)) << text.out;
        // Compared in full: one message, with the number of the disk at fault, and none for disk
        // 1.
        EXPECT_EQ(text.err, "morvane-ls: " + path + ": " + c.err);
        RunResult json = run_program({LS, "--json", path});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.err, text.err);
        const Json doc = json_of(json);
        // One failing disk makes the whole document inconsistent, while each disk keeps its own
        // verdict.
        EXPECT_FALSE(doc["consistent"].boolean);
        EXPECT_TRUE(doc["disks"][0]["consistent"].boolean);
        EXPECT_FALSE(doc["disks"][1]["consistent"].boolean);
        // --disk 1 leaves the failing disk out.
        EXPECT_EQ(run_program({LS, "--disk", "1", path}).status, 0);
    }
}

// ---- disks that are no BASIC disk, and entries BASIC does not see -------------------------------

TEST(Ls, ListsNoPhantomFilesOfADiskThatIsNoBasicDisk)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        std::set<std::string> kinds;
    };
    // Neither disk reserves its directory track in the FAT. That alone must keep the bytes lying
    // there from being listed as files; the first disk also has FAT bytes no BASIC disk would
    // hold.
    const Case cases[] = {
        {"a foreign directory track of 0xE5", foreign_directory_disk(Media::TwoD),
         {"bad_fat_byte", "directory_cluster_not_reserved"}},
        {"a boot disk never formatted for BASIC", boot_disk(Media::TwoHD), {"directory_cluster_not_reserved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.write("disk.d88", c.disk.build());
        RunResult text = run_program({LS, path});
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(contains(text.out, "Not written by the tools: it is no N88-BASIC disk that can be written\n"
                                       "No files listed: the FAT does not reserve the directory track, so it holds no "
                                       "BASIC directory\nProblems:\n"))
            << text.out;
        // Neither the column titles nor a count of files may appear: a count of 0 files would read
        // like an empty BASIC disk.
        EXPECT_FALSE(contains(text.out, "NAME ")) << text.out;
        EXPECT_FALSE(contains(text.out, " files, ")) << text.out;
        RunResult json = run_program({LS, "--json", path});
        EXPECT_EQ(json.status, 1);
        const Json doc = json_of(json);
        const Json& disk = doc["disks"][0];
        EXPECT_EQ(problem_kinds(disk), c.kinds) << json.out;
        EXPECT_EQ(disk["files"].type, Json::Type::Array);
        EXPECT_EQ(disk["files"].size(), 0u);
        // The files array is empty here as on an empty disk, and this flag is what tells the two
        // apart.
        EXPECT_EQ(disk["directory_listed"].type, Json::Type::Boolean);
        EXPECT_FALSE(disk["directory_listed"].boolean);
        EXPECT_EQ(disk["refusal"].text, "not_basic_disk");
        // Null and not a number, since a FAT that is not a BASIC one says nothing about free
        // space.
        EXPECT_TRUE(disk["free_clusters"].is_null());
    }
}

// A 2D disk whose track of cylinder 19 head 1 is laid over the directory track's records: two
// tracks reach the directory and FAT sectors, so no write may go there.
Bytes shared_directory_track()
{
    const Bytes plain = base_disk(Media::TwoD).build();
    // The track table starts at 0x20 of the D88 header with four bytes per track, numbered
    // cylinder times 2 plus head. Cylinder 18 head 1 is track 37, so its entry is at 0x20 + 148,
    // which is 180.
    const std::size_t entry = 0x20 + 4 * (18 * 2 + 1);
    // Puts the offset together from its low byte up. The top byte is widened to unsigned before
    // the shift, because moving it by 24 in a signed int could reach the sign bit.
    const std::uint32_t directory_track = plain[entry] | plain[entry + 1] << 8 | plain[entry + 2] << 16 |
                                          static_cast<std::uint32_t>(plain[entry + 3]) << 24;
    // A second image from the same base, so the offset read from the first is right for it as
    // well. Track 39 now points to the same bytes as track 37.
    return base_disk(Media::TwoD).track_offset(19 * 2 + 1, directory_track).build();
}

// Each condition that keeps the tools from writing a disk, by the name the checks give it: as a
// problem of the disk, or as the kind of the error when the file is no disk image at all.
TEST(Ls, NamesEachConditionThatKeepsADiskFromBeingWritten)
{
    struct Case {
        const char* what;
        // Makes the file in the folder it is handed and returns the path to run on. It is called
        // inside the loop, so each case has a folder to itself.
        std::function<std::string(const TempDir&)> make;
        const char* kind;
    };
    // The cases go from paths that are no regular file, through files that are no disk image, to
    // images with one thing wrong. 687 is one byte short of the 688-byte header, once as the
    // length of the file and once as the size field of a complete image.
    const Case cases[] = {
        {"a FIFO", [](const TempDir& d) {
             // No process ever writes to this FIFO. A plain open for reading would wait for a
             // writer, so the tool has to see what kind of file it is first, or the test hangs
             // here.
             const std::string path = d.file("fifo.d88");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         "not_regular_file"},
        {"a device", [](const TempDir&) { return std::string("/dev/null"); }, "not_regular_file"},
        {"a directory", [](const TempDir& d) { return d.path(); }, "not_regular_file"},
        {"shorter than a header", [](const TempDir& d) { return d.write("s.d88", Bytes(687, 0)); }, "header_missing"},
        {"a missing file", [](const TempDir& d) { return d.file("none.d88"); }, "not_found"},
        {"a T88 tape", [](const TempDir& d) {
             // An array and not a pointer, so sizeof counts the terminating zero and 24 bytes are
             // copied. The 2000 bytes of the file are longer than a D88 header, so the refusal
             // cannot come from the length.
             const char t88[] = "PC-8801 Tape Image(T88)";
             Bytes tape(2000, 0);
             std::copy_n(t88, sizeof t88, tape.begin());
             return d.write("t.d88", tape);
         },
         "tape_image"},
        {"a size field below a header",
         [](const TempDir& d) { return d.write("f.d88", base_disk(Media::TwoD).disk_size_field(687).build()); },
         "disk_size_below_header"},
        {"a directory sector missing",
         [](const TempDir& d) { return d.write("m.d88", base_disk(Media::TwoD).drop_sector(18, 1, 12).build()); },
         "directory_sector_missing"},
        {"directory and FAT sectors that two tracks reach",
         [](const TempDir& d) { return d.write("t.d88", shared_directory_track()); }, "directory_sector_not_writable"},
        {"the same, for the FAT", [](const TempDir& d) { return d.write("t.d88", shared_directory_track()); },
         "fat_copy_not_writable"},
        {"a FAT copy of 128 bytes",
         [](const TempDir& d) { return d.write("h.d88", base_disk(Media::TwoD).sector_data_size(18, 1, 16, 128).build()); },
         "fat_copy_missing"},
        {"a byte no N88 FAT holds",
         [](const TempDir& d) { return d.write("b.d88", base_disk(Media::TwoD).fat_entry(20, 0xC9).build()); }, "bad_fat_byte"},
        {"the directory track not reserved",
         [](const TempDir& d) { return d.write("r.d88", base_disk(Media::TwoD).fat_entry(74, 0xFF).build()); },
         "directory_cluster_not_reserved"},
        {"an entry on a free cluster",
         [](const TempDir& d) { return d.write("e.d88", base_disk(Media::TwoD).directory_entry(1, "LOST     ", 0x80, 9).build()); },
         "chain_through_free_cluster"},
        {"an entry behind the end mark",
         [](const TempDir& d) { return d.write("a.d88", base_disk(Media::TwoD).directory_entry(5, "HIDDEN   ", 0x80, 9).build()); },
         "entry_after_end"},
        {"a truncated image", [](const TempDir& d) { return d.write("c.d88", base_disk(Media::TwoD).truncate_to(300000).build()); },
         "disk_size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = c.make(dir);
        RunResult r = run_program({LS, "--json", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        const Json doc = json_of(r);
        std::set<std::string> kinds = problem_kinds(doc["disks"][0]);
        // The kind stands in one of two places: on the disk's problems when the image could be
        // examined, or on the document when it could not. Both go into one set for the check.
        if (!doc["error_kind"].is_null()) kinds.insert(doc["error_kind"].text);
        // Looks only for the kind the case is about; one fault can bring others along, as the
        // shared track does for the directory and the FAT.
        EXPECT_EQ(kinds.count(c.kind), 1u) << r.out;
    }
}

TEST(Ls, NamesWhatKeepsADiskFromBeingWritten)
{
    // The line expected in the text listing and the word expected in JSON. They are separate
    // because write protection has a word but no line of its own.
    struct Case {
        const char* what;
        std::function<void(BlankDisk&)> change;
        const char* line;  // none for a disk that may be written
        const char* word;
    };
    // Lost clusters make a disk inconsistent but do not keep it from being written. A disk both
    // protected and damaged has write_protected as its word, while the text names the damage, the
    // header line having told of the protection already.
    const Case cases[] = {
        {"a sound disk", [](BlankDisk&) {}, nullptr, nullptr},
        {"lost clusters only", [](BlankDisk& d) { d.fat_entry(9, 0xC1); }, nullptr, nullptr},
        {"write-protected: the header line tells it", [](BlankDisk& d) { d.write_protect(0x10); }, nullptr,
         "write_protected"},
        {"write-protected and damaged", [](BlankDisk& d) { d.write_protect(0x10).fat_entry(2, 0xFF); },
         "its directory or FAT is damaged", "write_protected"},
        {"cross-linked", [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 2); }, "its directory or FAT is damaged",
         "damaged"},
        {"a FAT copy missing", [](BlankDisk& d) { d.drop_sector(18, 1, 16); }, "it is no N88-BASIC disk that can be written",
         "not_basic_disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BlankDisk disk = base_disk(Media::TwoD);
        c.change(disk);
        const std::string path = dir.write("disk.d88", disk.build());
        RunResult text = run_program({LS, path});
        // Compares two truth values, so the line must be there when the case has one and must be
        // missing when it has not.
        EXPECT_EQ(contains(text.out, "Not written by the tools: "), c.line != nullptr) << text.out;
        if (c.line) {
            // Right under the D88 header line.
            const std::size_t header = text.out.find("\nD88 header: ");
            // The header variable is at the line end before the D88 header line, so the search
            // starts one further on; it finds the end of that line, and the position after it is
            // the start of the next.
            const std::size_t from = text.out.find('\n', header + 1) + 1;
            EXPECT_EQ(text.out.substr(from, text.out.find('\n', from) - from), "Not written by the tools: " + std::string(c.line))
                << text.out;
        }
        RunResult json = run_program({LS, "--json", path});
        const Json doc = json_of(json);
        const Json& refusal = doc["disks"][0]["refusal"];
        if (c.word)
            EXPECT_EQ(refusal.text, c.word);
        else
            EXPECT_TRUE(refusal.is_null()) << json.out;
        // A refusal to write does not stop the listing: in all of these cases the directory can
        // still be read.
        EXPECT_TRUE(doc["disks"][0]["directory_listed"].boolean);
    }
}

TEST(Ls, MarksTheEntriesBehindTheEndMark)
{
    TempDir dir;
    BlankDisk disk = base_disk(Media::TwoD);
    // The hidden file has a proper chain of one cluster, so being behind the end mark is the only
    // thing wrong with it.
    disk.directory_entry(3, "HIDDENBAS", 0x80, 9).fat_entry(9, 0xC1);  // slot 1 is the end mark
    program_at(disk, Media::TwoD, 9);
    const std::string path = dir.write("disk.d88", disk.build());
    RunResult text = run_program({LS, path});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(contains(text.out, "SAMPLE     tokenised           1      11    2816 1-2\n"
                                   "HIDDEN BAS tokenised           9       1     256 9  (behind the end mark)\n"))
        << text.out;
    RunResult json = run_program({LS, "--json", path});
    const Json doc = json_of(json);
    const Json& disk0 = doc["disks"][0];
    // The set has this one kind, so cluster 9 is not reported as lost as well: entries behind the
    // end mark still count as owners of their clusters.
    EXPECT_EQ(problem_kinds(disk0), std::set<std::string>{"entry_after_end"});
    ASSERT_EQ(disk0["files"].size(), 2u);
    EXPECT_FALSE(disk0["files"][0]["after_end"].boolean);
    EXPECT_EQ(disk0["files"][0]["after_end"].type, Json::Type::Boolean);
    EXPECT_TRUE(disk0["files"][1]["after_end"].boolean);
    // The second file of the array but slot 3 of the directory; the problem's entry field uses the
    // same slot number.
    EXPECT_EQ(disk0["files"][1]["index"].number, 3);
    EXPECT_EQ(disk0["problems"][0]["entry"].number, 3);
}

// ---- inconsistent disks ---------------------------------------------------------------------------

struct ProblemCase {
    const char* what;
    Media media;
    // Applied to a consistent base disk, so whatever the tool reports comes from this change.
    std::function<void(BlankDisk&)> spoil;
    // The exact set expected: a kind too many fails the case just as a missing one does.
    std::set<std::string> kinds;
    const char* message;  // a part of the problem's line
};

// Some changes have two effects. Pointing cluster 1 to 74 cuts off cluster 2, which is then lost;
// 160 is no valid FAT byte and also leaves the disk. A directory entry of 154 on 2HD leaves the
// disk without touching the FAT, so there is no bad FAT byte. The copy index is counted from 0, so
// 1 is FAT copy 2 in the message. The full 2D size is 688 + 80 tracks of 16 sectors of 272 bytes,
// 348848.
const ProblemCase PROBLEM_CASES[] = {
    {"FAT copies differ", Media::TwoD, [](BlankDisk& d) { d.fat_copy_entry(1, 9, 0xC1); }, {"fat_copies_differ"},
     "FAT copy 2 differs from copy 1 in 1 entry, first at entry 9 (0xC1 against 0xFF)"},
    {"third FAT copy differs on 2HD", Media::TwoHD, [](BlankDisk& d) { d.fat_copy_entry(2, 2, 0xC4); },
     {"fat_copies_differ"}, "FAT copy 3 differs from copy 1 in 1 entry, first at entry 2 (0xC4 against 0xC3)"},
    {"chain through a free cluster", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xFF); },
     {"chain_through_free_cluster"}, "file 0 \"SAMPLE\": cluster 1 points to cluster 2, which the FAT marks free"},
    {"chain through a reserved cluster", Media::TwoD, [](BlankDisk& d) { d.fat_entry(1, 74); },
     {"chain_through_reserved_cluster", "lost_cluster"}, "cluster 1 points to cluster 74, which the FAT marks reserved"},
    {"first cluster free", Media::TwoD, [](BlankDisk& d) { d.directory_entry(1, "EMPTY    ", 0x80, 9); },
     {"chain_through_free_cluster"}, "file 1 \"EMPTY\": its directory entry points to cluster 9, which the FAT marks free"},
    {"cross-linked cluster", Media::TwoD, [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 2); },
     {"cross_linked"}, "file 1 \"OTHER\": cluster 2 also belongs to file 0 \"SAMPLE\""},
    {"cross-linked tail", Media::TwoHD,
     [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 5).fat_entry(5, 2); },
     {"cross_linked"}, "file 1 \"OTHER\": cluster 2 also belongs to file 0 \"SAMPLE\""},
    {"last-cluster value too large on 2D", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xC9); },
     {"bad_fat_byte", "bad_last_cluster"}, "its last cluster 2 holds 0xC9, a count of 9 data sectors where 1 to 8 fit"},
    {"last-cluster value too large on 2HD", Media::TwoHD, [](BlankDisk& d) { d.fat_entry(2, 0xDB); },
     {"bad_fat_byte", "bad_last_cluster"}, "its last cluster 2 holds 0xDB, a count of 27 data sectors where 1 to 26 fit"},
    {"last-cluster value of no sectors", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xC0); },
     {"bad_fat_byte", "bad_last_cluster"}, "holds 0xC0, a count of 0 data sectors"},
    {"chain loops", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 1); }, {"chain_loops"},
     "the chain loops back to cluster 1 from cluster 2"},
    {"chain leaves the disk", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 160); }, {"bad_fat_byte", "chain_leaves_disk"},
     "cluster 2 points to cluster 160, past the last cluster 159"},
    {"first cluster past the disk", Media::TwoHD, [](BlankDisk& d) { d.directory_entry(1, "FAR      ", 0x80, 154); },
     {"chain_leaves_disk"}, "its directory entry points to cluster 154, past the last cluster 153"},
    {"lost clusters", Media::TwoD, [](BlankDisk& d) { d.fat_entry(9, 0xC1).fat_entry(10, 11).fat_entry(11, 0xC2); },
     {"lost_cluster"}, "clusters 9-11 are taken in the FAT but belong to no file"},
    {"directory sector missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(18, 1, 1); },
     {"directory_sector_missing"}, "directory sector 1 (cylinder 18 head 1) cannot be read; the entries from there on"},
    {"directory sector behind the end missing", Media::TwoHD, [](BlankDisk& d) { d.drop_sector(35, 0, 22); },
     {"directory_sector_missing"}, "directory sector 22 (cylinder 35 head 0) cannot be read"},
    {"directory sector of 128 bytes", Media::TwoD, [](BlankDisk& d) { d.sector_data_size(18, 1, 5, 128); },
     {"directory_sector_missing"}, "directory sector 5 "},
    {"first FAT copy missing: the second stands in", Media::TwoHD, [](BlankDisk& d) { d.drop_sector(35, 0, 24); },
     {"fat_copy_missing"}, "FAT copy 1 (cylinder 35 head 0 sector 24) cannot be read"},
    {"FAT copy missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(18, 1, 16); }, {"fat_copy_missing"},
     "FAT copy 3 (cylinder 18 head 1 sector 16) cannot be read"},
    {"directory cluster marked free", Media::TwoD, [](BlankDisk& d) { d.fat_entry(75, 0xFF); },
     {"directory_cluster_not_reserved"}, "cluster 75 lies on the directory track but its FAT entry is 0xFF"},
    {"data sector missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(0, 1, 3); }, {"data_sector_missing"},
     "file 0 \"SAMPLE\": cylinder 0 head 1 sector 3 (cluster 2) is missing"},
    {"sector missing in a free cluster", Media::TwoD, [](BlankDisk& d) { d.drop_sector(10, 0, 3); },
     {"free_cluster_sector_missing"}, "free cluster 40 lacks sectors in the image (the first: cylinder 10 head 0 sector 3)"},
    {"track missing", Media::TwoHD, [](BlankDisk& d) { d.zero_track_offset(76, 1); },
     {"free_cluster_sector_missing"}, "free cluster 153 lacks sectors"},
    {"truncated image", Media::TwoD, [](BlankDisk& d) { d.truncate_to(300000); },
     {"disk_size", "free_cluster_sector_missing"}, "the image is truncated: its D88 header gives 348848 bytes, the file holds 300000"},
};

TEST(Ls, ReportsEachInconsistency)
{
    for (const ProblemCase& c : PROBLEM_CASES) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A new disk for each case, because spoil changes it in place.
        BlankDisk disk = base_disk(c.media);
        c.spoil(disk);
        const std::string path = dir.write("disk.d88", disk.build());

        RunResult text = run_program({LS, path});
        // Any inconsistency gives status 1, even one that leaves the files readable, such as a
        // missing third FAT copy.
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(contains(text.out, "\nProblems:\n")) << text.out;
        EXPECT_TRUE(contains(text.out, c.message)) << text.out;
        EXPECT_FALSE(contains(text.out, "No problems found."));
        EXPECT_TRUE(contains(text.err, "the disk is not consistent")) << text.err;

        RunResult json = run_program({LS, "--json", path});
        EXPECT_EQ(json.status, 1);
        const Json doc = json_of(json);
        // Compares all the kinds found with the expected ones, where the text check above looks
        // for one message only.
        EXPECT_EQ(problem_kinds(doc["disks"][0]), c.kinds) << json.out;
        EXPECT_EQ(doc["disks"][0]["consistent"].type, Json::Type::Boolean);
        EXPECT_FALSE(doc["disks"][0]["consistent"].boolean);
        EXPECT_EQ(doc["consistent"].type, Json::Type::Boolean);
        EXPECT_FALSE(doc["consistent"].boolean);
    }
}

// Each problem names the directory entry and the clusters it concerns as fields of its own.
TEST(Ls, GivesEachProblemItsEntryAndClusters)
{
    struct Case {
        const char* what;
        std::function<void(BlankDisk&)> spoil;
        const char* kind;
        // The directory slot the problem belongs to. Without a value the JSON field must be null,
        // as for clusters that no file owns.
        std::optional<int> entry;
        std::vector<int> clusters;
    };
    // Related findings come as one problem: clusters 9 to 11 are two separate chains but a single
    // entry, and two differing FAT entries are listed together. For a broken chain the cluster
    // named is the free one it runs into.
    const Case cases[] = {
        {"cross-linked", [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 2); }, "cross_linked", 1, {2}},
        {"through a free cluster", [](BlankDisk& d) { d.fat_entry(2, 0xFF); }, "chain_through_free_cluster", 0, {2}},
        {"lost clusters", [](BlankDisk& d) { d.fat_entry(9, 0xC1).fat_entry(10, 11).fat_entry(11, 0xC2); }, "lost_cluster",
         std::nullopt, {9, 10, 11}},
        {"FAT copies differ", [](BlankDisk& d) { d.fat_copy_entry(2, 9, 0xC1).fat_copy_entry(2, 12, 0xC1); },
         "fat_copies_differ", std::nullopt, {9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BlankDisk disk = base_disk(Media::TwoD);
        c.spoil(disk);
        RunResult r = run_program({LS, "--json", dir.write("disk.d88", disk.build())});
        EXPECT_EQ(r.status, 1);
        const Json doc = json_of(r);
        const Json& problems = doc["disks"][0]["problems"];
        // Exactly one problem, which is also what makes it right to look at the first element
        // only.
        ASSERT_EQ(problems.size(), 1u) << r.out;
        const Json& p = problems[0];
        EXPECT_EQ(p["kind"].text, c.kind);
        EXPECT_FALSE(p["message"].text.empty());
        // The key must be there even when its value is null.
        ASSERT_TRUE(p.has("entry"));
        if (c.entry)
            EXPECT_EQ(p["entry"].number, *c.entry);
        else
            EXPECT_TRUE(p["entry"].is_null());
        EXPECT_EQ(numbers(p["clusters"]), c.clusters);
    }
}

// Guards the other tests: if a base disk had a fault of its own, the cases that spoil it could
// pass for the wrong reason.
TEST(Ls, BaseDisksOfTheCasesAreConsistent)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        TempDir dir;
        const Bytes image = base_disk(media).build();
        // The fixtures' own reader has to agree too, so the tool is not the only judge of its
        // input.
        EXPECT_TRUE(DiskReader(image, media).problems().empty());
        RunResult r = run_program({LS, dir.write("disk.d88", image)});
        EXPECT_EQ(r.status, 0) << r.out;
        // One file in clusters 1 and 2 has a different size on each medium: 8 + 3 sectors are 2816
        // bytes, 26 + 3 are 7424.
        EXPECT_TRUE(contains(r.out, "SAMPLE     tokenised           1      " +
                                        std::string(media == Media::TwoD ? "11    2816" : "29    7424") + " 1-2\n"))
            << r.out;
    }
}

TEST(Ls, ListsWhatItCanOfAnInconsistentDisk)
{
    TempDir dir;
    // The second file's chain is broken; the first is still listed whole.
    BlankDisk disk = base_disk(Media::TwoD);
    // Cluster 7 points to 8, which is free. The listing counts the part of the chain that can be
    // followed, all 8 sectors of cluster 7, so 2048 bytes.
    disk.directory_entry(1, "BROKEN   ", 0x00, 7).fat_entry(7, 8);
    RunResult r = run_program({LS, dir.write("disk.d88", disk.build())});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "SAMPLE     tokenised           1      11    2816 1-2\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "BROKEN     text                7       8    2048 7\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "cluster 7 points to cluster 8, which the FAT marks free")) << r.out;
}

// ---- images it cannot read -------------------------------------------------------------------------

TEST(Ls, RefusesWhatIsNoReadableBasicDisk)
{
    const char t88[] = "PC-8801 Tape Image(T88)";
    Bytes tape(2000, 0);
    // The length includes the zero that ends the signature; the rest of the file is zero bytes.
    std::copy_n(t88, sizeof t88, tape.begin());
    struct Case {
        const char* what;
        // Called with the folder of the case. The tape case captures the buffer above by
        // reference, which holds because the buffer lives to the end of the test.
        std::function<std::string(const TempDir&)> make;
        const char* message;
    };
    // The cases fail at successive stages: opening, length, tape signature, media type and FAT. A
    // file of 4096 zero bytes gets as far as the FAT because 0 is the media type of a 2D disk. The
    // letter x is 0x78, which is no known type. Track 37 is the 2D directory track, and the offset
    // given for it is far past the end of the file.
    const Case cases[] = {
        {"a missing file", [](const TempDir& d) { return d.file("none.d88"); }, "none.d88: No such file or directory"},
        {"a directory", [](const TempDir& d) { return d.path(); }, "is a directory"},
        {"an empty file", [](const TempDir& d) { return d.write("e.d88", {}); },
         "not a D88 disk image: 0 bytes, shorter than the 688-byte D88 header"},
        {"a short file", [](const TempDir& d) { return d.write("s.d88", Bytes(100, 0)); }, "100 bytes, shorter"},
        {"a header cut short", [](const TempDir& d) { return d.write("h.d88", BlankDisk(Media::TwoD).truncate_to(687).build()); },
         "687 bytes, shorter"},
        {"a T88 tape", [&](const TempDir& d) { return d.write("t.d88", tape); }, "is a T88 tape image, not a D88 disk image"},
        {"a text file", [](const TempDir& d) { return d.write("x.d88", Bytes(4096, 'x')); },
         "media type 0x78 is not one of the BASIC disks this tool knows"},
        {"a 2DD disk", [](const TempDir& d) { return d.write("m.d88", BlankDisk(Media::TwoD).media_type(0x10).build()); },
         "media type 0x10 is not one"},
        {"zero bytes", [](const TempDir& d) { return d.write("z.d88", Bytes(4096, 0)); },
         "no copy of the FAT can be read (cylinder 18 head 1, sectors 14 to 16)"},
        {"an image cut inside its first track", [](const TempDir& d) { return d.write("c.d88", BlankDisk(Media::TwoHD).truncate_to(5000).build()); },
         "no copy of the FAT can be read (cylinder 35 head 0, sectors 24 to 26)"},
        {"no FAT sector", [](const TempDir& d) {
             return d.write("f.d88", BlankDisk(Media::TwoD).drop_sector(18, 1, 14).drop_sector(18, 1, 15).drop_sector(18, 1, 16).build());
         },
         "no copy of the FAT can be read"},
        {"a track table pointing past the file", [](const TempDir& d) {
             return d.write("p.d88", BlankDisk(Media::TwoD).track_offset(37, 0x7FFFFFF0).build());
         },
         "no copy of the FAT can be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = c.make(dir);
        // Each file is tried in both forms, since status and message must not depend on the form
        // of the output.
        for (bool json : {false, true}) {
            RunResult r = json ? run_program({LS, "--json", path}) : run_program({LS, path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("morvane-ls: " + path + ": ", 0), 0u) << r.err;
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
            // One line only, so a script that collects errors gets one for each file.
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            if (!json) {
                EXPECT_EQ(r.out, "");
                continue;
            }
            // The error is in the document too, for the file or for its one disk: the line on
            // standard error.
            const Json doc = json_of(r);
            EXPECT_EQ(doc["version"].number, 2);
            EXPECT_EQ(doc["image"].text, path);
            EXPECT_EQ(doc["consistent"].type, Json::Type::Boolean);
            EXPECT_FALSE(doc["consistent"].boolean);
            // A fault of the file is on the document, while one found when reading its only disk
            // is on that disk; the document's error is null then.
            const std::string error = doc["error"].is_null() ? doc["disks"][0]["error"].text : doc["error"].text;
            EXPECT_EQ("morvane-ls: " + path + ": " + error + "\n", r.err) << r.out;
        }
    }
}

// The size in the header beside the size of the file helps tell an image that was cut short from a
// file that is no image at all; here the header field is 0.
TEST(Ls, NamesTheHeaderSizeWhenNoFatCanBeRead)
{
    TempDir dir;
    RunResult r = run_program({LS, dir.write("z.d88", Bytes(4096, 0))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the file holds 4096 bytes, its D88 header gives 0")) << r.err;
}

TEST(Ls, RefusesBadUsage)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // No image, two images, unknown options, a flag given a value, and disk numbers that are zero,
    // negative, empty, not a number or missing. The image named is a sound one, so the arguments
    // alone cause the refusal.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--json"}, {disk, disk}, {"-j", disk}, {"--2d", disk}, {"--jsonx", disk}, {"--disk", "0", disk},
        {"--disk=x", disk}, {"--disk", "-1", disk}, {"--disk=", disk}, {disk, "--disk"}, {"--json=1", disk},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{LS};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        // The usage text goes to standard error, so output piped to another program is not
        // mistaken for a listing.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, "usage: morvane-ls [--json] [--disk N] IMAGE")) << r.err;
    }
}

// Help that was asked for is a success: status 0, on standard output, with standard error empty.
// The same usage line after a mistake goes to standard error with status 2.
TEST(Ls, HelpAndVersion)
{
    RunResult help = run_program({LS, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: morvane-ls [--json] [--disk N] IMAGE\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    RunResult version = run_program({LS, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("morvane-ls ") + MORVANE_VERSION_TEXT + "\n");
}

// Standard output on a full device (/dev/full): each companion says so on standard error and exits
// 1, so that a script never takes a lost listing or help text for a whole one. The image that
// morvane-format made is complete all the same.
TEST(Companions, FailWhenStandardOutputIsLost)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const std::string made = dir.file("new.d88");
    const std::string err = dir.file("err.txt");
    // Covers the listing, the JSON form, the help and the version, as short output may sit in a
    // buffer and fail only when it is flushed. The last command has real work to do besides its
    // output.
    const std::vector<std::vector<std::string>> cases = {
        {LS, disk}, {LS, "--json", disk}, {LS, "--help"}, {MORVANE_FORMAT_PATH, "--version"},
        {MORVANE_FORMAT_PATH, "--2hd", made},
    };
    for (const auto& args : cases) {
        std::string command;
        // Single quotes keep the shell from splitting or expanding an argument; they work as long
        // as no path contains a single quote itself.
        for (const std::string& a : args) command += "'" + a + "' ";
        // Run through the shell for the sake of the redirection to /dev/full, where writes fail
        // for lack of space. The err file is truncated by each command, so it holds the message of
        // the latest one.
        const int raw = std::system((command + ">/dev/full 2>'" + err + "'").c_str());
        // The exit status means something only if the process ended normally and was not killed by
        // a signal, so this has to come before WEXITSTATUS.
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << command;
        const Bytes message = read_bytes(err);
        EXPECT_TRUE(contains(std::string(message.begin(), message.end()), ": cannot write to standard output"))
            << command;
    }
    // The last command made this file before its output failed. The size adds up as the 688-byte
    // header, 153 tracks of 26 sectors of 272 bytes and one track of 26 sectors of 144, each
    // sector with its 16-byte header.
    EXPECT_EQ(read_bytes(made).size(), 1086448u);
}

}  // namespace
