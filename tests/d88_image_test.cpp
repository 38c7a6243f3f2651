/*
 * Tests opening a D88 image and reading and writing its sectors by cylinder, head and sector
 * number. The calls take no handle: they act on the one image that is open, so each test opens,
 * transfers and closes in that order. A BlankDisk describes the image, with chosen damage, and it
 * is written to a temporary file before opening. Tests that write compare the file with its
 * earlier bytes after closing it, to see what was changed on disk and what was left alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/disk_fixture.h"

using namespace fixture;

namespace {

// Fills the buffer with 0x5A first, so a failed read that transfers nothing returns sector(0x5A).
// Callers that expect a failure compare with that.
Bytes read(std::uint8_t c, std::uint8_t h, std::uint8_t s, bool* ok = nullptr)
{
    Bytes out(SECTOR_SIZE, 0x5A);
    bool found = read_sector(c, h, s, out.data());
    if (ok) *ok = found;
    return out;
}

TEST(D88Image, OpenFailsOnMissingFileOrFolderAndCloseThenFails)
{
    TempDir dir;
    EXPECT_FALSE(open_disk_image(dir.file("absent.d88").c_str()));
    // A failed open leaves no image open, so there is nothing to close.
    EXPECT_FALSE(close_disk_image());
    EXPECT_FALSE(open_disk_image(dir.path().c_str()));
    EXPECT_FALSE(close_disk_image());
    struct stat st {};
    EXPECT_NE(stat(dir.file("absent.d88").c_str(), &st), 0) << "open must never create the image";
}

TEST(D88Image, OpenReadsHeaderAndCloseSucceedsOnce)
{
    OpenDisk disk(BlankDisk(Media::TwoHD), false);
    EXPECT_EQ(media_type(), 0x20);
    EXPECT_EQ(disk_image_size(), disk.before().size());
    EXPECT_TRUE(close_disk_image());
    EXPECT_FALSE(close_disk_image());
}

TEST(D88Image, ShortFileOpensWithZeroHeader)
{
    TempDir dir;
    // All 100 bytes are 0x20. The media type byte at 0x1B lies among them, but the track offsets
    // from 0x20 on then read as 0x20202020, far past the end, so no sector can be found.
    std::string path = dir.write("short.d88", Bytes(100, 0x20));
    ASSERT_TRUE(open_disk_image(path.c_str()));
    EXPECT_EQ(media_type(), 0x20) << "the bytes the file holds are read";
    bool ok = true;
    read(0, 0, 1, &ok);
    EXPECT_FALSE(ok) << "no sector of a headerless file is found";
    close_disk_image();
    // Opening and closing must not pad the file to a full header.
    EXPECT_EQ(read_bytes(path).size(), 100u);
}

TEST(D88Image, WrittenSectorReadsBackAndOnlyItsDataAreaChanges)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    Bytes data(SECTOR_SIZE);
    // 7 is odd, so the values do not repeat within 256 bytes, and data that is shifted or stored
    // in the wrong order shows up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(write_sector(5, 1, 16, data.data()));
    bool ok = false;
    EXPECT_EQ(read(5, 1, 16, &ok), data);
    EXPECT_TRUE(ok);
    close_disk_image();
    Bytes after = disk.image();
    // This comparison leaves out the data areas of all sectors, so the two checks after it cover
    // the written sector and its neighbour, which must still hold the blank fill 0xE5.
    EXPECT_TRUE(same_outside_sector_data(disk.before(), after));
    EXPECT_EQ(*sector_of(after, 5, 1, 16), data);
    EXPECT_EQ(*sector_of(after, 5, 1, 15), sector(0xE5));
}

TEST(D88Image, RecordCylinderByteIsNotCompared)
{
    // The record claims cylinder 0x99 and is still found as cylinder 3: the track is picked by its
    // offset, and the cylinder byte inside the record plays no part.
    OpenDisk disk(BlankDisk(Media::TwoD).record_cylinder_byte(3, 0, 2, 0x99).fill_sector(3, 0, 2, 0x42));
    bool ok = false;
    EXPECT_EQ(read(3, 0, 2, &ok), sector(0x42));
    EXPECT_TRUE(ok);
}

TEST(D88Image, TrackIndexFollowsMediaType)
{
    // Cylinder 5 head 1 is track 11 on 2D; the fixture's track 11 is cylinder 5 head 1.
    {
        OpenDisk disk(BlankDisk(Media::TwoD).fill_sector(5, 1, 3, 0x77).fill_sector(5, 0, 3, 0x66));
        EXPECT_EQ(read(5, 1, 3), sector(0x77));
        EXPECT_EQ(read(5, 0, 3), sector(0x66));
    }
    // With media type 0x40 the cylinder alone picks the track: cylinder 5 is track index 5, which
    // the fixture lays out as cylinder 2 head 1, so only head 1 finds its records.
    {
        OpenDisk disk(BlankDisk(Media::TwoD).media_type(0x40).fill_sector(2, 1, 3, 0x31), false);
        bool ok = true;
        EXPECT_EQ(read(5, 1, 3, &ok), sector(0x31));
        EXPECT_TRUE(ok);
        read(5, 0, 3, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(D88Image, FirstOfTwoMatchingRecordsWins)
{
    // The count is raised to 17 so that the walk takes in the additional record; with 16 the test
    // could pass without a second match ever being met.
    OpenDisk disk(BlankDisk(Media::TwoD).fill_sector(4, 0, 7, 0x11).duplicate_sector(4, 0, 7, 0x22).sectors_in_track_field(4, 0, 17));
    EXPECT_EQ(read(4, 0, 7), sector(0x11));
    // The write has to choose the same record as the read, or a later read would return the old
    // data.
    ASSERT_TRUE(write_sector(4, 0, 7, sector(0x33).data()));
    close_disk_image();
    Bytes after = disk.image();
    EXPECT_EQ(*sector_of(after, 4, 0, 7), sector(0x33));
}

TEST(D88Image, SectorsInTrackFieldBoundsTheWalk)
{
    // The first record says three sectors: sector 4 is beyond the walk though the track holds it.
    OpenDisk disk(BlankDisk(Media::TwoD).sectors_in_track_field(6, 0, 3));
    bool ok = false;
    read(6, 0, 3, &ok);
    EXPECT_TRUE(ok);
    read(6, 0, 4, &ok);
    EXPECT_FALSE(ok);
    // With a count of zero not even the first record is looked at. The read now goes to this
    // second image, although the first OpenDisk is still in scope.
    OpenDisk empty(BlankDisk(Media::TwoD).sectors_in_track_field(6, 0, 0));
    read(6, 0, 1, &ok);
    EXPECT_FALSE(ok);
}

// Requests that must fail without transferring a byte: the caller's buffer stays as it was and the
// image keeps every byte.
struct RefusedCase {
    const char* what;
    BlankDisk disk;
    std::uint8_t cylinder, head, sector;
};

TEST(D88Image, RefusedRequestsTransferNothing)
{
    // The size of the undamaged image, from which the two truncations count back.
    const std::size_t full_2d = BlankDisk(Media::TwoD).build().size();
    // The track index is cylinder * 2 + head: 82, 0 gives 164, the first past the 164 entries of
    // the offset table, and 127, 1 gives 255. Offset 0x100 points into the image header itself,
    // and 0x7FFFFFF0 plus a 16-byte record header passes the signed 32-bit range. A record is 16
    // bytes of header and 256 of data, so the first cut leaves 8 bytes of the last header and the
    // second leaves 246 bytes of its data.
    const RefusedCase cases[] = {
        {"missing sector", BlankDisk(Media::TwoD).drop_sector(1, 0, 9), 1, 0, 9},
        {"sector number absent", BlankDisk(Media::TwoD), 1, 0, 17},
        {"128-byte records", BlankDisk(Media::TwoD).track_data_size(2, 1, 128), 2, 1, 1},
        {"512-byte record", BlankDisk(Media::TwoD).sector_data_size(2, 1, 1, 512), 2, 1, 1},
        {"zero track offset", BlankDisk(Media::TwoD).zero_track_offset(3, 0), 3, 0, 1},
        {"track index 164", BlankDisk(Media::TwoD), 82, 0, 1},
        {"track index 255", BlankDisk(Media::TwoD), 127, 1, 1},
        {"data area inside the header", BlankDisk(Media::TwoD).track_offset(6, 0x100), 3, 0, 1},
        {"track offset past the end", BlankDisk(Media::TwoD).track_offset(6, 0x7FFFFFF0), 3, 0, 1},
        {"record header cut by the end", BlankDisk(Media::TwoD).truncate_to(full_2d - 256 - 8), 39, 1, 16},
        {"data area cut by the end", BlankDisk(Media::TwoD).truncate_to(full_2d - 10), 39, 1, 16},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk, false);
        bool ok = true;
        EXPECT_EQ(read(c.cylinder, c.head, c.sector, &ok), sector(0x5A));
        EXPECT_FALSE(ok);
        // The write goes through the same address as the read, and must fail before it changes a
        // byte.
        EXPECT_FALSE(write_sector(c.cylinder, c.head, c.sector, sector(0x01).data()));
        close_disk_image();
        EXPECT_EQ(disk.image(), disk.before());
    }
}

TEST(D88Image, ReadOnlyImageRefusesWrites)
{
    BlankDisk blank(Media::TwoD);
    TempDir dir;
    std::string path = dir.write("disk.d88", blank.build());
    ASSERT_TRUE(open_disk_image_read_only(path.c_str()));
    bool ok = false;
    read(0, 0, 1, &ok);
    // The sector can be read, so the refused write below is due to the read-only opening and not
    // to a missing sector.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(write_sector(0, 0, 1, sector(0).data()));
    close_disk_image();
    EXPECT_EQ(read_bytes(path), blank.build());
}

}  // namespace
