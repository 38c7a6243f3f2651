/*
 * Checks the geometry chosen for a media type, the arithmetic that turns sizes and cluster numbers
 * into disk positions, and the loading, searching, storing and replacing of the FAT. The geometry
 * tests mostly call free functions with plain values, while the FAT tests open a prepared image
 * and compare the table in memory with the three copies in the file. Entries used here are 0xFF
 * for a free cluster, 0xFE for a reserved one, a cluster number as a link, and 0xC0 plus a sector
 * count for the last cluster of a chain.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// Puts the geometry into an array so that one comparison covers it and a failure prints all the
// values. The expected lists in the tests depend on this order.
std::array<int, 7> fields(const DiskGeometry& g)
{
    return {g.dir_cylinder, g.dir_head, g.dir_first_sector, g.dir_span, g.cluster_count, g.sectors_per_cluster,
            g.sectors_per_track};
}

// Only for media types that have a layout, 0x20 for 2HD and 0x00 for 2D here; value() throws for
// others.
DiskGeometry geometry_of(std::uint8_t media) { return select_geometry(media).value(); }

TEST(Geometry, LayoutsOfTheTwoMediaTypes)
{
    EXPECT_EQ(fields(geometry_of(0x20)), (std::array<int, 7>{35, 0, 1, 24, 154, 26, 26}));
    EXPECT_EQ(fields(geometry_of(0x00)), (std::array<int, 7>{18, 1, 1, 14, 160, 8, 16}));
}

TEST(Geometry, OtherMediaTypesHaveNoLayout)
{
    for (int media : {0x10, 0x30, 0x40}) {
        SCOPED_TRACE(media);
        EXPECT_FALSE(select_geometry(static_cast<std::uint8_t>(media)));
        OpenImage image(BlankDisk(Media::TwoD).media_type(static_cast<std::uint8_t>(media)));
        // The image is moved into the call, so a refusal must destroy it and let go of the file.
        EXPECT_FALSE(BasicDisk::open(std::move(*image))) << "no BASIC disk on it";
        // The image went with the refusal, and its lock with it.
        UniqueFd other(::open(image.path().c_str(), O_RDONLY | O_CLOEXEC));
        // An flock lock belongs to one open of the file, so a lock still held through the image
        // would conflict even within this process. LOCK_NB turns that conflict into a failure
        // instead of a hang.
        EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    }
    // A geometry of no layout has no clusters.
    const DiskGeometry none{};
    Fat free_table;
    // The table offers free clusters throughout, so the zero count and the 0xFF, which means no
    // free cluster, can come only from the empty geometry. Location 0, 0, 0 cannot be a real
    // place, as sectors count from 1.
    free_table.fill(FAT_FREE);
    EXPECT_EQ(clusters_needed(none, 100), 0);
    EXPECT_EQ(count_free_clusters(none, free_table), 0);
    EXPECT_EQ(first_free_cluster(none, free_table), 0xFF);
    EXPECT_EQ(cluster_location(none, 5), (ClusterLocation{0, 0, 0}));
    EXPECT_FALSE(is_directory_cluster(none, 0));
}

// Sizes round up to whole clusters of 26 * 256 = 6656 bytes on 2HD and 8 * 256 = 2048 on 2D. 65536
// bytes thus need 10 clusters on 2HD, as nine hold only 59904, and exactly 32 on 2D. An empty file
// needs none.
TEST(Geometry, ClustersNeeded)
{
    struct Case { std::uint8_t media; std::int32_t size, clusters; };
    const Case cases[] = {
        {0x20, 0, 0}, {0x20, 1, 1}, {0x20, 6656, 1}, {0x20, 6657, 2}, {0x20, 65536, 10},
        {0x00, 0, 0}, {0x00, 1, 1}, {0x00, 2048, 1}, {0x00, 2049, 2}, {0x00, 65536, 32},
    };
    for (const Case& c : cases) {
        // The casts make the stream print numbers; a std::uint8_t would come out as a character.
        SCOPED_TRACE(testing::Message() << int(c.media) << " size " << c.size);
        EXPECT_EQ(clusters_needed(geometry_of(c.media), c.size), c.clusters);
    }
}

// A 2HD cluster is a whole track, so cluster 70 is cylinder 35, head 0. On 2D four clusters share
// a cylinder: 75 / 4 is 18 with 3 left, which is head 1 and the second half of the track, from
// sector 9.
TEST(Geometry, ClusterLocation)
{
    struct Case { std::uint8_t media; std::uint8_t cluster; ClusterLocation at; };
    const Case cases[] = {
        {0x20, 0, {0, 0, 1}}, {0x20, 1, {0, 1, 1}}, {0x20, 70, {35, 0, 1}}, {0x20, 153, {76, 1, 1}},
        {0x00, 0, {0, 0, 1}}, {0x00, 1, {0, 0, 9}}, {0x00, 2, {0, 1, 1}}, {0x00, 3, {0, 1, 9}},
        {0x00, 74, {18, 1, 1}}, {0x00, 75, {18, 1, 9}}, {0x00, 159, {39, 1, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.media) << " cluster " << int(c.cluster));
        EXPECT_EQ(cluster_location(geometry_of(c.media), c.cluster), c.at);
    }
}

// The copies take the last three sectors of the directory track, and the first lies at the sector
// number equal to dir_span: 24 and 14.
TEST(Geometry, FatCopiesFollowTheDirectory)
{
    const FatPlace hd = fat_place(geometry_of(0x20));
    EXPECT_EQ((std::array<int, 5>{hd.cylinder, hd.head, hd.sectors[0], hd.sectors[1], hd.sectors[2]}),
              (std::array<int, 5>{35, 0, 24, 25, 26}));
    const FatPlace dd = fat_place(geometry_of(0x00));
    EXPECT_EQ((std::array<int, 5>{dd.cylinder, dd.head, dd.sectors[0], dd.sectors[1], dd.sectors[2]}),
              (std::array<int, 5>{18, 1, 14, 15, 16}));
}

TEST(Fat, FreeClustersOfABlankDisk)
{
    // Cluster 0 and the directory track are taken on the fixture.
    OpenDisk hd{BlankDisk(Media::TwoHD)};
    EXPECT_EQ(hd->count_free_clusters(), 154 - 2);
    EXPECT_EQ(hd->first_free_cluster(), 1);
    OpenDisk dd{BlankDisk(Media::TwoD)};
    // Clusters 0, 74 and 75 are taken: on 2D the directory track spans two clusters, on 2HD only
    // cluster 70.
    EXPECT_EQ(dd->count_free_clusters(), 160 - 3);
}

// The table has entries beyond the 160 clusters of 2D, so the free mark at 200 must be neither
// counted nor returned.
TEST(Fat, LowestFreeClusterWinsAndEntriesPastTheDiskDoNotCount)
{
    OpenDisk disk(BlankDisk(Media::TwoD).fill_fat(0xFE).fat_entry(10, 0xFF).fat_entry(12, 0xFF).fat_entry(200, 0xFF));
    EXPECT_EQ(disk->first_free_cluster(), 10);
    EXPECT_EQ(disk->count_free_clusters(), 2);
}

TEST(Fat, FullTableHasNoFreeCluster)
{
    OpenDisk disk(BlankDisk(Media::TwoHD).fill_fat(0xFE));
    EXPECT_EQ(disk->count_free_clusters(), 0);
    EXPECT_EQ(disk->first_free_cluster(), 0xFF);
}

// The directory's clusters are the sole free entries here, so a search that trusted the table
// alone would hand them out and a file would overwrite the directory.
TEST(Fat, DirectoryTrackIsNeverHandedOutWhateverTheFatSays)
{
    struct Case { Media media; std::vector<int> directory; };
    for (const Case& c : {Case{Media::TwoHD, {70}}, Case{Media::TwoD, {74, 75}}}) {
        BlankDisk blank = BlankDisk(c.media).fill_fat(0xFE);
        for (int cluster : c.directory) blank.fat_entry(cluster, 0xFF);
        OpenDisk disk(blank);
        EXPECT_EQ(disk->count_free_clusters(), 0);
        EXPECT_EQ(disk->first_free_cluster(), 0xFF);
        for (int cluster : c.directory) EXPECT_TRUE(disk->is_directory_cluster(static_cast<std::uint8_t>(cluster)));
        // The table itself keeps what it was loaded with.
        for (int cluster : c.directory) EXPECT_EQ(disk->fat()[static_cast<std::size_t>(cluster)], 0xFF);
    }
}

TEST(Fat, LoadTakesTheFirstCopyAndStoreMakesAllThreeAlike)
{
    OpenDisk disk(BlankDisk(Media::TwoD).fat_copy_entry(0, 5, 0xFE).fat_copy_entry(1, 6, 0xFE).fat_copy_entry(2, 7, 0xC3));
    // Each copy was changed at a different entry, so the values show which one was loaded: 5 comes
    // from the first copy, while 6 and 7 lack the marks of the second and third.
    EXPECT_EQ(disk->fat()[5], 0xFE);
    EXPECT_EQ(disk->fat()[6], 0xFF);
    EXPECT_EQ(disk->fat()[7], 0xFF);
    ASSERT_TRUE(disk->store_fat());
    DiskReader r = disk.reader();
    EXPECT_EQ(r.fat(0), Bytes(disk->fat().begin(), disk->fat().end()));
    EXPECT_EQ(r.fat(1), r.fat(0));
    EXPECT_EQ(r.fat(2), r.fat(0));
    EXPECT_TRUE(same_outside_sector_data(disk.before(), disk.image()));
}

// The other two copies are intact but are not used instead. A table with no free cluster keeps
// allocation from picking clusters whose state is unknown.
TEST(Fat, UnreadableFirstCopyLeavesEveryClusterTaken)
{
    OpenDisk disk(BlankDisk(Media::TwoD).drop_sector(18, 1, 14));
    EXPECT_FALSE(disk->load_fat());
    EXPECT_EQ(disk->count_free_clusters(), 0);
}

TEST(Fat, StoreReportsAMissingCopyAndStillWritesTheOthers)
{
    // The middle copy is missing and the third made to differ at entry 9, so their later agreement
    // shows that the store went on past the failure.
    OpenDisk disk(BlankDisk(Media::TwoHD).drop_sector(35, 0, 25).fat_copy_entry(2, 9, 0x00));
    EXPECT_FALSE(disk->store_fat());
    DiskReader r = disk.reader();
    EXPECT_EQ(r.fat(2), r.fat(0));
}

}  // namespace

namespace {

TEST(Fat, ReplaceWritesTheNewTableToTheThreeCopies)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    Fat table = disk->fat();
    table[3] = 4;
    table[4] = 0xC2;
    ASSERT_EQ(disk->replace_fat(table), DiskResult::Ok);
    EXPECT_EQ(disk->fat(), table);
    DiskReader r = disk.reader();
    for (int copy = 0; copy < 3; ++copy) EXPECT_EQ(r.fat(copy), Bytes(table.begin(), table.end())) << copy;
}

// Unlike store_fat, which writes what it can, replace_fat is all or nothing.
TEST(Fat, ReplaceThatFailsPutsTheOldTableBack)
{
    // Copy 3 missing on 2D, copy 2 on 2HD: the copies before it were written and get the old
    // table back, in memory the table is the old one.
    struct Case {
        Media media;
        int cylinder, head, sector;
    };
    for (const Case& c : {Case{Media::TwoD, 18, 1, 16}, Case{Media::TwoHD, 35, 0, 25}}) {
        SCOPED_TRACE(c.sector);
        OpenDisk disk(BlankDisk(c.media).drop_sector(c.cylinder, c.head, c.sector));
        // A copy, not a reference, so that it still holds the old values after replace_fat has
        // worked on the disk's own table.
        const Fat old = disk->fat();
        Fat table = old;
        table[3] = 0xC1;
        EXPECT_EQ(disk->replace_fat(table), DiskResult::SectorNotFound);
        EXPECT_EQ(disk->fat(), old);
        EXPECT_EQ(disk.image(), disk.before());
    }
}

}  // namespace
