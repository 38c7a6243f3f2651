/*
 * Stores files with write_file on images made in memory and checks what became of the directory,
 * the FAT and the sectors. write_file takes no handle: it works on the image that is open, which
 * an OpenDisk object sets up for the length of a test. current_fat() and count_free_clusters()
 * show the tool's own table while the disk is open, and DiskReader shows what reached the image.
 * Most tests call close_disk_image() before they read a file back. The replaced operator new
 * serves the last test but is in force for the whole program.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/disk_fixture.h"

using namespace fixture;

// Counts the allocations of this test program, to show that write_file makes none. GCC takes the
// replaced operators for the library's and warns that malloc's memory goes back through them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Atomic because operator new may be called from more than one thread.
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, but operator new must return a usable pointer even for size 0, so
    // at least one byte is asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the form with a size instead of the plain one. Both must go to free,
// because the memory came from malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A buffer like the staging buffer: 64 KiB and a sector to spare, no zero bytes in it.
const Bytes& pattern()
{
    // Built on first use and then kept, so the allocation for it happens once, at a moment the
    // allocation test has to choose with care.
    static const Bytes data = [] {
        Bytes b(65536 + 256);
        // Without zeros in the source, a sector of zeros on the disk can only be the filling that
        // write_file adds.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 251 + 1);
        return b;
    }();
    return data;
}

// What the image holds in the clusters of a stored file, sector by sector.
struct Stored {
    std::vector<int> clusters;
    std::vector<Bytes> sectors;  // every sector of every cluster, in chain order
    // The FAT entry of the last cluster: 0xC0 plus the number of sectors in use there.
    std::uint8_t last_value = 0;
};

Stored stored(const OpenDisk& disk, Media media, const std::string& key9)
{
    Stored s;
    const Bytes image = disk.image();
    DiskReader r(image, media);
    auto entry = r.file(key9);
    // A file that is not in the directory gives an empty result, which the caller sees as zero
    // clusters.
    if (!entry) return s;
    s.clusters = r.chain(entry->first_cluster);
    for (int c : s.clusters) {
        Place p = cluster_place(media, c);
        // A sector missing from the image goes in as an empty one and so fails the comparison with
        // 256 bytes.
        for (int i = 0; i < layout_of(media).sectors_per_cluster; ++i)
            s.sectors.push_back(sector_of(image, p.cylinder, p.head, p.sector + i).value_or(Bytes{}));
    }
    s.last_value = r.fat().at(static_cast<std::size_t>(s.clusters.back()));
    return s;
}

TEST(WriteFile, WorkedFigures)
{
    struct Case { std::int32_t size; int clusters_2d, data_2d, last_2d, clusters_hd, data_hd, last_hd; };
    // The size is rounded up to sectors, then to clusters of 8 on 2D and 26 on 2HD. 2049 bytes are
    // 9 sectors: on 2D a full cluster and one sector, 0xC1, on 2HD a single cluster, 0xC9. 65536
    // bytes are 256 sectors: on 2HD nine clusters take 234 and the tenth has 22, or 0x16, which
    // gives 0xD6.
    const Case cases[] = {
        {1, 1, 1, 0xC1, 1, 1, 0xC1},          {255, 1, 1, 0xC1, 1, 1, 0xC1},
        {256, 1, 1, 0xC1, 1, 1, 0xC1},        {257, 1, 2, 0xC2, 1, 2, 0xC2},
        {512, 1, 2, 0xC2, 1, 2, 0xC2},        {2048, 1, 8, 0xC8, 1, 8, 0xC8},
        {2049, 2, 9, 0xC1, 1, 9, 0xC9},       {2304, 2, 9, 0xC1, 1, 9, 0xC9},
        {4096, 2, 16, 0xC8, 1, 16, 0xD0},     {6656, 4, 26, 0xC2, 1, 26, 0xDA},
        {6657, 4, 27, 0xC3, 2, 27, 0xC1},     {65536, 32, 256, 0xC8, 10, 256, 0xD6},
    };
    for (const Case& c : cases) {
        for (Media media : {Media::TwoD, Media::TwoHD}) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << (media == Media::TwoD ? " 2D" : " 2HD"));
            const bool dd = media == Media::TwoD;
            OpenDisk disk{BlankDisk(media)};
            ASSERT_EQ(write_file("FILE", ATTR_TOKENISED, pattern().data(), c.size), WRITE_OK);
            close_disk_image();
            Stored s = stored(disk, media, key("FILE"));
            const int data_sectors = dd ? c.data_2d : c.data_hd;
            EXPECT_EQ(static_cast<int>(s.clusters.size()), dd ? c.clusters_2d : c.clusters_hd);
            EXPECT_EQ(s.last_value, dd ? c.last_2d : c.last_hd);
            for (std::size_t i = 0; i < s.sectors.size(); ++i) {
                if (static_cast<int>(i) < data_sectors) {
                    auto from = pattern().begin() + static_cast<std::ptrdiff_t>(i * SECTOR_SIZE);
                    // The last data sector is compared in full too. write_file copies whole
                    // sectors, so even a size of 1 puts 256 bytes on the disk, and the caller's
                    // buffer must be readable up to the next multiple of 256.
                    ASSERT_EQ(s.sectors[i], Bytes(from, from + SECTOR_SIZE)) << "data sector " << i;
                } else {
                    // The rest of the last cluster is filled with zeros, so nothing from an
                    // earlier use of it remains.
                    ASSERT_EQ(s.sectors[i], Bytes(SECTOR_SIZE, 0)) << "zero sector " << i;
                }
            }
            const Bytes image = disk.image();
            EXPECT_TRUE(DiskReader(image, media).problems().empty());
            // Only the contents of sectors may change; what the image holds around them must be as
            // before.
            EXPECT_TRUE(same_outside_sector_data(disk.before(), image));
        }
    }
}

TEST(WriteFile, WorkedChainOn2D)
{
    // Clusters 0, 1 and 4 in use: 5,000 bytes take 2, 3 and 5.
    OpenDisk disk(BlankDisk(Media::TwoD).take_clusters(0, 1).take_clusters(4, 4));
    ASSERT_EQ(write_file("CHAIN", ATTR_TEXT, pattern().data(), 5000), WRITE_OK);
    // Each entry names the next cluster of the chain. 5,000 bytes are 20 sectors, 8+8+4, so the
    // last entry is 0xC4.
    EXPECT_EQ(current_fat()[2], 3);
    EXPECT_EQ(current_fat()[3], 5);
    EXPECT_EQ(current_fat()[5], 0xC4);
    close_disk_image();
    DiskReader r = disk.reader();
    auto entry = r.file(key("CHAIN"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->first_cluster, 2);
    EXPECT_EQ(entry->attribute, ATTR_TEXT);
    // Cluster 5 is cylinder 1 head 0 sectors 9 to 16: four data sectors, four zero sectors. The
    // fourth holds bytes 4,864 to 5,119 of the buffer, the caller's bytes past the size included.
    Bytes image = disk.image();
    auto from = pattern().begin() + 4864;
    EXPECT_EQ(*sector_of(image, 1, 0, 12), Bytes(from, from + 256));
    EXPECT_EQ(*sector_of(image, 1, 0, 13), Bytes(256, 0));
    EXPECT_EQ(*sector_of(image, 1, 0, 16), Bytes(256, 0));
    // 0xE5 is what the blank disk was filled with, so the chain really stepped over this cluster.
    EXPECT_EQ(*sector_of(image, 1, 0, 8), Bytes(256, 0xE5)) << "cluster 4 untouched";
}

TEST(WriteFile, WorkedChainOn2HD)
{
    // Leaves 4, 5 and then 9 as the lowest free clusters. 13,313 bytes are two full clusters of
    // 6,656 and one byte, which takes a sector in a third, hence 0xC1.
    OpenDisk disk(BlankDisk(Media::TwoHD).take_clusters(0, 3).take_clusters(6, 8));
    ASSERT_EQ(write_file("CHAIN", ATTR_TOKENISED, pattern().data(), 13313), WRITE_OK);
    EXPECT_EQ(current_fat()[4], 5);
    EXPECT_EQ(current_fat()[5], 9);
    EXPECT_EQ(current_fat()[9], 0xC1);
    close_disk_image();
    DiskReader r = disk.reader();
    EXPECT_EQ(r.file(key("CHAIN"))->first_cluster, 4);
    EXPECT_EQ(r.chain(4), (std::vector<int>{4, 5, 9}));
    // The FAT is kept in three copies, and all of them must carry the new chain.
    EXPECT_EQ(r.fat(1), r.fat(0));
    EXPECT_EQ(r.fat(2), r.fat(0));
}

TEST(WriteFile, ExactFitSucceedsAndOneClusterMoreIsDiskFull)
{
    // Clusters 10 and 11 free: 4,096 bytes fit, 4,097 do not and change nothing.
    OpenDisk disk(BlankDisk(Media::TwoD).fill_fat(0xFE).fat_entry(10, 0xFF).fat_entry(11, 0xFF));
    EXPECT_EQ(write_file("BIG", ATTR_TOKENISED, pattern().data(), 4097), ERR_DISK_FULL);
    // Compared while the disk is still open: the refused call has not touched the image even for a
    // moment that closing would repair.
    EXPECT_EQ(disk.image(), disk.before());
    EXPECT_EQ(write_file("FIT", ATTR_TOKENISED, pattern().data(), 4096), WRITE_OK);
    EXPECT_EQ(count_free_clusters(), 0);
    // A single byte needs a whole cluster, so on a full disk even this is refused.
    EXPECT_EQ(write_file("ONE", ATTR_TOKENISED, pattern().data(), 1), ERR_DISK_FULL);
}

TEST(WriteFile, RefusalsComeBeforeAnyWriteInTheirOrder)
{
    struct Case { const char* what; BlankDisk disk; const char* name; std::int32_t size; int result; };
    // Rows with two reasons to refuse fix the order. A size of 0 or less comes before lack of
    // room, lack of room before a name that exists, and that before a full directory. A caller
    // that reacts to ERR_NAME_EXISTS by trying another name can therefore count on there being
    // room for the data.
    const Case cases[] = {
        {"no room, name taken", BlankDisk(Media::TwoD).fill_fat(0xFE).directory_entry(0, key("OLD"), 0x80, 1), "OLD", 10, ERR_DISK_FULL},
        {"name taken, directory full", BlankDisk(Media::TwoD).fill_directory('X').directory_entry(5, key("OLD"), 0x80, 1), "OLD", 10, ERR_NAME_EXISTS},
        {"directory full", BlankDisk(Media::TwoHD).fill_directory('X'), "NEW", 10, ERR_DIRECTORY_FULL},
        {"name ending the directory", BlankDisk(Media::TwoD), "\xFF" "AB", 10, ERR_BAD_NAME},
        {"empty file", BlankDisk(Media::TwoD), "EMPTY", 0, ERR_BAD_SIZE},
        {"negative size", BlankDisk(Media::TwoD).fill_fat(0xFE), "NEG", -5, ERR_BAD_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        // A copy of the table as opened: a refusal must leave the table in memory alone as well as
        // the image, or the next store would start from a wrong one.
        const Fat before = current_fat();
        EXPECT_EQ(write_file(c.name, ATTR_TOKENISED, pattern().data(), c.size), c.result);
        EXPECT_EQ(current_fat(), before);
        close_disk_image();
        EXPECT_EQ(disk.image(), disk.before());
    }
}

TEST(WriteFile, MissingSectorLeavesDirectoryFatAndTableAsTheyWere)
{
    // Cluster 2 (cylinder 0 head 1 sectors 1-8) lacks sector 3: a 3,000-byte file fills cluster 1
    // and fails in its second cluster.
    OpenDisk disk(BlankDisk(Media::TwoD).drop_sector(0, 1, 3));
    const Fat before = current_fat();
    EXPECT_EQ(write_file("BROKEN", ATTR_TOKENISED, pattern().data(), 3000), ERR_SECTOR_NOT_FOUND);
    EXPECT_EQ(current_fat(), before);
    {
        Bytes image = disk.image();
        // Sector 1 belongs to the directory and sectors 14 to 16 hold the FAT copies. Cluster 1
        // has new data in it by now, so the whole image could not be compared.
        EXPECT_EQ(sector_of(image, 18, 1, 1), sector_of(disk.before(), 18, 1, 1));
        for (int s = 14; s <= 16; ++s) EXPECT_EQ(sector_of(image, 18, 1, s), sector_of(disk.before(), 18, 1, s));
    }
    // The next file takes the clusters the failed one would have had.
    ASSERT_EQ(write_file("SMALL", ATTR_TOKENISED, pattern().data(), 100), WRITE_OK);
    close_disk_image();
    DiskReader r = disk.reader();
    EXPECT_EQ(r.file(key("SMALL"))->first_cluster, 1);
    EXPECT_FALSE(r.file(key("BROKEN")));
    EXPECT_TRUE(r.problems().empty());
}

TEST(WriteFile, FatCopyNotWrittenIsReportedAndItsClustersStayTaken)
{
    // This sector is the last of the three FAT copies, so the data and the directory entry can
    // still be written.
    OpenDisk disk(BlankDisk(Media::TwoD).drop_sector(18, 1, 16));
    EXPECT_EQ(write_file("FIRST", ATTR_TOKENISED, pattern().data(), 100), ERR_SECTOR_NOT_FOUND);
    // The first file is in the directory despite its error, so it has to keep cluster 1 in the
    // table. If the cluster were given back, as after a failed data sector, the second file would
    // overwrite it.
    EXPECT_EQ(write_file("SECOND", ATTR_TOKENISED, pattern().data(), 100), ERR_SECTOR_NOT_FOUND);
    close_disk_image();
    DiskReader r = disk.reader();
    ASSERT_TRUE(r.file(key("FIRST")));
    ASSERT_TRUE(r.file(key("SECOND")));
    EXPECT_EQ(r.file(key("FIRST"))->first_cluster, 1);
    EXPECT_EQ(r.file(key("SECOND"))->first_cluster, 2);
}

TEST(WriteFile, SecondFileStartsAtTheLowestClusterLeftFree)
{
    OpenDisk disk{BlankDisk(Media::TwoHD)};
    // 7,000 bytes are 28 sectors, two more than a 2HD cluster holds, so clusters 1 and 2 are taken
    // and the next file starts at 3.
    ASSERT_EQ(write_file("ONE", ATTR_TOKENISED, pattern().data(), 7000), WRITE_OK);
    ASSERT_EQ(write_file("TWO", ATTR_TEXT, pattern().data(), 10), WRITE_OK);
    // write_file refuses a name that exists and does not number it; that is left to its caller.
    EXPECT_EQ(write_file("ONE", ATTR_TOKENISED, pattern().data(), 10), ERR_NAME_EXISTS);
    close_disk_image();
    DiskReader r = disk.reader();
    EXPECT_EQ(r.chain(r.file(key("ONE"))->first_cluster), (std::vector<int>{1, 2}));
    EXPECT_EQ(r.file(key("TWO"))->first_cluster, 3);
    EXPECT_TRUE(r.problems().empty());
}

TEST(WriteFile, FileRunsAroundTheDirectoryTrack)
{
    // Only clusters 73 to 77 free on 2D, the directory's 74 and 75 marked free as well: the file
    // goes to 73, 76, 77 and the directory track is not touched.
    OpenDisk disk(BlankDisk(Media::TwoD).fill_fat(0xFE).take_clusters(0, 0).fat_entry(73, 0xFF).fat_entry(74, 0xFF)
                      .fat_entry(75, 0xFF).fat_entry(76, 0xFF).fat_entry(77, 0xFF));
    // Five entries are marked free, but the two on the directory track do not count.
    EXPECT_EQ(count_free_clusters(), 3);
    ASSERT_EQ(write_file("AROUND", ATTR_TOKENISED, pattern().data(), 5000), WRITE_OK);
    close_disk_image();
    DiskReader r = disk.reader();
    EXPECT_EQ(r.chain(r.file(key("AROUND"))->first_cluster), (std::vector<int>{73, 76, 77}));
    // Passed over, not reserved: the entries of the directory track keep the value they had.
    EXPECT_EQ(r.fat()[74], 0xFF);
    EXPECT_EQ(r.fat()[75], 0xFF);
}

TEST(WriteFile, AllocatesNothing)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    const std::uint8_t* data = pattern().data();  // built before the count is taken
    const long before = allocations.load();
    // The longest file of these tests. The result is only checked after the second count is taken,
    // since the test macros may allocate memory themselves.
    const int result = write_file("NOHEAP", ATTR_TOKENISED, data, 65536);
    const long after = allocations.load();
    ASSERT_EQ(result, WRITE_OK);
    EXPECT_EQ(after, before);
}

}  // namespace
