/*
 * Exercises opening, locking, reading and writing of D88 disk images through DiskImage, on real
 * temporary files. The usual path is to build an image in memory with BlankDisk, put it in a file,
 * work on it through the opened image and then compare the file's bytes with those from before. A
 * request is followed from cylinder and head to a track table entry, then along that track's
 * records to the matching sector, and cases break each of these steps. The later tests join
 * several disks in one file and check that each disk keeps to its own bytes. An open image holds a
 * lock on its file, so tests close or reset it before opening the file again in a conflicting way.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// Whether another open of the file could take the lock `operation` now, without waiting.
bool lock_free(const std::string& path, int operation)
{
    // A flock lock belongs to the open file description, so a fresh open conflicts with the
    // image's lock even inside one process. A lock won here goes again when the descriptor closes
    // on return, which leaves the file as it was for the next probe.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && ::flock(fd.get(), operation | LOCK_NB) == 0;
}

TEST(D88Image, OpenFailsOnMissingFileOrFolderAndNeverCreates)
{
    TempDir dir;
    const std::string absent = dir.file("absent.d88");
    EXPECT_FALSE(DiskImage::open(absent.c_str(), Access::ReadWrite));
    OpenedImage missing = DiskImage::open_reporting(absent.c_str(), Access::ReadOnly);
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(missing.error, OpenError::CannotOpen);
    EXPECT_EQ(missing.system_error, ENOENT);
    EXPECT_FALSE(DiskImage::open(dir.path().c_str(), Access::ReadWrite));
    // The system lets a folder be opened for reading but refuses it for writing, so the two
    // accesses meet the folder at different points and must still report the same error.
    for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
        OpenedImage folder = DiskImage::open_reporting(dir.path().c_str(), access);
        EXPECT_FALSE(folder.image);
        EXPECT_EQ(folder.error, OpenError::IsDirectory) << "a folder opened for update is a folder too";
    }
    struct stat st {};
    EXPECT_NE(stat(absent.c_str(), &st), 0) << "open must never create the image";
}

TEST(D88Image, OpenReadsHeaderAndTheLockGoesWithTheValue)
{
    OpenImage disk{BlankDisk(Media::TwoHD)};
    EXPECT_EQ(disk->media_type(), 0x20);
    EXPECT_EQ(disk->file_size(), disk.before().size());
    EXPECT_EQ(disk->disk_start(), 0u);
    EXPECT_FALSE(disk->write_protected());
    EXPECT_TRUE(std::equal(disk->header().begin(), disk->header().end(), disk.before().begin()));
    // A shared lock is refused just when somebody holds an exclusive one, so this probe tells the
    // two kinds apart.
    EXPECT_FALSE(lock_free(disk.path(), LOCK_SH)) << "an image open for update is locked exclusively";
    // Moving the value moves the lock with it.
    DiskImage moved = std::move(*disk);
    disk.close();
    // Closing the fixture's image, which has been moved from, must not release the lock that now
    // belongs to the other value.
    EXPECT_FALSE(lock_free(disk.path(), LOCK_SH));
    {
        // The inner scope ends the last owner's life, and with it the lock.
        DiskImage gone = std::move(moved);
    }
    // An exclusive lock is granted when no lock of either kind is left, which makes this the
    // stricter probe.
    EXPECT_TRUE(lock_free(disk.path(), LOCK_EX));
}

TEST(D88Image, ReadOnlyImageTakesASharedLockAndRefusesWrites)
{
    OpenImage disk(BlankDisk(Media::TwoD), Access::ReadOnly);
    // The two probes together prove a shared lock: another shared one is granted, so it is not
    // exclusive, and an exclusive one is refused, so the file is not unlocked.
    EXPECT_TRUE(lock_free(disk.path(), LOCK_SH));
    EXPECT_FALSE(lock_free(disk.path(), LOCK_EX));
    EXPECT_TRUE(disk.read(0, 0, 1));
    EXPECT_FALSE(disk->write_sector({0, 0, 1}, as_sector(sector(0))));
    disk.close();
    EXPECT_EQ(disk.image(), disk.before());
}

TEST(D88Image, WriteProtectFlagIsReportedAndNotEnforced)
{
    OpenImage disk(BlankDisk(Media::TwoD).write_protect(0x10));
    EXPECT_TRUE(disk->write_protected());
    // The write goes through in spite of the flag, so a caller that wants to honour it has to ask
    // write_protected() first.
    EXPECT_TRUE(disk->write_sector({2, 0, 1}, as_sector(sector(0x44))));
    EXPECT_EQ(*sector_of(disk.image(), 2, 0, 1), sector(0x44));
}

TEST(D88Image, ShortFileOpensWithZeroHeader)
{
    TempDir dir;
    // The file is 100 bytes of 0x20, long enough to include the media type byte but far short of
    // the 688-byte header. Index 100 is therefore the first header byte the file does not supply.
    std::string path = dir.write("short.d88", Bytes(100, 0x20));
    std::optional<DiskImage> image = DiskImage::open(path.c_str(), Access::ReadWrite);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->media_type(), 0x20) << "the bytes the file holds are read";
    EXPECT_EQ(image->header()[100], 0) << "what the file lacks reads as zero";
    std::array<std::uint8_t, SECTOR_SIZE> out{};
    EXPECT_FALSE(image->read_sector({0, 0, 1}, out)) << "no sector of a headerless file is found";
    // The count starts at one, even for a file without a whole header.
    EXPECT_EQ(count_disks(*image), 1);
    image.reset();
    // Opening for update must not pad the file to the size of a header.
    EXPECT_EQ(read_bytes(path).size(), 100u);
}

TEST(D88Image, WrittenSectorReadsBackAndOnlyItsDataAreaChanges)
{
    OpenImage disk{BlankDisk(Media::TwoD)};
    Bytes data(SECTOR_SIZE);
    // Since 7 is odd, the products modulo 256 take each byte value once over the 256 bytes (i = 37
    // gives 259, stored as 3), so shifted or partly copied data would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(disk->write_sector({5, 1, 16}, as_sector(data)));
    EXPECT_EQ(disk.read(5, 1, 16), data);
    Bytes after = disk.image();
    EXPECT_TRUE(same_outside_sector_data(disk.before(), after));
    EXPECT_EQ(*sector_of(after, 5, 1, 16), data);
    // The sector before the written one keeps the fill byte of a blank disk.
    EXPECT_EQ(*sector_of(after, 5, 1, 15), sector(0xE5));
}

TEST(D88Image, RecordCylinderByteIsNotCompared)
{
    // The record claims cylinder 0x99 but is still found for cylinder 3, because the track table
    // has already chosen the cylinder.
    OpenImage disk(BlankDisk(Media::TwoD).record_cylinder_byte(3, 0, 2, 0x99).fill_sector(3, 0, 2, 0x42));
    EXPECT_EQ(disk.read(3, 0, 2), sector(0x42));
}

TEST(D88Image, TrackIndexFollowsMediaType)
{
    // Cylinder 5 head 1 is track 11 on 2D; the fixture's track 11 is cylinder 5 head 1.
    {
        // Different fills on the two heads tell track 2 * 5 + 1 = 11 from track 2 * 5 + 0 = 10.
        OpenImage disk(BlankDisk(Media::TwoD).fill_sector(5, 1, 3, 0x77).fill_sector(5, 0, 3, 0x66));
        EXPECT_EQ(disk.read(5, 1, 3), sector(0x77));
        EXPECT_EQ(disk.read(5, 0, 3), sector(0x66));
    }
    // With media type 0x40 the cylinder alone picks the track: cylinder 5 is track index 5, which
    // the fixture lays out as cylinder 2 head 1, so only head 1 finds its records.
    {
        // Cylinder 5 is found among records that carry cylinder 2, which works because that byte
        // is not compared; the head byte is, so head 0 finds nothing.
        OpenImage disk(BlankDisk(Media::TwoD).media_type(0x40).fill_sector(2, 1, 3, 0x31));
        EXPECT_EQ(disk.read(5, 1, 3), sector(0x31));
        EXPECT_FALSE(disk.read(5, 0, 3));
    }
}

TEST(D88Image, FirstOfTwoMatchingRecordsWins)
{
    // The duplicate is a seventeenth record, so the sectors-in-track field is raised to 17 to
    // bring it within the walk. Otherwise the test would pass without the second match being
    // reachable.
    OpenImage disk(BlankDisk(Media::TwoD).fill_sector(4, 0, 7, 0x11).duplicate_sector(4, 0, 7, 0x22).sectors_in_track_field(4, 0, 17));
    EXPECT_EQ(disk.read(4, 0, 7), sector(0x11));
    ASSERT_TRUE(disk->write_sector({4, 0, 7}, as_sector(sector(0x33))));
    EXPECT_EQ(*sector_of(disk.image(), 4, 0, 7), sector(0x33));
}

TEST(D88Image, SectorsInTrackFieldBoundsTheWalk)
{
    // The first record says three sectors: sector 4 is beyond the walk though the track holds it.
    OpenImage disk(BlankDisk(Media::TwoD).sectors_in_track_field(6, 0, 3));
    EXPECT_TRUE(disk.read(6, 0, 3));
    EXPECT_FALSE(disk.read(6, 0, 4));
    // A count of zero ends the walk before the first record, although that record is there.
    OpenImage empty(BlankDisk(Media::TwoD).sectors_in_track_field(6, 0, 0));
    EXPECT_FALSE(empty.read(6, 0, 1));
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
    // The truncated cases aim at the last sector of the disk. Cutting 256 + 8 bytes leaves 8 of
    // its 16-byte record header, and cutting 10 leaves 246 of its 256 data bytes.
    const std::size_t full_2d = BlankDisk(Media::TwoD).build().size();
    // Track 6 is cylinder 3 head 0. The table has (688 - 32) / 4 = 164 entries, numbered 0 to 163,
    // so cylinder 82 head 0 (2 * 82 = 164) is the first index past it, and cylinder 127 head 1
    // gives 255. An offset of 0x100 lies inside the 688-byte header.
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
        OpenImage disk(c.disk);
        EXPECT_FALSE(disk.read(c.cylinder, c.head, c.sector));
        EXPECT_FALSE(disk->write_sector({c.cylinder, c.head, c.sector}, as_sector(sector(0x01))));
        EXPECT_EQ(disk.image(), disk.before());
    }
}

TEST(D88Image, RunsOfSectorsAreReadAndWrittenInOneCall)
{
    // Sectors 3 to 6 of cylinder 2 head 0, sector 5 missing: the run reads the others, and a
    // written run stops before it.
    OpenImage disk(BlankDisk(Media::TwoD).fill_sector(2, 0, 3, 0x33).fill_sector(2, 0, 6, 0x66).drop_sector(2, 0, 5));
    // The filler 0x5A shows afterwards whether the slot of the missing sector was left alone.
    Bytes dest(4 * SECTOR_SIZE, 0x5A);
    std::array<bool, 4> ok{};
    disk->read_sectors({2, 0, 3}, dest, ok);
    EXPECT_EQ(ok, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 256), sector(0x33));
    EXPECT_EQ(Bytes(dest.begin() + 512, dest.begin() + 768), sector(0x5A));
    EXPECT_EQ(Bytes(dest.begin() + 768, dest.end()), sector(0x66));
    const Bytes a = sector(0xA1), b = sector(0xB2), c = sector(0xC3);
    const std::uint8_t* const src[] = {a.data(), b.data(), c.data()};
    // The result counts the sectors written before the stop: 3 and 4 are done, 5 is missing, so
    // the third buffer goes nowhere.
    EXPECT_EQ(disk->write_sectors({2, 0, 3}, src), 2);
    const Bytes after = disk.image();
    EXPECT_EQ(*sector_of(after, 2, 0, 3), a);
    EXPECT_EQ(*sector_of(after, 2, 0, 4), b);
    EXPECT_EQ(*sector_of(after, 2, 0, 6), sector(0x66));
}

// ---- Several disks in one file -------------------------------------------------------------------

TEST(D88Image, SecondDiskOpensWithItsOwnHeaderAndFindsItsSectors)
{
    const Bytes first = BlankDisk(Media::TwoD).fill_sector(3, 0, 2, 0x11).build();
    const Bytes second = BlankDisk(Media::TwoHD).fill_sector(3, 0, 2, 0x22).write_protect(0x10).build();
    ImageFile file(Media::TwoD, join_disks({first, second}));

    // Disks are numbered from 1. Disk 2 begins where the size field of disk 1 ends, while
    // file_size() still covers the whole file.
    std::optional<DiskImage> two = DiskImage::open(file.path().c_str(), Access::ReadWrite, 2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->disk_start(), first.size());
    EXPECT_EQ(two->file_size(), first.size() + second.size());
    EXPECT_EQ(two->media_type(), 0x20);
    EXPECT_TRUE(two->write_protected());
    EXPECT_TRUE(std::equal(two->header().begin(), two->header().end(), second.begin()));
    EXPECT_EQ(count_disks(*two), 2);

    std::array<std::uint8_t, SECTOR_SIZE> got{};
    ASSERT_TRUE(two->read_sector({3, 0, 2}, got));
    EXPECT_EQ(Bytes(got.begin(), got.end()), sector(0x22));
    // 2HD has 26 sectors a track, which the 2D disk before it lacks.
    ASSERT_TRUE(two->write_sector({3, 0, 26}, as_sector(sector(0x5C))));
    const Bytes after = file.image();
    // The file is split at the first disk's size, so each half can be compared with the image it
    // was built from.
    const Bytes first_after(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(first.size()));
    const Bytes second_after(after.begin() + static_cast<std::ptrdiff_t>(first.size()), after.end());
    EXPECT_EQ(first_after, first) << "the first disk is not touched";
    EXPECT_EQ(*sector_of(second_after, 3, 0, 26), sector(0x5C));
    EXPECT_TRUE(same_outside_sector_data(second, second_after));

    // Disk 1 of the same file is the 2D disk, open alongside under a shared lock.
    two.reset();
    // The reset above has to come first: the exclusive lock of an image open for update conflicts
    // even with a shared one.
    std::optional<DiskImage> one = DiskImage::open(file.path().c_str(), Access::ReadOnly, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->media_type(), 0x00);
    // The buffer still holds 0x22 from the second disk, so finding 0x11 proves a new transfer.
    ASSERT_TRUE(one->read_sector({3, 0, 2}, got));
    EXPECT_EQ(Bytes(got.begin(), got.end()), sector(0x11));

    OpenedImage three = DiskImage::open_reporting(file.path().c_str(), Access::ReadOnly, 3);
    EXPECT_FALSE(three.image);
    EXPECT_EQ(three.error, OpenError::NoSuchDisk);
}

TEST(D88Image, SecondDiskKeepsToItsOwnBytes)
{
    // The second disk's track 0 offset points past its own end, at the third disk's first track:
    // those records are no sectors of the second disk.
    const std::size_t size = BlankDisk(Media::TwoD).build().size();
    const Bytes first = BlankDisk(Media::TwoD).build();
    // Track offsets count from the start of their own disk, so the disk's size plus the 0x2B0
    // (688) bytes of a header lands on the first track of the disk behind it.
    const Bytes second = BlankDisk(Media::TwoD).track_offset(0, static_cast<std::uint32_t>(size + 0x2B0)).build();
    const Bytes third = BlankDisk(Media::TwoD).fill_sector(0, 0, 1, 0x33).build();
    ImageFile file(Media::TwoD, join_disks({first, second, third}));
    std::optional<DiskImage> two = DiskImage::open(file.path().c_str(), Access::ReadWrite, 2);
    ASSERT_TRUE(two);
    std::array<std::uint8_t, SECTOR_SIZE> got{};
    EXPECT_FALSE(two->read_sector({0, 0, 1}, got));
    EXPECT_FALSE(two->write_sector({0, 0, 1}, got));
    EXPECT_EQ(file.image(), file.before());
    two.reset();
    // The same records are sectors of disk 3, which shows that the refusal above came from the
    // disk's bounds and not from unreadable records.
    std::optional<DiskImage> three = DiskImage::open(file.path().c_str(), Access::ReadOnly, 3);
    ASSERT_TRUE(three);
    ASSERT_TRUE(three->read_sector({0, 0, 1}, got));
    EXPECT_EQ(Bytes(got.begin(), got.end()), sector(0x33));
}

TEST(D88Image, CountsTheDisksTheSizeFieldsLeadTo)
{
    const Bytes d2 = BlankDisk(Media::TwoD).build();
    const Bytes hd = BlankDisk(Media::TwoHD).build();
    // The size field is four bytes at 0x1C, lowest byte first, and is set to 32 here.
    Bytes small_size = d2;
    small_size[0x1C] = 0x20;  // a size field below 688 leads nowhere
    small_size[0x1D] = small_size[0x1E] = small_size[0x1F] = 0;
    struct Case {
        const char* what;
        Bytes file;
        int disks;
    };
    // The pair of 687 and 688 bytes marks the border: what follows a disk counts as another one
    // from a whole header on. The disk cut to 5000 bytes has a size field that leads past the end
    // of the file, so the count stays at one.
    const Case cases[] = {
        {"one disk", d2, 1},
        {"two disks", join_disks({d2, hd}), 2},
        {"three disks", join_disks({hd, d2, d2}), 3},
        {"a disk and less than a header behind it", join_disks({d2, Bytes(687, 0)}), 1},
        {"a disk and a bare header behind it", join_disks({d2, Bytes(688, 0)}), 2},
        {"a size field below a header", join_disks({small_size, d2}), 1},
        {"a disk cut short", BlankDisk(Media::TwoD).truncate_to(5000).build(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFile file(Media::TwoD, c.file);
        std::optional<DiskImage> image = DiskImage::open(file.path().c_str(), Access::ReadOnly);
        ASSERT_TRUE(image);
        EXPECT_EQ(count_disks(*image), c.disks);
        // Opening must agree with the count: the last counted disk opens and the next number does
        // not. The image above stays open meanwhile, as shared locks do not conflict.
        EXPECT_TRUE(DiskImage::open(file.path().c_str(), Access::ReadOnly, c.disks));
        EXPECT_FALSE(DiskImage::open(file.path().c_str(), Access::ReadOnly, c.disks + 1));
    }
}

}  // namespace

namespace {

TEST(D88Image, TellsWhichSectorsAWriteMayChangeWhateverTheAccess)
{
    // Track 39 laid over track 37's records: two tracks reach them, so neither is written.
    Bytes shared = BlankDisk(Media::TwoD).drop_sector(3, 0, 4).build();
    // Track 37 is cylinder 18 head 1, the track asked about below.
    std::copy_n(shared.begin() + 0x20 + 4 * 37, 4, shared.begin() + 0x20 + 4 * 39);
    ImageFile file(Media::TwoD, shared);
    // The answer describes the image and not the caller's rights, so a read-only open must give
    // the same one.
    for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
        std::optional<DiskImage> image = DiskImage::open(file.path().c_str(), access);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->regular_file());
        EXPECT_TRUE(image->sector_writable({3, 0, 3}));
        EXPECT_FALSE(image->sector_writable({3, 0, 4})) << "missing";
        EXPECT_FALSE(image->sector_writable({18, 1, 1})) << "reached from two tracks";
    }
    EXPECT_EQ(file.image(), shared);
}

TEST(D88Image, TheFirstDiskOfTwoEndsWhereTheSecondBegins)
{
    // Disk 1's track 5 points at disk 2's track 5: no transfer of disk 1 reaches there.
    const Bytes second = BlankDisk(Media::TwoD).build();
    const std::size_t first_size = BlankDisk(Media::TwoD).build().size();
    const std::uint32_t second_track_5 = read_le32(&second[D88_TRACK_TABLE_AT + 4 * 5]);
    // Disk 1 starts at 0, so the size of disk 1 plus the offset taken from disk 2's table is the
    // place of that track in the whole file.
    const Bytes first = BlankDisk(Media::TwoD).track_offset(5, static_cast<std::uint32_t>(first_size + second_track_5)).build();
    // The new table entry must not change the size of disk 1, or the computed offset would miss
    // disk 2's track.
    ASSERT_EQ(first.size(), first_size);
    ImageFile file(Media::TwoD, join_disks({first, second}));
    std::optional<DiskImage> one = DiskImage::open(file.path().c_str(), Access::ReadWrite);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->disk_end(), first.size());
    std::array<std::uint8_t, SECTOR_SIZE> got{};
    // Cylinder 2 head 1 is track 2 * 2 + 1 = 5, the redirected one.
    EXPECT_FALSE(one->read_sector({2, 1, 1}, got));
    EXPECT_FALSE(one->write_sector({2, 1, 1}, as_sector(sector(0x77))));
    // Track 4 still takes a write, so the refusal above is due to where track 5 points and not to
    // the access.
    EXPECT_TRUE(one->write_sector({2, 0, 1}, as_sector(sector(0x77))));
    const Bytes after = file.image();
    EXPECT_TRUE(std::equal(second.begin(), second.end(), after.begin() + static_cast<std::ptrdiff_t>(first.size())));
}

}  // namespace
