// The disk map: what each cluster holds, by the FAT and the chains the checks followed.
#include <gtest/gtest.h>

#include "disk/cluster_map.h"
#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

TEST(ClusterMap, EachClusterByItsUse)
{
    struct Cell {
        int cluster;
        ClusterUse use;
        // Position in the check's list of files, not the directory slot: in the last case HIDDEN
        // sits in slot 1 but is file 0, because the end mark replaced the entry in slot 0. It is
        // -1 where no file holds the cluster.
        int file;
    };
    struct Case {
        const char* what;
        BlankDisk disk;
        std::vector<Cell> cells;
    };
    // In the cross-link case the second chain runs 5 -> 2, and the shared cell keeps the index of
    // the first file. In the case after it cluster 2 points on to 7, which stays free as its own
    // FAT byte says. Cluster 20 is lost although 0xC9 is no valid FAT byte: it is not free, and no
    // chain reaches it.
    const Case cases[] = {
        {"a file, free clusters and the directory track",
         sample_disk(),
         {{0, ClusterUse::Reserved, -1}, {1, ClusterUse::File, 0}, {2, ClusterUse::File, 0}, {3, ClusterUse::Free, -1},
          {74, ClusterUse::Reserved, -1}, {75, ClusterUse::Reserved, -1}, {159, ClusterUse::Free, -1}}},
        {"a cluster taken outside the directory track", sample_disk().take_clusters(10, 11),
         {{10, ClusterUse::Reserved, -1}, {11, ClusterUse::Reserved, -1}, {12, ClusterUse::Free, -1}}},
        {"lost clusters", sample_disk().fat_entry(9, 0xC1).fat_entry(20, 0xC9),
         {{9, ClusterUse::Lost, -1}, {20, ClusterUse::Lost, -1}}},
        {"a second chain through the first's last cluster",
         sample_disk().directory_entry(1, "OTHER    ", 0x80, 5).fat_entry(5, 2),
         {{1, ClusterUse::File, 0}, {2, ClusterUse::CrossLinked, 0}, {5, ClusterUse::File, 1}}},
        {"a chain that stops at a free cluster keeps what it reached",
         sample_disk().fat_entry(2, 7),
         {{1, ClusterUse::File, 0}, {2, ClusterUse::File, 0}, {7, ClusterUse::Free, -1}}},
        {"an entry behind the end mark holds its chain", sample_disk().end_mark(0).directory_entry(1, "HIDDEN   ", 0x80, 3).fat_entry(3, 0xC1),
         {{1, ClusterUse::Lost, -1}, {3, ClusterUse::File, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        const DiskCheck check = check_disk(*disk);
        const std::vector<ClusterCell> map = cluster_map(*disk, check);
        ASSERT_EQ(map.size(), 160u);
        for (const Cell& cell : c.cells) {
            SCOPED_TRACE(cell.cluster);
            // Comparing the words lets a failure print the use by name, and std::string makes it a
            // comparison of text.
            EXPECT_EQ(use_word(map[static_cast<std::size_t>(cell.cluster)].use), std::string(use_word(cell.use)));
            EXPECT_EQ(map[static_cast<std::size_t>(cell.cluster)].file, cell.file);
        }
    }
}

TEST(ClusterMap, A2HDDiskHasOneCellEachOfItsClusters)
{
    OpenDisk disk{BlankDisk(Media::TwoHD)};
    const std::vector<ClusterCell> map = cluster_map(*disk, check_disk(*disk));
    // The expected size comes from the disk's own geometry, so no 2D figure is assumed for 2HD.
    EXPECT_EQ(map.size(), static_cast<std::size_t>(disk->geometry().cluster_count));
}

}  // namespace
