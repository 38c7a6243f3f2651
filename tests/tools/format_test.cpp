// morvane-format, run as built: the bytes of the disks it makes, checked through the tests' own
// reader; what it refuses; and that morvane stores programs on such a disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// The paths are compiled in as macros. The tests start these programs as separate processes and
// judge them by exit status, output and the files they leave.
const std::string FORMAT = MORVANE_FORMAT_PATH;
const std::string LS = MORVANE_LS_PATH;
const std::string MORVANE = MORVANE_PATH;

// Reads low byte first, and at() throws on an image that is too short instead of reading past its
// end. le32 widens the upper half before shifting it: B0 52 05 00 gives 0x52B0 + 0x50000 = 348848.
unsigned le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::size_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | static_cast<std::size_t>(le16(b, at + 2)) << 16; }

// Uses lstat, which does not follow links, so a dangling symbolic link counts as existing. A check
// that follows links would report it as absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The disk of each kind as the machine formats it.
struct Format {
    const char* option;
    Media media;
    std::uint8_t media_type;
    int cylinders;
    int sectors_per_track;
    std::size_t image_size;
    std::uint8_t fill;
    // The track that holds the ID sector and the FAT copies; its other sectors are filled with
    // 0xFF.
    int dir_cylinder, dir_head;
    int id_sector;
    std::vector<int> fat_sectors;
    // Clusters marked as taken on a blank disk. On 2D, cylinder 18 head 1 is track 37 and a track
    // holds two clusters, hence 74 and 75. On 2HD a cluster is one track: cylinder 35 head 0 is
    // track 70, and 0 and 1 are the two tracks of cylinder 0.
    std::vector<int> reserved_clusters;
    int cluster_count;
    // The cluster count less the reserved ones: 160 - 2 = 158 and 154 - 3 = 151.
    int free_clusters;
};

const Format FORMATS[] = {
    // 688 + 80 tracks x 16 x (16 + 256)
    {"--2d", Media::TwoD, 0x00, 40, 16, 348848, 0xE5, 18, 1, 13, {14, 15, 16}, {74, 75}, 160, 158},
    // 688 + 26 x (16 + 128) + 153 tracks x 26 x (16 + 256)
    {"--2hd", Media::TwoHD, 0x20, 77, 26, 1086448, 0x40, 35, 0, 23, {24, 25, 26}, {0, 1, 70}, 154, 151},
};

// Builds a full 256-byte sector: 0xFF for a free cluster, 0xFE for a reserved one. Entries beyond
// the last cluster stay 0xFF too, so a count of free clusters must stop at cluster_count.
Bytes expected_fat(const Format& f)
{
    Bytes fat(256, 0xFF);
    for (int c : f.reserved_clusters) fat[static_cast<std::size_t>(c)] = 0xFE;
    return fat;
}

// The directory track is told apart first, since the sector numbers of the FAT and the ID mean
// something only there. Elsewhere each sector is plain fill, and size matters because the first
// track of a 2HD disk has 128-byte sectors.
Bytes expected_sector(const Format& f, int cylinder, int head, int sector, std::size_t size)
{
    if (cylinder != f.dir_cylinder || head != f.dir_head) return Bytes(size, f.fill);
    if (std::count(f.fat_sectors.begin(), f.fat_sectors.end(), sector)) return expected_fat(f);
    return Bytes(size, sector == f.id_sector ? 0x00 : 0xFF);
}

TEST(Format, MakesTheDiskTheMachineFormats)
{
    for (const Format& f : FORMATS) {
        SCOPED_TRACE(f.option);
        TempDir dir;
        const std::string image_path = dir.file("blank.d88");
        RunResult r = run_program({FORMAT, f.option, image_path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes image = read_bytes(image_path);
        // Asserted before the header loop, which indexes the image without a bounds check.
        ASSERT_EQ(image.size(), f.image_size);

        // D88 header: empty name, nothing reserved set, not write protected, the media type, the
        // size of the file, and a track table with every track of the disk and no other.
        for (std::size_t i = 0; i < 0x1A; ++i) ASSERT_EQ(image[i], 0) << "header byte " << i;
        EXPECT_EQ(image[0x1A], 0x00);
        EXPECT_EQ(image[0x1B], f.media_type);
        EXPECT_EQ(le32(image, 0x1C), f.image_size);

        const int tracks = f.cylinders * 2;
        // The track table starts at 0x20 and has 164 entries of 4 bytes: 32 + 656 = 688 = 0x2B0,
        // where the first sector record must begin. The offset then advances with each record, so
        // on a 2D disk track 1 is expected at 688 + 16 x 272 = 5040.
        std::size_t expected_offset = 0x2B0;
        for (int t = 0; t < 164; ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            // Entries past the last track must be zero: from 80 on for 2D, from 154 on for 2HD.
            if (t >= tracks) {
                ASSERT_EQ(le32(image, 0x20 + 4 * static_cast<std::size_t>(t)), 0u);
                continue;
            }
            ASSERT_EQ(le32(image, 0x20 + 4 * static_cast<std::size_t>(t)), expected_offset);
            const int cylinder = t / 2, head = t % 2;
            // Cylinder 0, head 0 of a 2HD disk is the one track with 128-byte sectors, and its
            // size code and density differ to match.
            const bool small = f.media == Media::TwoHD && t == 0;
            const std::vector<RecordHeader> records = track_records(image, t);
            // Asserted because the loop below indexes records by sector number. A missing record
            // would otherwise mean a read past the end of the vector.
            ASSERT_EQ(records.size(), static_cast<std::size_t>(f.sectors_per_track));
            for (int s = 1; s <= f.sectors_per_track; ++s) {
                const RecordHeader& r = records[static_cast<std::size_t>(s - 1)];
                // Equality with the running offset shows that the records lie in sector order with
                // no gap between them.
                ASSERT_EQ(r.offset, expected_offset);
                EXPECT_EQ(r.cylinder, cylinder);
                EXPECT_EQ(r.head, head);
                EXPECT_EQ(r.sector, s);
                EXPECT_EQ(r.size_code, small ? 0 : 1);
                EXPECT_EQ(r.sectors_in_track, f.sectors_per_track);
                EXPECT_EQ(r.density, small ? 0x40 : 0x00);
                EXPECT_EQ(r.deleted, 0);
                EXPECT_EQ(r.status, 0);
                for (std::size_t b = 9; b < 14; ++b) EXPECT_EQ(image[r.offset + b], 0) << "record byte " << b;
                ASSERT_EQ(r.data_size, small ? 128 : 256);
                ASSERT_EQ(sector_of(image, cylinder, head, s),
                          expected_sector(f, cylinder, head, s, static_cast<std::size_t>(r.data_size)))
                    << "sector " << cylinder << "/" << head << "/" << s;
                expected_offset += 16 + static_cast<std::size_t>(r.data_size);
            }
        }
        // After the last track the running offset must have reached the end of the file, so
        // nothing trails the last sector.
        EXPECT_EQ(expected_offset, f.image_size);

        DiskReader reader(image, f.media);
        EXPECT_TRUE(reader.files().empty());
        EXPECT_TRUE(reader.problems().empty());
        for (int copy = 0; copy < 3; ++copy) EXPECT_EQ(reader.fat(copy), expected_fat(f)) << "copy " << copy;
        const Bytes fat = reader.fat();
        // Counts over the real clusters, not the whole sector: for 2D the first 160 entries hold
        // 158 free ones, while all 256 would give 254.
        EXPECT_EQ(std::count(fat.begin(), fat.begin() + f.cluster_count, 0xFF), f.free_clusters);
        EXPECT_NE(r.out.find(std::to_string(f.free_clusters) + " free clusters"), std::string::npos) << r.out;
    }
}

// Comparing whole images also shows that the path given does not find its way into the bytes,
// since the two names differ.
TEST(Format, MakesA2DDiskWithoutAnOption)
{
    TempDir dir;
    ASSERT_EQ(run_program({FORMAT, dir.file("plain.d88")}).status, 0);
    ASSERT_EQ(run_program({FORMAT, "--2d", dir.file("2d.d88")}).status, 0);
    EXPECT_EQ(read_bytes(dir.file("plain.d88")), read_bytes(dir.file("2d.d88")));
}

TEST(Format, TakesTheImageAfterTheOptionEnd)
{
    TempDir dir;
    RunResult r = run_program({FORMAT, "--2hd", "--", dir.file("--2d")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The size is that of a 2HD image, so the option before the -- still holds and the argument
    // after it is taken as the image.
    EXPECT_EQ(read_bytes(dir.file("--2d")).size(), 1086448u);
}

TEST(Format, NeverTouchesAnExistingPath)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the folder as an
        // argument; the link case needs it to name its target.
        void (*make)(const TempDir& dir, const std::string& path);
    };
    const Case cases[] = {
        {"a file with data", [](const TempDir&, const std::string& p) { write_bytes(p, Bytes{'k', 'e', 'e', 'p'}); }},
        {"an empty file", [](const TempDir&, const std::string& p) { write_bytes(p, Bytes{}); }},
        {"a D88 image", [](const TempDir&, const std::string& p) { write_bytes(p, BlankDisk(Media::TwoD).build()); }},
        {"a dangling symbolic link",
         [](const TempDir& d, const std::string& p) { std::filesystem::create_symlink(d.file("target"), p); }},
        {"a directory", [](const TempDir&, const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("disk.d88");
        c.make(dir, path);
        // A directory has no bytes to read, so for that case the contents are not compared.
        const bool is_dir = std::filesystem::is_directory(path);
        const Bytes before = is_dir ? Bytes{} : read_bytes(path);
        // Both options run against the same path, so the second also shows that the first refusal
        // left it in place.
        for (const char* option : {"--2d", "--2hd"}) {
            RunResult r = run_program({FORMAT, option, path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
            if (!is_dir) {
                EXPECT_EQ(read_bytes(path), before);
            }
        }
        // Opening the dangling link for writing in the ordinary way would create its target, which
        // this catches. In the other cases the target was never named.
        EXPECT_FALSE(exists(dir.file("target")));
    }
}

TEST(Format, ReportsAPathItCannotCreate)
{
    TempDir dir;
    const std::string path = dir.file("no-such-folder/disk.d88");
    RunResult r = run_program({FORMAT, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
    // The parent folder is not created on the way to the failure.
    EXPECT_FALSE(exists(dir.file("no-such-folder")));
}

TEST(Format, RemovesThePartialImageWhenAWriteFails)
{
    // A file size limit far below the image: the write stops part way.
    for (const char* option : {"--2d", "--2hd"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        const std::string path = dir.file("disk.d88");
        // The shell sets the limit and then becomes the formatter through exec, with FORMAT as $0
        // and the option and path as $@, so the status is the formatter's own. A block is 512 or
        // 1024 bytes depending on the shell, which allows 32 or 64 KiB, below both image sizes.
        // Going over the limit raises SIGXFSZ, whose default action kills the process, so status 1
        // and a message need that signal not to be left at its default.
        RunResult r = run_program({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", FORMAT, option, path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(path));
    }
}

TEST(Format, RefusesBadUsage)
{
    // No image, both options in either order, unknown options, and two images. Two options are
    // refused even though the last could have won.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--2d"},
        {"--2d", "--2hd", "disk.d88"},
        {"--2hd", "--2d", "disk.d88"},
        {"-x", "disk.d88"},
        {"--json", "disk.d88"},
        {"disk.d88", "other.d88"},
    };
    for (const auto& args : cases) {
        TempDir dir;
        std::vector<std::string> argv{FORMAT};
        std::string shown;
        for (const std::string& a : args) {
            // Image names are moved into the temporary folder, so a file made by mistake shows up
            // in the is_empty check below and not in the working directory.
            argv.push_back(a.find(".d88") != std::string::npos ? dir.file(a) : a);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        RunResult r = run_program(argv);
        // Status 2 is for a wrong command line; a path that cannot be used gives 1 in the tests
        // above.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: morvane-format [--2d | --2hd] IMAGE"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(Format, HelpAndVersion)
{
    RunResult help = run_program({FORMAT, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 matches at the start of the text alone, so the usage line must come
    // first. Asked for, it goes to standard output; after a mistake it goes to standard error.
    EXPECT_EQ(help.out.rfind("usage: morvane-format [--2d | --2hd] IMAGE\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--2hd"), std::string::npos);
    EXPECT_EQ(help.err, "");
    RunResult version = run_program({FORMAT, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("morvane-format ") + MORVANE_VERSION_TEXT + "\n");
}

// ---- morvane on a formatted disk ---------------------------------------------------------------

TEST(Format, MorvaneStoresProgramsOnAFormattedDisk)
{
    // 10 PRINT"HI" tokenised: link, line number 10, PRINT, the string, end of line, zero link.
    const Bytes tokenised{0x0E, 0x00, 0x0A, 0x00, 0x91, 0x22, 'H', 'I', 0x22, 0x00, 0x00, 0x00, 0x1A};
    const std::string text_line = "10 PRINT\"HI\"\r\n";
    Bytes text(text_line.begin(), text_line.end());
    text.push_back(0x1A);
    const Bytes tape = T88Tape().file("SAMPLE", tokenised).file("LIST", text).end().build();

    struct Case {
        const char* option;
        Media media;
        // The lowest cluster not reserved: 0 on 2D, but 2 on 2HD, where 0 and 1 are taken.
        int first_free;
        // Each of the two files fits in one cluster, so 158 - 2 = 156 and 151 - 2 = 149.
        int free_after;
    };
    const Case cases[] = {{"--2d", Media::TwoD, 0, 156}, {"--2hd", Media::TwoHD, 2, 149}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        const std::string tape_path = dir.write("tape.t88", tape);
        const std::string disk_path = dir.file("disk.d88");
        ASSERT_EQ(run_program({FORMAT, c.option, disk_path}).status, 0);

        RunResult run = run_program({MORVANE, tape_path, disk_path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");

        const Bytes image = read_bytes(disk_path);
        DiskReader reader(image, c.media);
        EXPECT_TRUE(reader.problems().empty());
        const auto sample = reader.file(key("SAMPLE"));
        const auto list = reader.file(key("LIST"));
        // Both entries must be present before they are dereferenced below.
        ASSERT_TRUE(sample && list);
        EXPECT_EQ(sample->attribute, 0x80);
        EXPECT_EQ(list->attribute, 0x00);
        EXPECT_EQ(sample->first_cluster, c.first_free);
        // The files take neighbouring clusters in the order they have on the tape.
        EXPECT_EQ(list->first_cluster, c.first_free + 1);
        Bytes stored = reader.contents(*sample);
        // The contents read back may be longer than what was stored, so only the leading bytes are
        // compared. The length is asserted first because std::equal takes no end for its second
        // range and would run past a shorter one.
        ASSERT_GE(stored.size(), tokenised.size());
        EXPECT_TRUE(std::equal(tokenised.begin(), tokenised.end(), stored.begin()));
        stored = reader.contents(*list);
        ASSERT_GE(stored.size(), text.size());
        EXPECT_TRUE(std::equal(text.begin(), text.end(), stored.begin()));

        // The listing program gives a second view of the same disk, independent of the tests'
        // reader: kinds, free clusters and its own check for problems must agree.
        RunResult ls = run_program({LS, disk_path});
        EXPECT_EQ(ls.status, 0) << ls.out << ls.err;
        EXPECT_EQ(ls.err, "");
        EXPECT_NE(ls.out.find("SAMPLE     tokenised"), std::string::npos) << ls.out;
        EXPECT_NE(ls.out.find("LIST       text"), std::string::npos) << ls.out;
        EXPECT_NE(ls.out.find("2 files, " + std::to_string(c.free_after) + " free clusters"), std::string::npos)
            << ls.out;
        EXPECT_NE(ls.out.find("No problems found."), std::string::npos);
    }
}

}  // namespace
