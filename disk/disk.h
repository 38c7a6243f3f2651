// The BASIC disk on a D88 image: what the driver, the tape readers and the companion tools call.
//
// One image is open at a time. Sectors are 256 bytes and are addressed by cylinder, head and
// sector number (sectors count from 1). The disk side only ever overwrites the data areas of
// sectors that the image already holds: it never creates, extends or truncates the file, and never
// writes the D88 header or a sector record header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Results of the directory operations and of write_file.
constexpr int WRITE_OK = 0;
constexpr int ERR_SECTOR_NOT_FOUND = -1;  // a sector the operation needs is missing or not transferred
constexpr int ERR_DISK_FULL = -2;
constexpr int ERR_DIRECTORY_FULL = -3;
constexpr int NOT_FOUND = -4;  // find_file only: the name is not on the disk
constexpr int ERR_NAME_EXISTS = -5;
constexpr int ERR_BAD_NAME = -6;  // a name whose first byte would read as the end of the directory
constexpr int ERR_BAD_SIZE = -7;  // a size below 1

constexpr std::size_t SECTOR_SIZE = 256;

// ---- D88 image and sector access ----------------------------------------------------------------

// Opens an existing image for update (never created or truncated), takes an exclusive advisory
// lock on it for as long as it stays open (waiting while another run holds it) and reads its
// header. False when the file cannot be opened for reading and writing.
bool open_disk_image(const char* path);
// The same for reading only, under a shared lock; write_sector then always fails.
bool open_disk_image_read_only(const char* path);
// False when no image is open.
bool close_disk_image();
// Byte 0x1B of the D88 header.
std::uint8_t media_type();
// Size of the image file, in bytes, as it was when it was opened.
std::uint64_t disk_image_size();

// Both transfer exactly 256 bytes. False, with nothing transferred, when the track holds no
// sector record with that head and sector number, when that record is not a 256-byte sector or
// lies outside the file, or when the transfer does not move all 256 bytes.
bool read_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, std::uint8_t* dest);
bool write_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector,
                  const std::uint8_t* src);

// ---- Geometry and FAT ---------------------------------------------------------------------------

struct DiskGeometry {
    std::uint8_t dir_cylinder = 0;
    std::uint8_t dir_head = 0;
    std::uint8_t dir_first_sector = 0;
    std::int32_t dir_span = 0;  // directory sectors plus the first FAT copy
    std::int32_t cluster_count = 0;
    std::int32_t sectors_per_cluster = 0;
    std::int32_t sectors_per_track = 0;
};

// Makes the BASIC layout of media type 0x00 (2D) or 0x20 (2HD) current. For any other media type
// it returns false and the geometry stays all zero: such a disk has no layout this tool knows.
bool select_geometry(std::uint8_t media_type);
const DiskGeometry& disk_geometry();

constexpr std::uint8_t FAT_FREE = 0xFF;
constexpr std::uint8_t FAT_RESERVED = 0xFE;
constexpr std::uint8_t FAT_LAST_BASE = 0xC0;  // plus the data sectors of a file's last cluster

// The FAT held in memory: one byte per cluster.
using Fat = std::array<std::uint8_t, 256>;
const Fat& current_fat();

// Reads the first FAT copy; false (the table left as it was) when its sector cannot be read.
bool load_fat();
// Writes the table to all three copies; false when any of them was not written.
bool store_fat();

std::int32_t count_free_clusters();
// The lowest free cluster, or 0xFF when none is free.
std::uint8_t first_free_cluster();
std::int32_t clusters_needed(std::int32_t size);

struct ClusterLocation {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::uint8_t sector;  // the first of the cluster's sectors
    bool operator==(const ClusterLocation&) const = default;
};
ClusterLocation cluster_location(std::uint8_t cluster);
// True for the clusters of the directory track, which are never handed out.
bool is_directory_cluster(std::uint8_t cluster);

// Where the three FAT copies stand: the directory track, the sectors after the directory.
struct FatPlace {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::array<std::uint8_t, 3> sectors;
};
FatPlace fat_place(std::uint8_t media_type);

// ---- Directory ----------------------------------------------------------------------------------

// A directory entry: 16 bytes, sixteen to a sector.
constexpr std::size_t DIR_ENTRY_SIZE = 16;
constexpr std::size_t DIR_ENTRIES_PER_SECTOR = SECTOR_SIZE / DIR_ENTRY_SIZE;
constexpr std::size_t DIR_NAME_AT = 0;        // 6 bytes of name, then 3 of extension
constexpr std::size_t DIR_ATTRIBUTE_AT = 9;
constexpr std::size_t DIR_FIRST_CLUSTER_AT = 10;
constexpr std::uint8_t DIR_END = 0xFF;      // byte 0: the directory ends here
constexpr std::uint8_t DIR_DELETED = 0x00;  // byte 0: a deleted slot

// The 9 bytes (6 name, 3 extension) an entry holds for its name, compared as raw bytes.
using NameKey = std::array<std::uint8_t, 9>;

struct DirectoryEntry {
    NameKey name{};
    std::uint8_t attribute = 0;
    std::uint8_t first_cluster = 0;
};
DirectoryEntry decode_directory_entry(const std::uint8_t* bytes);

NameKey make_name_key(const char* name);
// The entry index of the file, NOT_FOUND, or ERR_SECTOR_NOT_FOUND when a directory sector that
// the walk needs cannot be read.
int find_file(const char* name);
// The index of the first free slot, ERR_DIRECTORY_FULL, or ERR_SECTOR_NOT_FOUND.
int find_free_entry();
// 0 once the entry is on the disk; ERR_DIRECTORY_FULL or ERR_SECTOR_NOT_FOUND with nothing written.
int add_entry(const char* name, std::uint8_t attribute, std::uint8_t first_cluster);

// ---- File writer --------------------------------------------------------------------------------

constexpr std::uint8_t ATTR_TOKENISED = 0x80;
constexpr std::uint8_t ATTR_TEXT = 0x00;

// Stores size bytes of data as a new file. The data is read in whole sectors: it must be readable
// up to size rounded up to a multiple of 256.
int write_file(const char* name, std::uint8_t attribute, const std::uint8_t* data, std::int32_t size);
