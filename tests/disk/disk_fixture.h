// Images written to a private file and opened through the disk library, for the disk tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>

#include "disk/disk.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

inline void PrintTo(DiskResult result, std::ostream* os) { *os << "DiskResult(" << static_cast<int>(result) << ")"; }
inline bool operator==(const SlotLookup& a, const SlotLookup& b) { return a.result == b.result && a.slot == b.slot; }
inline void PrintTo(const SlotLookup& lookup, std::ostream* os)
{
    PrintTo(lookup.result, os);
    if (lookup.slot) *os << " slot " << *lookup.slot;
}

namespace fixture {

// A slot search that found slot i, and one that found nothing for that reason.
inline SlotLookup found(SlotIndex i) { return {DiskResult::Ok, i}; }
inline SlotLookup none(DiskResult why) { return {why, std::nullopt}; }

inline Bytes sector(std::uint8_t fill) { return Bytes(SECTOR_SIZE, fill); }
// A 256-byte buffer of the tests as a sector for the disk library.
inline std::span<const std::uint8_t, SECTOR_SIZE> as_sector(const Bytes& b)
{
    return std::span<const std::uint8_t, SECTOR_SIZE>(b.data(), SECTOR_SIZE);
}

// The image bytes of a fixture in a private file.
class ImageFile {
public:
    explicit ImageFile(const BlankDisk& disk) : ImageFile(disk.media(), disk.build()) {}
    ImageFile(Media media, Bytes bytes) : media_(media), before_(std::move(bytes)), path_(dir_.write("disk.d88", before_)) {}

    // The image file as it is now: every write is in the file as soon as it is made.
    Bytes image() const { return read_bytes(path_); }
    const Bytes& before() const { return before_; }
    DiskReader reader() const
    {
        now_ = image();
        return DiskReader(now_, media_);
    }
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    Media media_;
    Bytes before_;
    std::string path_;
    mutable Bytes now_;
};

// The image opened as a D88 image, for update unless asked otherwise.
class OpenImage : public ImageFile {
public:
    explicit OpenImage(const BlankDisk& disk, Access access = Access::ReadWrite)
        : ImageFile(disk), image_(DiskImage::open(path().c_str(), access))
    {
        EXPECT_TRUE(image_) << "the fixture image does not open";
    }
    DiskImage* operator->() { return &image_.value(); }
    DiskImage& operator*() { return image_.value(); }
    // Closes the image, and releases its lock.
    void close() { image_.reset(); }

    // Sector (cylinder, head, sector) as read_sector gives it: nothing when it fails, and then the
    // buffer it was given must be as it was.
    std::optional<Bytes> read(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector_number)
    {
        Bytes out(SECTOR_SIZE, 0x5A);
        if (image_.value().read_sector({cylinder, head, sector_number}, std::span<std::uint8_t, SECTOR_SIZE>(out.data(), SECTOR_SIZE)))
            return out;
        EXPECT_EQ(out, sector(0x5A)) << "a failed read changed the buffer";
        return std::nullopt;
    }

private:
    std::optional<DiskImage> image_;
};

// The image opened for update as a BASIC disk, its FAT loaded.
class OpenDisk : public ImageFile {
public:
    explicit OpenDisk(const BlankDisk& disk) : ImageFile(disk)
    {
        std::optional<DiskImage> image = DiskImage::open(path().c_str(), Access::ReadWrite);
        EXPECT_TRUE(image) << "the fixture image does not open";
        if (image) disk_ = BasicDisk::open(std::move(*image));
        EXPECT_TRUE(disk_) << "the fixture image has no BASIC layout";
    }
    BasicDisk* operator->() { return &disk_.value(); }
    BasicDisk& operator*() { return disk_.value(); }
    void close() { disk_.reset(); }

private:
    std::optional<BasicDisk> disk_;
};

// SAMPLE in clusters 1 and 2 of a 2D disk, consistent until a case spoils it.
inline BlankDisk sample_disk()
{
    BlankDisk disk(Media::TwoD);
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC3);
    return disk;
}

}  // namespace fixture
