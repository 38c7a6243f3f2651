// The consistency checks as a library function: what each problem names besides its message.
#include <gtest/gtest.h>

#include "tests/disk_fixture.h"

using namespace fixture;

namespace {

// SAMPLE in clusters 1 and 2 of a 2D disk, consistent until spoilt.
BlankDisk sample_disk()
{
    // The tests spoil this disk by chaining more fixture calls onto the returned copy, so each one
    // starts from a sound file and changes only what it names.
    BlankDisk disk(Media::TwoD);
    // Entry 0 starts at cluster 1, FAT entry 1 points on to cluster 2, and 0xC3 ends the chain
    // there with three sectors in use. A full cluster has 8 sectors, so the file counts 8 + 3 =
    // 11.
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC3);
    return disk;
}

TEST(CheckDisk, ConsistentDiskListsItsFilesAndFreeSpace)
{
    OpenDisk disk(sample_disk().directory_entry(1, "OTHER BAS", 0x00, 3).fat_entry(3, 0xC1));
    const DiskCheck check = check_disk(*disk);
    EXPECT_TRUE(check.fat_readable);
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].index, 0);
    EXPECT_EQ(check.files[0].clusters, (std::vector<int>{1, 2}));
    EXPECT_EQ(check.files[0].sectors, 11);
    EXPECT_EQ(check.files[1].key, (NameKey{'O', 'T', 'H', 'E', 'R', ' ', 'B', 'A', 'S'}));
    EXPECT_EQ(check.files[1].attribute, 0x00);
    EXPECT_EQ(check.files[1].sectors, 1);
    // The two files hold clusters 1, 2 and 3, and three more are reserved, which leaves 154 of
    // 160. At 2048 bytes a cluster that is 315392 bytes.
    EXPECT_EQ(check.free_clusters, 160 - 3 - 3);
    EXPECT_EQ(check.free_bytes, (160 - 3 - 3) * 2048L);
}

TEST(CheckDisk, EachProblemNamesItsEntryAndClusters)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        ProblemKind kind;
        // Empty for a problem that belongs to no directory entry, such as lost clusters or
        // differing FAT copies.
        std::optional<SlotIndex> entry;
        std::vector<int> clusters;
    };
    // Each disk is spoilt in one way. In the cross-linked case cluster 2 already belongs to entry
    // 0, so the later entry 1 is the one named. Lost clusters make one problem for the whole disk:
    // 9 alone and the chain 10 to 11 are listed together. The dropped sector is the third of
    // cluster 2, the last one that 0xC3 counts as used, so the file really needs it.
    const Case cases[] = {
        {"chain through a free cluster", sample_disk().fat_entry(2, 0xFF), ProblemKind::ChainThroughFreeCluster, 0, {2}},
        {"cross-linked", sample_disk().directory_entry(1, "OTHER    ", 0x80, 2), ProblemKind::CrossLinked, 1, {2}},
        {"lost clusters", sample_disk().fat_entry(9, 0xC1).fat_entry(10, 11).fat_entry(11, 0xC2), ProblemKind::LostCluster,
         std::nullopt, {9, 10, 11}},
        {"FAT copies differ", sample_disk().fat_copy_entry(2, 7, 0x00).fat_copy_entry(2, 9, 0x00),
         ProblemKind::FatCopiesDiffer, std::nullopt, {7, 9}},
        {"directory cluster free", sample_disk().fat_entry(75, 0xFF), ProblemKind::DirectoryClusterNotReserved,
         std::nullopt, {75}},
        {"data sector missing", sample_disk().drop_sector(0, 1, 3), ProblemKind::DataSectorMissing, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        const DiskCheck check = check_disk(*disk);
        // Exactly one problem: a single fault must not be reported again under a second kind. The
        // check is an ASSERT because the lines after it index the first element.
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_EQ(check.problems[0].kind, c.kind);
        EXPECT_EQ(check.problems[0].entry, c.entry);
        EXPECT_EQ(check.problems[0].clusters, c.clusters);
        EXPECT_FALSE(check.problems[0].message.empty());
        EXPECT_EQ(disk.image(), disk.before()) << "the checks only read";
    }
}

TEST(CheckDisk, TheFatIsCopyOneAndWithoutItTheNextCopyStandsIn)
{
    // Copy 1 says cluster 9 is taken, copy 2 that it is free: copy 1 is the FAT.
    {
        // The fixture counts FAT copies from 0 and the messages count from 1. Copies 1 and 3 both
        // get 0xC1 here, so copy 2 alone differs, and cluster 9 is lost because no file's chain
        // reaches it.
        OpenDisk disk(sample_disk().fat_copy_entry(0, 9, 0xC1).fat_copy_entry(2, 9, 0xC1));
        const DiskCheck check = check_disk(*disk);
        ASSERT_EQ(check.problems.size(), 2u);
        EXPECT_EQ(check.problems[0].kind, ProblemKind::FatCopiesDiffer);
        EXPECT_EQ(check.problems[0].message, "FAT copy 2 differs from copy 1 in 1 entry, first at entry 9 (0xFF against 0xC1)");
        EXPECT_EQ(check.problems[1].kind, ProblemKind::LostCluster);
    }
    // Copy 1 missing: copy 2 stands in, and copy 3 is compared with it.
    {
        // Sector 14 of cylinder 18 head 1 holds copy 1. Copy 2 still has 0xFF at entry 9, which is
        // the value the message gives last, as the reference.
        OpenDisk disk(sample_disk().drop_sector(18, 1, 14).fat_copy_entry(2, 9, 0xC1));
        const DiskCheck check = check_disk(*disk);
        EXPECT_TRUE(check.fat_readable);
        // Further problems are allowed; only the first two and their order are fixed.
        ASSERT_GE(check.problems.size(), 2u);
        EXPECT_EQ(check.problems[0].kind, ProblemKind::FatCopyMissing);
        EXPECT_EQ(check.problems[1].message, "FAT copy 3 differs from copy 2 in 1 entry, first at entry 9 (0xC1 against 0xFF)");
        EXPECT_EQ(check.files.size(), 1u);
    }
    // No copy at all: nothing to check against.
    {
        // Sectors 14 to 16 hold one copy each, hence three problems. The directory entry of SAMPLE
        // is still there, but without a FAT no file is listed.
        OpenDisk disk(sample_disk().drop_sector(18, 1, 14).drop_sector(18, 1, 15).drop_sector(18, 1, 16));
        const DiskCheck check = check_disk(*disk);
        EXPECT_FALSE(check.fat_readable);
        EXPECT_TRUE(check.files.empty());
        EXPECT_EQ(check.problems.size(), 3u);
    }
}

TEST(CheckDisk, KindWordsForScripts)
{
    // A changed word fails here. A new kind is covered only once it has its own line in this
    // table.
    const std::pair<ProblemKind, const char*> words[] = {
        {ProblemKind::DiskSize, "disk_size"},
        {ProblemKind::FatCopyMissing, "fat_copy_missing"},
        {ProblemKind::FatCopiesDiffer, "fat_copies_differ"},
        {ProblemKind::DirectorySectorMissing, "directory_sector_missing"},
        {ProblemKind::DirectoryClusterNotReserved, "directory_cluster_not_reserved"},
        {ProblemKind::ChainLeavesDisk, "chain_leaves_disk"},
        {ProblemKind::ChainLoops, "chain_loops"},
        {ProblemKind::ChainThroughFreeCluster, "chain_through_free_cluster"},
        {ProblemKind::ChainThroughReservedCluster, "chain_through_reserved_cluster"},
        {ProblemKind::CrossLinked, "cross_linked"},
        {ProblemKind::BadLastCluster, "bad_last_cluster"},
        {ProblemKind::DataSectorMissing, "data_sector_missing"},
        {ProblemKind::LostCluster, "lost_cluster"},
        {ProblemKind::FreeClusterSectorMissing, "free_cluster_sector_missing"},
    };
    for (const auto& [kind, word] : words) EXPECT_STREQ(kind_word(kind), word);
}

}  // namespace
