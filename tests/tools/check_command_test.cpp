// morvane-check, run as built on fixture images: what it mends with --repair (lost clusters freed,
// FAT copies 2 and 3 made copy 1), what it leaves alone with the image byte for byte as it was,
// and its fsck-like exit statuses.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Damages a small good disk in known ways, runs the check with and without --repair, and compares
// exit status, report and image bytes. The first test is the broad table; the later ones pin the
// report's wording, the JSON fields and the runs where no check is possible. Where several runs
// share an image their order matters: the plain check must leave it untouched so that the repair
// meets the same damage, and a last check judges the result.
const std::string CHECK = MORVANE_CHECK_PATH;

Bytes program(std::size_t size) { return Bytes(size, 0x41); }

// A 2D disk with HELLO in clusters 2 and 3, whole and consistent.
BlankDisk good_disk() { return BlankDisk(Media::TwoD).file(0, key("HELLO"), 0x80, 2, program(3000)); }

// copy counts from 0, as in fat_copy_entry(), while the tool's messages count from 1: copy 1 here
// is "FAT copy 2" there.
std::vector<std::uint8_t> fat_copy(const Bytes& image, int copy) { return DiskReader(image, Media::TwoD).fat(copy); }

}  // namespace

TEST(CheckCommand, MendsLostClustersAndStaleCopiesAndLeavesTheRest)
{
    const Place lost7 = cluster_place(Media::TwoD, 7);
    struct Case {
        const char* name;
        BlankDisk disk;
        int check_status;   // without --repair
        int repair_status;  // with it
        bool written;       // --repair changes the image
        std::vector<int> freed;  // clusters free in all three copies after the repair
    };
    // The repair status combines 1 for something mended and 4 for something left, so it is 5 when
    // cluster 9 is freed but cluster 7, lacking a sector, stays. The cross-linked disk has a lost
    // cluster 9 too, yet gives 4 and no write, because such damage stops the whole repair. In the
    // first lost-cluster case 5 leads to 6, which ends its chain, and 9 stands alone, hence {5, 6,
    // 9}.
    const Case cases[] = {
        {"clean", good_disk(), 0, 0, false, {}},
        {"lost clusters", good_disk().fat_entry(5, 6).fat_entry(6, 0xC2).fat_entry(9, 0xC8), 4, 1, true, {5, 6, 9}},
        {"copy 2 stale", good_disk().fat_copy_entry(1, 2, 0xFF), 4, 1, true, {}},
        {"copy 3 stale and a lost cluster", good_disk().fat_copy_entry(2, 40, 0x00).fat_entry(8, 0xC1), 4, 1, true, {8}},
        {"lost cluster lacking a sector", good_disk().fat_entry(7, 0xC1).drop_sector(lost7.cylinder, lost7.head, lost7.sector + 3),
         4, 4, false, {}},
        {"lost clusters, one lacking a sector",
         good_disk().fat_entry(7, 0xC1).fat_entry(9, 0xC1).drop_sector(lost7.cylinder, lost7.head, lost7.sector), 4, 5, true,
         {9}},
        {"cross-linked, and a lost cluster", good_disk().directory_entry(1, key("OTHER"), 0x80, 3).fat_entry(9, 0xC1), 4, 4,
         false, {}},
        {"chain through a free cluster", good_disk().directory_entry(1, key("OTHER"), 0x80, 12), 4, 4, false, {}},
        {"write-protected, with a lost cluster", good_disk().fat_entry(9, 0xC1).write_protect(0x10), 4, 4, false, {}},
        {"entry behind the end mark", good_disk().end_mark(1).file(2, key("HIDDEN"), 0x80, 20, program(10)), 4, 4, false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes before = c.disk.build();
        const std::string path = dir.write("disk.d88", before);

        const RunResult checked = run_program({CHECK, path});
        EXPECT_EQ(checked.status, c.check_status) << checked.out << checked.err;
        EXPECT_EQ(read_bytes(path), before) << "without --repair the image is only read";

        const RunResult repaired = run_program({CHECK, "--repair", path});
        EXPECT_EQ(repaired.status, c.repair_status) << repaired.out << repaired.err;
        const Bytes after = read_bytes(path);
        if (!c.written) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_TRUE(same_outside_sector_data(before, after));
        // Only the FAT changed: copy 1 with the freed clusters free, the same in all three copies.
        std::vector<std::uint8_t> expected = fat_copy(before, 0);
        // 0xFF marks a free cluster. The expected table starts from copy 1 as it was before the
        // repair, so a stale copy has to come to match copy 1 and not the other way round.
        for (int cluster : c.freed) expected[static_cast<std::size_t>(cluster)] = 0xFF;
        for (int copy = 0; copy < 3; ++copy) EXPECT_EQ(fat_copy(after, copy), expected) << "copy " << copy + 1;
        EXPECT_EQ(DiskReader(after, Media::TwoD).files().size(), DiskReader(before, Media::TwoD).files().size());
        // Mended whole: a second check finds nothing, or only what was left.
        const RunResult again = run_program({CHECK, path});
        // Status 1 left nothing, so the next check gives 0; status 5 left the cluster with the
        // missing sector, so it gives 4.
        EXPECT_EQ(again.status, c.repair_status == 1 ? 0 : 4) << again.out;
    }
}

TEST(CheckCommand, ShowsWhatItDoesBeforeDoingIt)
{
    TempDir dir;
    // fat_entry() has to reach all three copies, or the lost chain would add to the single
    // difference expected below. Entry 2 reads 0x03 in copy 1 because HELLO runs from cluster 2 to
    // cluster 3.
    const std::string path = dir.write("disk.d88", good_disk().fat_entry(5, 6).fat_entry(6, 0xC1).fat_copy_entry(1, 2, 0xFF).build());
    const RunResult dry = run_program({CHECK, path});
    // The whole output is compared, so wording and order are fixed. The chain 5-6 counts as one
    // problem, which makes two with the stale copy.
    EXPECT_EQ(dry.out, path + ": FAT copy 2 differs from copy 1 in 1 entry, first at entry 2 (0xFF against 0x03)\n"
                              "  would write FAT copy 1 over copies 2 and 3\n" +
                           path + ": clusters 5-6 are taken in the FAT but belong to no file\n"
                                  "  would free clusters 5-6\n" +
                           path + ": 2 problems, 2 of them mended by --repair; nothing was written\n");
    EXPECT_EQ(dry.err, "");
    const RunResult done = run_program({CHECK, "--repair", path});
    EXPECT_NE(done.out.find("  repair: free clusters 5-6\n"), std::string::npos) << done.out;
    EXPECT_NE(done.out.find(path + ": 2 problems mended, 0 left\n"), std::string::npos) << done.out;
    EXPECT_EQ(run_program({CHECK, path}).out, path + ": no problems found\n");
}

TEST(CheckCommand, SaysWhyDamageIsLeftAlone)
{
    TempDir dir;
    // OTHER starts at cluster 3, which HELLO already uses, and cluster 9 is lost besides. The
    // report must give both reasons for leaving things alone, not just the first.
    const std::string path = dir.write("disk.d88", good_disk().directory_entry(1, key("OTHER"), 0x80, 3).fat_entry(9, 0xC1).build());
    const RunResult r = run_program({CHECK, "--repair", path});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find("  left alone: needs a person's judgement\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  left alone: the disk is damaged, and a damaged disk is not written\n"), std::string::npos) << r.out;
}

TEST(CheckCommand, JsonTellsEachActionAndTheStatus)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", good_disk().fat_entry(9, 0xC1).build());
    const RunResult r = run_program({CHECK, "--json", "--repair", path});
    EXPECT_EQ(r.status, 1);
    // Each part is searched for on its own, so the order of the JSON fields is free, but the
    // spacing after the colons is not.
    for (const char* part : {"\"kind\": \"lost_cluster\"", "\"action\": \"free_clusters\"", "\"freed\": [9]",
                             "\"repaired\": true", "\"status\": 1", "\"error\": null"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(CheckCommand, ADiskThatCannotBeCheckedIsStatusEight)
{
    TempDir dir;
    const std::string missing = dir.file("none.d88");
    const std::string other = dir.write("other.d88", BlankDisk(Media::TwoD).media_type(0x30).build());
    const std::string two = dir.write("two.d88", good_disk().build());
    // A path never written, a media type the tool does not accept, and disk number 2 of an image
    // built with one disk. The path stands last in each, so the trace names the image.
    const std::vector<std::vector<std::string>> runs = {
        {CHECK, missing}, {CHECK, "--repair", other}, {CHECK, "--disk", "2", two}};
    for (const auto& argv : runs) {
        SCOPED_TRACE(argv.back());
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("morvane-check: "), std::string::npos) << r.err;
    }
    // Unlike the plain runs above, which leave standard output empty, --json still reports the
    // failure there, with the exit status repeated in the text.
    EXPECT_EQ(run_program({CHECK, "--json", missing}).status, 8);
    EXPECT_NE(run_program({CHECK, "--json", missing}).out.find("\"status\": 8"), std::string::npos);
}
