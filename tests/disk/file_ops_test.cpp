// Files already on a BASIC disk: read by their chains, replaced, removed and renamed.

#include <gtest/gtest.h>

#include <string>

#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// Expects nine characters padded with spaces: a shorter string leaves zero bytes at the end, which
// is a different key, and a longer one is cut.
NameKey name_key(const std::string& nine)
{
    NameKey k{};
    std::copy_n(nine.begin(), std::min(nine.size(), k.size()), k.begin());
    return k;
}

// A 2D disk (cluster 0 reserved): SAMPLE in clusters 1 and 2 with 3 sectors in the last; each of its sectors is
// filled with its number in the file (1 to 11), the rest of cluster 2 with 0x77.
BlankDisk sample_disk()
{
    // Tests in this unnamed namespace get this function and not fixture::sample_disk, because the
    // lookup stops at the nearest scope. Moved outside the namespace, a call would be ambiguous.
    BlankDisk disk(Media::TwoD);
    // The last argument sets the entry's unused bytes to 0x00, which later tests compare. 0xC3
    // ends the chain with three sectors used, so the file has 8 + 3 = 11.
    disk.directory_entry(0, "SAMPLE   ", ATTR_TOKENISED, 1, 0x00).fat_entry(1, 2).fat_entry(2, 0xC3);
    for (int n = 0; n < 16; ++n) {
        // Sectors 0 to 7 go to cluster 1 and 8 to 15 to cluster 2. For n = 10 that is the third
        // sector of cluster 2, filled with 11; from n = 11 on it is the 0x77 that no read may
        // return.
        const Place p = cluster_place(Media::TwoD, 1 + n / 8);
        disk.fill_sector(p.cylinder, p.head, p.sector + n % 8, n < 11 ? static_cast<std::uint8_t>(n + 1) : 0x77);
    }
    return disk;
}

Bytes sample_bytes()
{
    Bytes b;
    for (int n = 0; n < 11; ++n) b.insert(b.end(), SECTOR_SIZE, static_cast<std::uint8_t>(n + 1));
    return b;
}

// The directory stores no byte length, so the file is its whole sectors, 11 * 256 = 2816 bytes.
// Reading on to the end of cluster 2 would add the 0x77 filler.
TEST(FileOps, ReadsEveryByteItsClustersHold)
{
    OpenDisk disk(sample_disk());
    const FileLookup found = disk->lookup_file(name_key("SAMPLE   "));
    ASSERT_EQ(found.result, DiskResult::Ok);
    EXPECT_EQ(found.slot, 0);
    EXPECT_EQ(found.entry.attribute, ATTR_TOKENISED);
    EXPECT_EQ(found.bytes[11], 0x00) << "the entry's unused bytes as the disk holds them";
    const FileBytes file = disk->read_file(found.entry);
    ASSERT_EQ(file.result, DiskResult::Ok);
    EXPECT_EQ(file.bytes, sample_bytes());
    EXPECT_EQ(disk->lookup_file(name_key("NONE     ")).result, DiskResult::NotFound);
}

// The entry itself is sound, so the lookup succeeds and the fault shows only when the chain is
// followed. Clusters on 2D end at 159 and hold one to eight sectors, which rules out the link 170
// and the ends 0xC0 and 0xC9.
TEST(FileOps, ChainsTheFatCannotHoldAreRefused)
{
    struct Case {
        const char* what;
        BlankDisk disk;
    };
    const Case cases[] = {
        {"through a free cluster", sample_disk().fat_entry(1, 0xFF)},
        {"through a reserved cluster", sample_disk().fat_entry(2, 0xFE)},
        {"looping", sample_disk().fat_entry(2, 1)},
        {"leaving the disk", sample_disk().fat_entry(2, 170)},
        {"last cluster of no sectors", sample_disk().fat_entry(2, 0xC0)},
        {"last cluster of nine sectors on 2D", sample_disk().fat_entry(2, 0xC9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        const FileLookup found = disk->lookup_file(name_key("SAMPLE   "));
        ASSERT_EQ(found.result, DiskResult::Ok);
        EXPECT_EQ(disk->read_file(found.entry).result, DiskResult::BadChain);
        // The chain must be checked before the entry is deleted; otherwise a refused removal would
        // leave clusters taken with no file owning them.
        EXPECT_EQ(disk->remove_file(name_key("SAMPLE   ")), DiskResult::BadChain);
        EXPECT_EQ(disk.image(), disk.before()) << "nothing written";
    }
}

TEST(FileOps, AMissingDataSectorFailsTheRead)
{
    // The dropped sector is the eleventh and last of the file, so ten good sectors before it do
    // not make the read a success.
    OpenDisk disk(sample_disk().drop_sector(0, 1, 3));  // cluster 2 is cylinder 0 head 1 sectors 1-8
    const FileLookup found = disk->lookup_file(name_key("SAMPLE   "));
    EXPECT_EQ(disk->read_file(found.entry).result, DiskResult::SectorNotFound);
}

// OTHER in cluster 3 is there to show that only the clusters on SAMPLE's chain are freed.
TEST(FileOps, RemoveDeletesTheEntryAndFreesTheChainInEveryCopy)
{
    OpenDisk disk(sample_disk().directory_entry(1, "OTHER    ", ATTR_TEXT, 3).fat_entry(3, 0xC1));
    ASSERT_EQ(disk->remove_file(name_key("SAMPLE   ")), DiskResult::Ok);
    const Bytes image = disk.image();
    DiskReader r(image, Media::TwoD);
    ASSERT_EQ(r.files().size(), 1u);
    EXPECT_EQ(r.files()[0].key, "OTHER    ");
    for (int copy = 0; copy < 3; ++copy) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(r.fat(copy)[1], 0xFF);
        EXPECT_EQ(r.fat(copy)[2], 0xFF);
        EXPECT_EQ(r.fat(copy)[3], 0xC1);
    }
    // As KILL leaves it: only the first byte changes.
    const Bytes directory = sector_of(image, 18, 1, 1).value_or(Bytes(SECTOR_SIZE));
    const Bytes slot(directory.begin(), directory.begin() + 16);
    Bytes expected = {0x00, 'A', 'M', 'P', 'L', 'E', ' ', ' ', ' ', ATTR_TOKENISED, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(slot, expected);
    EXPECT_TRUE(r.problems().empty());
    // The key's other bytes are still in the slot, yet the deleted mark hides it from a second
    // removal.
    EXPECT_EQ(disk->remove_file(name_key("SAMPLE   ")), DiskResult::NotFound);
}

TEST(FileOps, RemovedClustersAreTheNextOnesHandedOut)
{
    // Cluster 3 is taken as well, so the two lowest free clusters after the removal are exactly
    // SAMPLE's 1 and 2, enough for the 2816 bytes written next.
    OpenDisk disk(sample_disk().take_clusters(3, 3));
    ASSERT_EQ(disk->remove_file(name_key("SAMPLE   ")), DiskResult::Ok);
    const Bytes data = sample_bytes();
    ASSERT_EQ(disk->write_file(name_key("AGAIN    "), ATTR_TOKENISED, data), DiskResult::Ok);
    DiskReader r = disk.reader();
    const auto again = r.file("AGAIN    ");
    ASSERT_TRUE(again);
    EXPECT_EQ(r.chain(again->first_cluster), (std::vector<int>{1, 2}));
    EXPECT_EQ(again->index, 0) << "the deleted slot is taken again";
}

TEST(FileOps, RenameChangesTheNineBytesOnly)
{
    OpenDisk disk(sample_disk().directory_entry(1, "OTHER    ", ATTR_TEXT, 3).fat_entry(3, 0xC1));
    // The refusals come first, while the image is untouched, so a single comparison with before()
    // covers all three.
    EXPECT_EQ(disk->rename_file(name_key("SAMPLE   "), name_key("OTHER    ")), DiskResult::NameExists);
    EXPECT_EQ(disk->rename_file(name_key("NONE     "), name_key("NEW      ")), DiskResult::NotFound);
    // A key starting with 0xFF would read as the end mark and hide this entry and those after it,
    // so it is refused.
    EXPECT_EQ(disk->rename_file(name_key("SAMPLE   "), name_key("\xFFNEW     ")), DiskResult::BadName);
    EXPECT_EQ(disk.image(), disk.before());
    ASSERT_EQ(disk->rename_file(name_key("SAMPLE   "), name_key("NEW   BAS")), DiskResult::Ok);
    const Bytes image = disk.image();
    // An unreadable sector becomes one of zeros, so the comparison below fails instead of value()
    // throwing.
    const Bytes directory = sector_of(image, 18, 1, 1).value_or(Bytes(SECTOR_SIZE));
    const Bytes slot(directory.begin(), directory.begin() + 16);
    Bytes expected = {'N', 'E', 'W', ' ', ' ', ' ', 'B', 'A', 'S', ATTR_TOKENISED, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(slot, expected);
    // The contents are still reached under the new name, since the first cluster and the FAT play
    // no part in a rename.
    EXPECT_EQ(DiskReader(image, Media::TwoD).contents(*DiskReader(image, Media::TwoD).file("NEW   BAS")), sample_bytes());
}

// The new data goes to free clusters while the old chain is still held, and the old one is freed
// afterwards. The entry stays in slot 0 and there is no second one.
TEST(FileOps, ReplaceKeepsTheSlotAndFreesTheOldChain)
{
    OpenDisk disk(sample_disk());
    const Bytes data(300, 0x42);
    ASSERT_EQ(disk->replace_file(name_key("SAMPLE   "), ATTR_TEXT, data), DiskResult::Ok);
    DiskReader r = disk.reader();
    ASSERT_EQ(r.files().size(), 1u);
    const FileEntry entry = r.files()[0];
    EXPECT_EQ(entry.index, 0);
    EXPECT_EQ(entry.attribute, ATTR_TEXT);
    EXPECT_EQ(entry.first_cluster, 3) << "the lowest free cluster while the old file held 1 and 2";
    Bytes expected = data;
    // 300 bytes take two sectors, so the file reads back as 512 bytes with zeros after the data.
    expected.resize(512, 0);
    EXPECT_EQ(r.contents(entry), expected);
    EXPECT_EQ(r.fat()[1], 0xFF);
    EXPECT_EQ(r.fat()[2], 0xFF);
    EXPECT_TRUE(r.problems().empty());
    EXPECT_EQ(disk->replace_file(name_key("NONE     "), ATTR_TEXT, data), DiskResult::NotFound);
}

TEST(FileOps, ReplaceNeedsRoomForBothAtOnce)
{
    // Two clusters free besides SAMPLE's two: a file of three does not fit while SAMPLE stays.
    OpenDisk disk(sample_disk().take_clusters(3, 159).fat_entry(0, 0xFF).fat_entry(5, 0xFF));
    // Three full clusters, with only 0 and 5 free. Counting SAMPLE's own two as well would give
    // four and let the file fit, but they are not available until the new file is written.
    const Bytes data(3 * 2048, 0x42);
    EXPECT_EQ(disk->replace_file(name_key("SAMPLE   "), ATTR_TEXT, data), DiskResult::DiskFull);
    EXPECT_EQ(disk.image(), disk.before());
}

}  // namespace
