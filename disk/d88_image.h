// One disk of a D88 image, open as a value: the byte store that holds the image (a file and its
// lock, or bytes in memory), the disk's header, where the disk lies in the image, and access to
// its 256-byte sectors by cylinder, head and sector.
//
// The image only ever changes by overwriting the data areas of sectors it already holds: it is
// never created, extended or truncated, and neither the D88 header nor a sector record header is
// ever written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/byte_store.h"
#include "common/file_store.h"
#include "disk/d88_format.h"

// Sector numbers count from 1; cylinders and heads from 0.
struct CylHeadSector {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::uint8_t sector;
};

// Why an image did not open.
enum class OpenError {
    CannotOpen,   // the file cannot be opened, locked or looked at: see the system error
    IsDirectory,  // a directory is no disk image
    NoSuchDisk,   // the file holds fewer disks than the number asked for
};

struct OpenedImage;

// Why a sector that the image holds may not be written: its data area shares bytes with the D88
// header or with a record of another (or the same) track, or a second track reaches it too.
struct SectorHindrance {
    enum class Kind { SharesBytes, TwoTracks } kind = Kind::SharesBytes;
    bool d88_header = false;     // SharesBytes: with the D88 header
    bool record_header = false;  // SharesBytes: with a record header, else with a data area
    unsigned track = 0;          // the track index of that record; TwoTracks: the first of the two
    unsigned second_track = 0;   // TwoTracks: the other track that reaches it
};

// The sectors of one track that one walk of its records finds at most: a cluster or the directory.
constexpr int MAX_SECTOR_RUN = 32;

class DiskImage {
public:
    // Opens disk number `disk` (from 1) of the D88 file at path, which is never created. A file may
    // hold several disks one after another: disk k + 1's header starts where disk k's size field
    // ends disk k (see count_disks); each disk ends where the next begins. ReadWrite takes an exclusive flock, ReadOnly a shared one,
    // waiting while another holds it; the lock lasts as long as the value. Disk 1 opens whatever
    // its header says, a file shorter than a header included (what it lacks reads as zero).
    static std::optional<DiskImage> open(const char* path, Access access, int disk = 1);
    // The same, telling why it failed.
    static OpenedImage open_reporting(const char* path, Access access, int disk = 1);
    // The same through an opener, which may put a store of its own in place of the file.
    static OpenedImage open_reporting(StoreOpener& files, const char* path, Access access, int disk = 1);
    // Disk `disk` of the image a store holds, as above; ReadWrite only lets the image write to
    // the store, which takes or refuses the write as it does.
    static OpenedImage over(std::unique_ptr<ByteStore> store, Access access, int disk = 1);

    DiskImage(DiskImage&&) noexcept = default;
    DiskImage& operator=(DiskImage&&) noexcept = default;

    std::uint8_t media_type() const { return header_[D88_MEDIA_TYPE_AT]; }
    // The header's write-protect byte is not zero. The image itself writes such a disk all the
    // same; the tools that write refuse it (write_refusal).
    bool write_protected() const { return header_[D88_WRITE_PROTECT_AT] != 0; }
    // The image is a regular file (or bytes in memory), not a device, a pipe or a socket.
    bool regular_file() const { return regular_file_; }
    const std::array<std::uint8_t, D88_HEADER_SIZE>& header() const { return header_; }
    // The whole file's size, fixed while the image is open: it is never extended.
    std::uint64_t file_size() const { return file_size_; }
    // Where this disk's header begins in the file; 0 for disk 1.
    std::uint64_t disk_start() const { return disk_start_; }
    // Where this disk ends: where the next disk of the file begins, or the end of the file. No
    // transfer reaches past it, so that one disk's writes never touch another's bytes.
    std::uint64_t disk_end() const { return disk_end_; }
    // The store the image is read from and written to.
    const ByteStore& store() const { return *store_; }

    // Both transfer exactly 256 bytes. False, with nothing transferred, when the track holds no
    // sector record with that head and sector number (the first such record in file order is the
    // sector; its cylinder byte plays no part), when that record is not a 256-byte sector or lies
    // outside the disk, or when the transfer does not move all 256 bytes. A write is also refused
    // on a read-only image and into a data area that shares its bytes with anything else.
    [[nodiscard]] bool read_sector(CylHeadSector at, std::span<std::uint8_t, SECTOR_SIZE> dest) const;
    [[nodiscard]] bool write_sector(CylHeadSector at, std::span<const std::uint8_t, SECTOR_SIZE> src);

    // Whether write_sector would find the sector and may write it by the rules above, whatever the
    // access the image was opened with; nothing is written.
    bool sector_writable(CylHeadSector at) const;
    // The same for sectors first.sector .. first.sector + count - 1 of one track (count at most
    // MAX_SECTOR_RUN): true when every one of them may be written.
    bool sectors_writable(CylHeadSector first, int count) const;
    // Whether read_sectors would find each of sectors first.sector + i (i below present.size(),
    // at most MAX_SECTOR_RUN) as a whole 256-byte sector inside the disk; nothing is read.
    void sectors_present(CylHeadSector first, std::span<bool> present) const;
    // Why sector_writable is false for a sector the track holds as a whole 256-byte data area;
    // nothing when it is true or the track holds no such sector.
    std::optional<SectorHindrance> write_hindrance(CylHeadSector at) const;

    // Makes every write so far durable (fdatasync): a write after it reaches the medium after
    // them, whenever the power fails. False when the system reports that a write did not reach
    // it, or the image was opened read-only.
    [[nodiscard]] bool sync();

    // Sectors first.sector .. first.sector + n - 1 of one track (n at most MAX_SECTOR_RUN), each
    // transferred as read_sector and write_sector would.
    // read_sectors reads n = ok.size() sectors into dest (256 bytes each); ok[i] tells whether
    // sector first.sector + i was read, a sector not read leaving its place in dest as it was.
    void read_sectors(CylHeadSector first, std::span<std::uint8_t> dest, std::span<bool> ok) const;
    // Writes src[i] (256 bytes each) to sector first.sector + i in ascending order and stops at the
    // first that cannot be written; returns how many were.
    [[nodiscard]] int write_sectors(CylHeadSector first, std::span<const std::uint8_t* const> src);

private:
    DiskImage(std::unique_ptr<ByteStore> store, Access access);

    bool within_disk(std::uint64_t offset, std::uint64_t length) const;
    void forget_window() const { window_length_ = 0; }
    const std::uint8_t* window_bytes(std::uint64_t offset, std::size_t length, std::size_t ahead) const;
    std::optional<std::uint64_t> track_start(unsigned track) const;
    template <typename Visit>
    std::optional<std::uint64_t> walk_track(std::uint64_t start, std::size_t ahead, std::size_t refill, Visit visit) const;
    unsigned track_index(std::uint8_t cylinder, std::uint8_t head) const;
    bool reachable_from(unsigned track, std::uint8_t head) const;
    void map_writable_sectors();
    void find_sectors(CylHeadSector first, int count, bool with_data, std::uint64_t* data) const;

    // A window onto the file through which records are walked and sectors read: a chunk of the
    // file is read in one transfer, so that a walk over a track of 256-byte sectors costs one read
    // instead of one per record. The walk at the opening reads the whole disk through it once, in
    // chunks of the whole window; every later transfer fills it afresh, up to a track's worth, so
    // that it always shows the file as it is now.
    static constexpr std::size_t WINDOW_SIZE = 64 * 1024;
    static constexpr std::size_t TRACK_WINDOW_SIZE = 8192;  // a 2HD track of 26 records is 7,072 bytes

    std::unique_ptr<ByteStore> store_;
    Access access_ = Access::ReadOnly;
    std::uint64_t file_size_ = 0;
    std::uint64_t disk_start_ = 0;
    std::uint64_t disk_end_ = 0;  // no transfer reaches past it
    bool regular_file_ = false;
    std::array<std::uint8_t, D88_HEADER_SIZE> header_{};
    // The data offsets, in ascending order, of the sectors a write may change.
    std::vector<std::uint64_t> writable_;
    // The 256-byte data areas a write may not change, by data offset in ascending order.
    std::vector<std::pair<std::uint64_t, SectorHindrance>> hindered_;
    // Every sector a search can ask for, as the walk at the opening found it: for each track
    // index, head byte and sector byte (sector_key) the data offset of the first record of the
    // track that bears them, 0 when that record is no whole 256-byte sector inside the disk;
    // ascending by key. Since no write changes a record header, it holds while the image is
    // open. Only when that walk went over every track (located_all_); otherwise each search walks
    // its track again.
    struct Located {
        std::uint32_t key;
        std::uint64_t data;
        std::uint64_t record;  // where its record header lies
    };
    std::vector<Located> located_;
    bool located_all_ = false;
    // Held apart from the value, so that moving an image moves no buffer.
    std::unique_ptr<std::array<std::uint8_t, WINDOW_SIZE>> window_ =
        std::make_unique<std::array<std::uint8_t, WINDOW_SIZE>>();
    mutable std::uint64_t window_at_ = 0;
    mutable std::size_t window_length_ = 0;
};

struct OpenedImage {
    std::optional<DiskImage> image;
    OpenError error = OpenError::CannotOpen;  // why there is no image
    int system_error = 0;                     // the errno behind CannotOpen
};

// How many disks the file of `image` holds: disk 1, and after disk k another while disk k's size
// field (u32 at 0x1C) is at least a header's 688 bytes and the next header fits whole in the file.
int count_disks(const DiskImage& image);

// Where one disk of a D88 file lies: the offset of its header, and where it ends (where the next
// disk begins, or the end of the file).
struct DiskExtent {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
// The disks of the file a store holds, as DiskImage::open finds disk k: disk 1 at offset 0 (of a
// file of any size), and after each the next while its size field holds a header at least and
// the next header fits whole in the file.
std::vector<DiskExtent> disk_extents(const ByteStore& store);
