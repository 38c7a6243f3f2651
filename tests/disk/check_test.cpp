// The consistency checks as a library function: what each problem names besides its message.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text/format.h"
#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// The sample disk has one file, in slot 0 on clusters 1 and 2. The entry added here starts on
// cluster 3, whose FAT byte 0xC1 ends the chain after one sector.
TEST(CheckDisk, ConsistentDiskListsItsFilesAndFreeSpace)
{
    OpenDisk disk(sample_disk().directory_entry(1, "OTHER BAS", 0x00, 3).fat_entry(3, 0xC1));
    const DiskCheck check = check_disk(*disk);
    EXPECT_TRUE(check.fat_readable);
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].index, 0);
    EXPECT_EQ(check.files[0].clusters, (std::vector<int>{1, 2}));
    // A cluster is 2048 bytes, or eight sectors of 256, so the file has all 8 of cluster 1 and 3
    // of cluster 2: 8 + 3 = 11.
    EXPECT_EQ(check.files[0].sectors, 11);
    EXPECT_EQ(check.files[1].key, (NameKey{'O', 'T', 'H', 'E', 'R', ' ', 'B', 'A', 'S'}));
    EXPECT_EQ(check.files[1].attribute, 0x00);
    EXPECT_EQ(check.files[1].sectors, 1);
    // Three clusters are reserved (0 and the directory track's 74 and 75) and three are in files
    // (1, 2 and 3), which leaves 154 free, or 154 * 2048 = 315392 bytes.
    EXPECT_EQ(check.free_clusters, 160 - 3 - 3);
    EXPECT_EQ(check.free_bytes, (160 - 3 - 3) * 2048L);
}

// Each case breaks the sample disk in one way and pins the slot and the clusters the problem
// carries, so that a caller need not parse the message for them.
TEST(CheckDisk, EachProblemNamesItsEntryAndClusters)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        ProblemKind kind;
        // Empty when the problem belongs to the FAT or the disk as a whole and not to one
        // directory entry.
        std::optional<SlotIndex> entry;
        std::vector<int> clusters;
    };
    // The cross-link is charged to slot 1, which comes upon cluster 2 after slot 0 has it. Cluster
    // 9 and the chain 10 -> 11 are separate but make one lost-cluster problem. The dropped sector
    // is sector 3 of track 1 (cylinder 0 head 1), whose first eight sectors are cluster 2; the
    // file uses three of them, so this is the last sector it needs.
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
        // One fault must give one problem, without follow-up reports. The assertion also stops the
        // case before problems[0] is read from an empty list.
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_EQ(check.problems[0].kind, c.kind);
        EXPECT_EQ(check.problems[0].entry, c.entry);
        EXPECT_EQ(check.problems[0].clusters, c.clusters);
        EXPECT_FALSE(check.problems[0].message.empty());
        EXPECT_EQ(disk.image(), disk.before()) << "the checks only read";
    }
}

// The conditions that keep a disk from being written, each a kind of its own.
TEST(CheckDisk, NamesWhatMakesADiskNoBasicDisk)
{
    struct Case {
        const char* what;
        Bytes image;
        ProblemKind kind;
        // No value skips the comparison, while an empty list demands that the problem names no
        // cluster.
        std::optional<std::vector<int>> clusters;  // of the first problem of that kind, when told
    };
    // Track 39 (cylinder 19 head 1) laid over the directory track's records: two tracks reach them.
    Bytes shared = sample_disk().build();
    // The track table starts at 0x20 with four bytes a track, so bytes 180 to 183 are copied over
    // bytes 188 to 191. The records stay where they are; two entries now point at the same ones.
    std::copy_n(shared.begin() + 0x20 + 4 * 37, 4, shared.begin() + 0x20 + 4 * 39);
    // Two of the bad FAT bytes lie just past a valid range: 0xC1 ends a chain with one sector, so
    // 0xC9 would mean nine where a cluster has eight, and 0xA0 is 160, one more than the last
    // cluster number 159.
    const Case cases[] = {
        {"a file shorter than a header", Bytes(100, 0x00), ProblemKind::HeaderMissing, std::vector<int>{}},
        {"a size field below the header", sample_disk().disk_size_field(16).build(), ProblemKind::DiskSizeBelowHeader, std::vector<int>{}},
        {"FAT bytes no N88 FAT holds", sample_disk().fat_entry(7, 0xC9).fat_entry(8, 0xA0).fat_entry(9, 0xE5).build(),
         ProblemKind::BadFatByte, std::vector<int>{7, 8, 9}},
        {"a boot disk's directory track", boot_disk(Media::TwoD).build(), ProblemKind::DirectoryClusterNotReserved, std::vector<int>{74}},
        {"a directory track of 0xE5", foreign_directory_disk(Media::TwoD).build(), ProblemKind::BadFatByte, std::nullopt},
        {"FAT sectors two tracks reach", shared, ProblemKind::FatCopyNotWritable, std::vector<int>{}},
        {"directory sectors two tracks reach", shared, ProblemKind::DirectorySectorNotWritable, std::vector<int>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFile file(Media::TwoD, c.image);
        std::optional<DiskImage> image = DiskImage::open(file.path().c_str(), Access::ReadOnly);
        ASSERT_TRUE(image);
        // The open has to succeed on these images too: what is wrong with them is told by the
        // checks, not by a failed open.
        std::optional<BasicDisk> disk = BasicDisk::open(std::move(*image));
        ASSERT_TRUE(disk);
        const DiskCheck check = check_disk(*disk);
        // An image like these can have several problems, so the wanted kind is searched for and
        // not expected at the front.
        const auto found = std::find_if(check.problems.begin(), check.problems.end(),
                                        [&](const Problem& p) { return p.kind == c.kind; });
        ASSERT_NE(found, check.problems.end());
        if (c.clusters) {
            EXPECT_EQ(found->clusters, *c.clusters);
        }
        EXPECT_FALSE(found->message.empty());
        EXPECT_EQ(refusal_of(c.kind), Refusal::NotBasicDisk);
        // The refusal for the whole check must agree with that of the single kind, whatever other
        // problems stand beside it.
        EXPECT_EQ(write_refusal(check), Refusal::NotBasicDisk);
        EXPECT_EQ(file.image(), c.image) << "the checks only read";
    }
}

// A record two tracks reach is named by the track other than the one its sector was looked for
// on, whichever of them comes first in the table and whatever order a sort leaves them in.
TEST(CheckDisk, ARecordTwoTracksReachIsNamedByTheOtherTrack)
{
    struct Case {
        const char* what;
        int other;  // the track whose table entry is set to the directory track's (37)
    };
    // Both tracks are odd and therefore on head 1, as the expected text says; halving gives
    // cylinder 19 for track 39 and cylinder 17 for track 35.
    const Case cases[] = {{"a later track", 39}, {"an earlier track", 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = sample_disk().build();
        std::copy_n(image.begin() + 0x20 + 4 * 37, 4, image.begin() + 0x20 + 4 * c.other);
        ImageFile file(Media::TwoD, image);
        std::optional<DiskImage> opened = DiskImage::open(file.path().c_str(), Access::ReadOnly);
        ASSERT_TRUE(opened);
        std::optional<BasicDisk> disk = BasicDisk::open(std::move(*opened));
        ASSERT_TRUE(disk);
        const DiskCheck check = check_disk(*disk);
        int named = 0;
        for (const Problem& p : check.problems) {
            // Redirecting a track may raise problems of other kinds as well; these two are the
            // ones whose message has to name the other track.
            if (p.kind != ProblemKind::DirectorySectorNotWritable && p.kind != ProblemKind::FatCopyNotWritable) continue;
            SCOPED_TRACE(p.message);
            EXPECT_NE(p.message.find(format_text("reached from track %d (cylinder %d head 1) too", c.other, c.other / 2)),
                      std::string::npos);
            ++named;
        }
        // The loop checks nothing when no such problem is reported, so the count keeps the test
        // from passing that way.
        EXPECT_GT(named, 0);
    }
}

// The device opens like a file but reads as empty, so a missing header is reported as well, after
// the problem with the kind of file.
TEST(CheckDisk, ADeviceIsNoRegularFile)
{
    std::optional<DiskImage> image = DiskImage::open("/dev/null", Access::ReadOnly);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->regular_file());
    std::optional<BasicDisk> disk = BasicDisk::open(std::move(*image));
    ASSERT_TRUE(disk);
    const DiskCheck check = check_disk(*disk);
    ASSERT_GE(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[0].kind, ProblemKind::NotRegularFile);
    EXPECT_EQ(check.problems[1].kind, ProblemKind::HeaderMissing);
}

TEST(CheckDisk, EntriesBehindTheEndMarkAreListedAndTheirChainsChecked)
{
    // Slot 0 SAMPLE, slot 1 the end mark, slot 3 HIDDEN on cluster 9 (free), slot 20 KEPT on its
    // own cluster 12, which is therefore no lost cluster.
    OpenDisk disk(sample_disk().directory_entry(3, "HIDDEN   ", 0x80, 9).directory_entry(20, "KEPT     ", 0x80, 12)
                      .fat_entry(12, 0xC1));
    const DiskCheck check = check_disk(*disk);
    ASSERT_EQ(check.files.size(), 3u);
    EXPECT_FALSE(check.files[0].after_end);
    EXPECT_TRUE(check.files[1].after_end);
    // The index is the directory slot and not the position in the list: the second file listed
    // sits in slot 3.
    EXPECT_EQ(check.files[1].index, 3);
    EXPECT_TRUE(check.files[2].after_end);
    EXPECT_EQ(check.files[2].clusters, (std::vector<int>{12}));
    std::vector<std::pair<ProblemKind, std::optional<SlotIndex>>> found;
    // Kinds and slots are gathered in order, so the one comparison below fails on a missing, an
    // extra or a reordered problem. Both end-mark problems come before the chain problem of slot
    // 3.
    for (const Problem& p : check.problems) found.emplace_back(p.kind, p.entry);
    const std::vector<std::pair<ProblemKind, std::optional<SlotIndex>>> expected = {
        {ProblemKind::EntryAfterEnd, 3}, {ProblemKind::EntryAfterEnd, 20}, {ProblemKind::ChainThroughFreeCluster, 3}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(write_refusal(check), Refusal::Damaged);
}

TEST(CheckDisk, TheFatIsCopyOneAndWithoutItTheNextCopyStandsIn)
{
    // Copy 1 says cluster 9 is taken, copy 2 that it is free: copy 1 is the FAT.
    {
        // The fixture numbers the copies from 0 and the messages from 1, so entry 9 is set in
        // copies 1 and 3 and copy 2 alone differs. The message gives the differing copy's byte
        // first. No file holds cluster 9, which makes it lost as well.
        OpenDisk disk(sample_disk().fat_copy_entry(0, 9, 0xC1).fat_copy_entry(2, 9, 0xC1));
        const DiskCheck check = check_disk(*disk);
        ASSERT_EQ(check.problems.size(), 2u);
        EXPECT_EQ(check.problems[0].kind, ProblemKind::FatCopiesDiffer);
        EXPECT_EQ(check.problems[0].message, "FAT copy 2 differs from copy 1 in 1 entry, first at entry 9 (0xFF against 0xC1)");
        EXPECT_EQ(check.problems[1].kind, ProblemKind::LostCluster);
    }
    // Copy 1 missing: copy 2 stands in, and copy 3 is compared with it.
    {
        // Sector 14 of cylinder 18 head 1 holds copy 1; copies 2 and 3 follow in sectors 15 and
        // 16.
        OpenDisk disk(sample_disk().drop_sector(18, 1, 14).fat_copy_entry(2, 9, 0xC1));
        const DiskCheck check = check_disk(*disk);
        EXPECT_TRUE(check.fat_readable);
        ASSERT_GE(check.problems.size(), 2u);
        EXPECT_EQ(check.problems[0].kind, ProblemKind::FatCopyMissing);
        EXPECT_EQ(check.problems[1].message, "FAT copy 3 differs from copy 2 in 1 entry, first at entry 9 (0xC1 against 0xFF)");
        EXPECT_EQ(check.files.size(), 1u);
    }
    // No copy at all: nothing to check against.
    {
        OpenDisk disk(sample_disk().drop_sector(18, 1, 14).drop_sector(18, 1, 15).drop_sector(18, 1, 16));
        const DiskCheck check = check_disk(*disk);
        EXPECT_FALSE(check.fat_readable);
        EXPECT_TRUE(check.files.empty());
        // The three missing copies account for all the problems: without a FAT no chain or lost
        // cluster can be judged.
        EXPECT_EQ(check.problems.size(), 3u);
    }
}

// Scripts rely on these exact words, so a changed word breaks them. A new kind needs a row of its
// own here, since the loop visits the rows and not the enum.
TEST(CheckDisk, KindWordsForScripts)
{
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
        {ProblemKind::NotRegularFile, "not_regular_file"},
        {ProblemKind::HeaderMissing, "header_missing"},
        {ProblemKind::DiskSizeBelowHeader, "disk_size_below_header"},
        {ProblemKind::DirectorySectorNotWritable, "directory_sector_not_writable"},
        {ProblemKind::FatCopyNotWritable, "fat_copy_not_writable"},
        {ProblemKind::BadFatByte, "bad_fat_byte"},
        {ProblemKind::EntryAfterEnd, "entry_after_end"},
    };
    for (const auto& [kind, word] : words) EXPECT_STREQ(kind_word(kind), word);
}

}  // namespace
