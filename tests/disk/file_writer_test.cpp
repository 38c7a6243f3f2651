#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/disk/disk_fixture.h"

using namespace fixture;

// Counts the allocations of this test program, to show that write_file makes none. GCC takes the
// replaced operators for the library's and warns that malloc's memory goes back through them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A buffer like the staging buffer: 64 KiB and a sector to spare, no zero bytes in it.
const Bytes& pattern()
{
    static const Bytes data = [] {
        Bytes b(65536 + 256);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 251 + 1);
        return b;
    }();
    return data;
}

// The first `size` bytes of the pattern, and what follows them, as the tail of the last sector.
std::span<const std::uint8_t> data_of(std::int32_t size)
{
    return std::span<const std::uint8_t>(pattern()).first(static_cast<std::size_t>(size));
}
std::span<const std::uint8_t> tail_of(std::int32_t size)
{
    return std::span<const std::uint8_t>(pattern()).subspan(static_cast<std::size_t>(size));
}

// What the image holds in the clusters of a stored file, sector by sector.
struct Stored {
    std::vector<int> clusters;
    std::vector<Bytes> sectors;  // every sector of every cluster, in chain order
    std::uint8_t last_value = 0;
};

Stored stored(const OpenDisk& disk, Media media, const std::string& key9)
{
    Stored s;
    const Bytes image = disk.image();
    DiskReader r(image, media);
    auto entry = r.file(key9);
    if (!entry) return s;
    s.clusters = r.chain(entry->first_cluster);
    for (int c : s.clusters) {
        Place p = cluster_place(media, c);
        for (int i = 0; i < layout_of(media).sectors_per_cluster; ++i)
            s.sectors.push_back(sector_of(image, p.cylinder, p.head, p.sector + i).value_or(Bytes{}));
    }
    s.last_value = r.fat().at(static_cast<std::size_t>(s.clusters.back()));
    return s;
}

TEST(WriteFile, WorkedFigures)
{
    struct Case { std::int32_t size; int clusters_2d, data_2d, last_2d, clusters_hd, data_hd, last_hd; };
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
            ASSERT_EQ(disk->write_file("FILE", ATTR_TOKENISED, data_of(c.size), tail_of(c.size)), DiskResult::Ok);
            Stored s = stored(disk, media, key("FILE"));
            const int data_sectors = dd ? c.data_2d : c.data_hd;
            EXPECT_EQ(static_cast<int>(s.clusters.size()), dd ? c.clusters_2d : c.clusters_hd);
            EXPECT_EQ(s.last_value, dd ? c.last_2d : c.last_hd);
            for (std::size_t i = 0; i < s.sectors.size(); ++i) {
                if (static_cast<int>(i) < data_sectors) {
                    auto from = pattern().begin() + static_cast<std::ptrdiff_t>(i * SECTOR_SIZE);
                    ASSERT_EQ(s.sectors[i], Bytes(from, from + SECTOR_SIZE)) << "data sector " << i;
                } else {
                    ASSERT_EQ(s.sectors[i], Bytes(SECTOR_SIZE, 0)) << "zero sector " << i;
                }
            }
            const Bytes image = disk.image();
            EXPECT_TRUE(DiskReader(image, media).problems().empty());
            EXPECT_TRUE(same_outside_sector_data(disk.before(), image));
        }
    }
}

TEST(WriteFile, WorkedChainOn2D)
{
    // Clusters 0, 1 and 4 in use: 5,000 bytes take 2, 3 and 5.
    OpenDisk disk(BlankDisk(Media::TwoD).take_clusters(0, 1).take_clusters(4, 4));
    ASSERT_EQ(disk->write_file("CHAIN", ATTR_TEXT, data_of(5000), tail_of(5000)), DiskResult::Ok);
    EXPECT_EQ(disk->fat()[2], 3);
    EXPECT_EQ(disk->fat()[3], 5);
    EXPECT_EQ(disk->fat()[5], 0xC4);
    DiskReader r = disk.reader();
    auto entry = r.file(key("CHAIN"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->first_cluster, 2);
    EXPECT_EQ(entry->attribute, ATTR_TEXT);
    // Cluster 5 is cylinder 1 head 0 sectors 9 to 16: four data sectors, four zero sectors. The
    // fourth holds bytes 4,864 to 5,119 of the pattern: the data's last 136, then 120 of the tail.
    Bytes image = disk.image();
    auto from = pattern().begin() + 4864;
    EXPECT_EQ(*sector_of(image, 1, 0, 12), Bytes(from, from + 256));
    EXPECT_EQ(*sector_of(image, 1, 0, 13), Bytes(256, 0));
    EXPECT_EQ(*sector_of(image, 1, 0, 16), Bytes(256, 0));
    EXPECT_EQ(*sector_of(image, 1, 0, 8), Bytes(256, 0xE5)) << "cluster 4 untouched";
}

TEST(WriteFile, WorkedChainOn2HD)
{
    OpenDisk disk(BlankDisk(Media::TwoHD).take_clusters(0, 3).take_clusters(6, 8));
    ASSERT_EQ(disk->write_file("CHAIN", ATTR_TOKENISED, data_of(13313), tail_of(13313)), DiskResult::Ok);
    EXPECT_EQ(disk->fat()[4], 5);
    EXPECT_EQ(disk->fat()[5], 9);
    EXPECT_EQ(disk->fat()[9], 0xC1);
    DiskReader r = disk.reader();
    EXPECT_EQ(r.file(key("CHAIN"))->first_cluster, 4);
    EXPECT_EQ(r.chain(4), (std::vector<int>{4, 5, 9}));
    EXPECT_EQ(r.fat(1), r.fat(0));
    EXPECT_EQ(r.fat(2), r.fat(0));
}

TEST(WriteFile, ExactFitSucceedsAndOneClusterMoreIsDiskFull)
{
    // Clusters 10 and 11 free: 4,096 bytes fit, 4,097 do not and change nothing.
    OpenDisk disk(BlankDisk(Media::TwoD).fill_fat(0xFE).fat_entry(10, 0xFF).fat_entry(11, 0xFF));
    EXPECT_EQ(disk->write_file("BIG", ATTR_TOKENISED, data_of(4097), tail_of(4097)), DiskResult::DiskFull);
    EXPECT_EQ(disk.image(), disk.before());
    EXPECT_EQ(disk->write_file("FIT", ATTR_TOKENISED, data_of(4096), tail_of(4096)), DiskResult::Ok);
    EXPECT_EQ(disk->count_free_clusters(), 0);
    EXPECT_EQ(disk->write_file("ONE", ATTR_TOKENISED, data_of(1), tail_of(1)), DiskResult::DiskFull);
}

TEST(WriteFile, RefusalsComeBeforeAnyWriteInTheirOrder)
{
    struct Case { const char* what; BlankDisk disk; const char* name; std::int32_t size; DiskResult result; };
    const Case cases[] = {
        {"no room, name taken", BlankDisk(Media::TwoD).fill_fat(0xFE).directory_entry(0, key("OLD"), 0x80, 1), "OLD", 10, DiskResult::DiskFull},
        {"name taken, directory full", BlankDisk(Media::TwoD).fill_directory('X').directory_entry(5, key("OLD"), 0x80, 1), "OLD", 10, DiskResult::NameExists},
        {"directory full", BlankDisk(Media::TwoHD).fill_directory('X'), "NEW", 10, DiskResult::DirectoryFull},
        {"name ending the directory", BlankDisk(Media::TwoD), "\xFF" "AB", 10, DiskResult::BadName},
        {"empty file", BlankDisk(Media::TwoD), "EMPTY", 0, DiskResult::BadSize},
        {"empty file on a full disk", BlankDisk(Media::TwoD).fill_fat(0xFE), "NEG", 0, DiskResult::BadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        const Fat before = disk->fat();
        EXPECT_EQ(disk->write_file(c.name, ATTR_TOKENISED, data_of(c.size), tail_of(c.size)), c.result);
        EXPECT_EQ(disk->fat(), before);
        EXPECT_EQ(disk.image(), disk.before());
    }
}

TEST(WriteFile, MissingSectorLeavesDirectoryFatAndTableAsTheyWere)
{
    // Cluster 2 (cylinder 0 head 1 sectors 1-8) lacks sector 3: a 3,000-byte file fills cluster 1
    // and fails in its second cluster.
    OpenDisk disk(BlankDisk(Media::TwoD).drop_sector(0, 1, 3));
    const Fat before = disk->fat();
    EXPECT_EQ(disk->write_file("BROKEN", ATTR_TOKENISED, data_of(3000), tail_of(3000)), DiskResult::SectorNotFound);
    EXPECT_EQ(disk->fat(), before);
    {
        Bytes image = disk.image();
        EXPECT_EQ(sector_of(image, 18, 1, 1), sector_of(disk.before(), 18, 1, 1));
        for (int s = 14; s <= 16; ++s) EXPECT_EQ(sector_of(image, 18, 1, s), sector_of(disk.before(), 18, 1, s));
    }
    // The next file takes the clusters the failed one would have had.
    ASSERT_EQ(disk->write_file("SMALL", ATTR_TOKENISED, data_of(100), tail_of(100)), DiskResult::Ok);
    DiskReader r = disk.reader();
    EXPECT_EQ(r.file(key("SMALL"))->first_cluster, 1);
    EXPECT_FALSE(r.file(key("BROKEN")));
    EXPECT_TRUE(r.problems().empty());
}

TEST(WriteFile, FatCopyNotWrittenLeavesNoEntryAndTheOldTableBack)
{
    // FAT copy 3 missing: copies 1 and 2 are written, then put back; no entry is made, and the
    // clusters stay free for the next file.
    const Bytes before = BlankDisk(Media::TwoD).drop_sector(18, 1, 16).build();
    OpenDisk disk(BlankDisk(Media::TwoD).drop_sector(18, 1, 16));
    const Fat table = disk->fat();
    EXPECT_EQ(disk->write_file("FIRST", ATTR_TOKENISED, data_of(100), tail_of(100)), DiskResult::SectorNotFound);
    EXPECT_EQ(disk->fat(), table);
    EXPECT_EQ(disk->write_file("SECOND", ATTR_TOKENISED, data_of(100), tail_of(100)), DiskResult::SectorNotFound);
    DiskReader r = disk.reader();
    EXPECT_FALSE(r.file(key("FIRST")));
    EXPECT_FALSE(r.file(key("SECOND")));
    EXPECT_EQ(r.fat(0), DiskReader(before, Media::TwoD).fat(0));
    EXPECT_EQ(r.fat(1), DiskReader(before, Media::TwoD).fat(1));
}

TEST(WriteFile, SecondFileStartsAtTheLowestClusterLeftFree)
{
    OpenDisk disk{BlankDisk(Media::TwoHD)};
    ASSERT_EQ(disk->write_file("ONE", ATTR_TOKENISED, data_of(7000), tail_of(7000)), DiskResult::Ok);
    ASSERT_EQ(disk->write_file("TWO", ATTR_TEXT, data_of(10), tail_of(10)), DiskResult::Ok);
    EXPECT_EQ(disk->write_file("ONE", ATTR_TOKENISED, data_of(10), tail_of(10)), DiskResult::NameExists);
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
    EXPECT_EQ(disk->count_free_clusters(), 3);
    ASSERT_EQ(disk->write_file("AROUND", ATTR_TOKENISED, data_of(5000), tail_of(5000)), DiskResult::Ok);
    DiskReader r = disk.reader();
    EXPECT_EQ(r.chain(r.file(key("AROUND"))->first_cluster), (std::vector<int>{73, 76, 77}));
    EXPECT_EQ(r.fat()[74], 0xFF);
    EXPECT_EQ(r.fat()[75], 0xFF);
}

TEST(WriteFile, AllocatesNothing)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    const auto data = data_of(65536);  // built before the count is taken
    const long before = allocations.load();
    const DiskResult result = disk->write_file("NOHEAP", ATTR_TOKENISED, data);
    const long after = allocations.load();
    ASSERT_EQ(result, DiskResult::Ok);
    EXPECT_EQ(after, before);
}

TEST(WriteFile, ReadsNoBytePastTheDataAndFillsTheLastSectorWithTheTail)
{
    // Vectors of exactly the data's size: a read past their end is caught by AddressSanitizer.
    struct Case {
        const char* what;
        std::size_t size;
        Bytes tail;
        std::size_t tail_used;  // bytes of the tail in the last sector
    };
    const Case cases[] = {
        {"no tail: zeros behind the data", 300, {}, 0},
        {"a short tail, then zeros", 300, {0xA1, 0xA2, 0xA3}, 3},
        {"a tail longer than the room left", 500, Bytes(400, 0xB7), 12},
        {"a whole sector: the tail is not used", 512, Bytes(10, 0xC9), 0},
        {"one byte", 1, Bytes(255, 0xD1), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk{BlankDisk(Media::TwoD)};
        const Bytes data(pattern().begin(), pattern().begin() + static_cast<std::ptrdiff_t>(c.size));
        ASSERT_EQ(disk->write_file("EXACT", ATTR_TOKENISED, data, c.tail), DiskResult::Ok);
        const Stored s = stored(disk, Media::TwoD, key("EXACT"));
        const std::size_t data_sectors = (c.size + SECTOR_SIZE - 1) / SECTOR_SIZE;
        ASSERT_EQ(s.sectors.size(), 8u);
        Bytes expected = data;
        expected.insert(expected.end(), c.tail.begin(), c.tail.begin() + static_cast<std::ptrdiff_t>(c.tail_used));
        expected.resize(data_sectors * SECTOR_SIZE, 0);
        Bytes got;
        for (std::size_t i = 0; i < data_sectors; ++i) got.insert(got.end(), s.sectors[i].begin(), s.sectors[i].end());
        EXPECT_EQ(got, expected);
        for (std::size_t i = data_sectors; i < s.sectors.size(); ++i) EXPECT_EQ(s.sectors[i], sector(0)) << "sector " << i;
    }
}

TEST(WriteFile, CopiesAFileFromOneOpenDiskToAnother)
{
    // Two images open at once, each a value of its own: a file stored on a 2HD disk is read back
    // from it, cluster by cluster, and stored on a 2D disk.
    OpenDisk from{BlankDisk(Media::TwoHD).take_clusters(1, 3)};
    OpenDisk to{BlankDisk(Media::TwoD)};
    const Bytes original(pattern().begin(), pattern().begin() + 9000);
    ASSERT_EQ(from->write_file("COPY", ATTR_TOKENISED, original), DiskResult::Ok);

    const SlotLookup slot = from->find_before_end_mark("COPY");
    ASSERT_TRUE(slot.slot);
    Bytes read_back;
    for (std::uint8_t c = 4;;) {
        const ClusterLocation at = from->cluster_location(c);
        const std::uint8_t next = from->fat()[c];
        const int sectors = next >= FAT_LAST_BASE ? next - FAT_LAST_BASE : from->geometry().sectors_per_cluster;
        for (int i = 0; i < sectors; ++i) {
            std::array<std::uint8_t, SECTOR_SIZE> bytes{};
            ASSERT_TRUE(from->image().read_sector({at.cylinder, at.head, static_cast<std::uint8_t>(at.sector + i)}, bytes));
            read_back.insert(read_back.end(), bytes.begin(), bytes.end());
        }
        if (next >= FAT_LAST_BASE) break;
        c = next;
    }
    read_back.resize(original.size());
    EXPECT_EQ(read_back, original);
    ASSERT_EQ(to->write_file("COPY", ATTR_TOKENISED, read_back), DiskResult::Ok);
    EXPECT_EQ(to->find_before_end_mark("COPY"), found(0));

    for (OpenDisk* d : {&from, &to}) {
        const Media media = d == &from ? Media::TwoHD : Media::TwoD;
        const Bytes image = d->image();
        DiskReader r(image, media);
        auto entry = r.file(key("COPY"));
        ASSERT_TRUE(entry);
        Bytes contents = r.contents(*entry);
        contents.resize(original.size());
        EXPECT_EQ(contents, original);
        EXPECT_TRUE(r.problems().empty());
    }
    EXPECT_EQ(DiskReader(from.image(), Media::TwoHD).file(key("COPY"))->first_cluster, 4);
    EXPECT_EQ(DiskReader(to.image(), Media::TwoD).chain(1), (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
