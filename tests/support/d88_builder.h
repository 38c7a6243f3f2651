// Builds D88 images of formatted BASIC disks for the tests, from the container format alone.
//
//   auto disk = BlankDisk(Media::TwoD).drop_sector(/*cyl*/ 1, /*head*/ 0, /*sector*/ 9).build();
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

enum class Media { TwoD, TwoHD };

struct Layout {
    std::uint8_t media_type;
    int cylinders;
    int sectors_per_track;
    int sectors_per_cluster;
    int cluster_count;
    std::uint8_t dir_cylinder;
    std::uint8_t dir_head;
    int dir_sectors;   // directory sectors 1..dir_sectors
    int id_sector;     // the disk's ID sector, after the directory; the three FAT copies follow
    std::uint8_t fill;  // content of the data sectors of a blank fixture
};
const Layout& layout_of(Media media);

// The place of cluster c: cylinder, head, first sector.
struct Place {
    int cylinder;
    int head;
    int sector;
};
Place cluster_place(Media media, int cluster);

class BlankDisk {
public:
    explicit BlankDisk(Media media);

    // Sector records.
    BlankDisk& drop_sector(int cylinder, int head, int sector);
    BlankDisk& sector_data_size(int cylinder, int head, int sector, std::uint16_t size);
    BlankDisk& track_data_size(int cylinder, int head, std::uint16_t size);  // e.g. 128-byte records
    BlankDisk& record_cylinder_byte(int cylinder, int head, int sector, std::uint8_t value);
    BlankDisk& duplicate_sector(int cylinder, int head, int sector, std::uint8_t fill);  // a second record behind the track
    BlankDisk& sectors_in_track_field(int cylinder, int head, std::uint16_t value);
    BlankDisk& fill_sector(int cylinder, int head, int sector, std::uint8_t value);
    BlankDisk& sector_bytes(int cylinder, int head, int sector, const Bytes& bytes);
    BlankDisk& fill_track(int cylinder, int head, std::uint8_t value);  // every sector's data

    // Header.
    BlankDisk& media_type(std::uint8_t value);
    BlankDisk& write_protect(std::uint8_t value);  // header byte 0x1A
    BlankDisk& disk_name(const Bytes& name);        // header bytes 0x00-0x10, zeros after it
    BlankDisk& zero_track_offset(int cylinder, int head);
    BlankDisk& track_offset(int track, std::uint32_t offset);
    BlankDisk& truncate_to(std::size_t size);
    BlankDisk& disk_size_field(std::uint32_t value);  // header u32 at 0x1C, instead of the built size

    // BASIC layout. fat_entry sets all three copies; fat_copy_entry one of them (0, 1, 2).
    BlankDisk& fat_entry(int cluster, std::uint8_t value);
    BlankDisk& fat_copy_entry(int copy, int cluster, std::uint8_t value);
    BlankDisk& take_clusters(int from, int to);  // marks them 0xFE in all copies
    BlankDisk& fill_fat(std::uint8_t value);      // every entry of every copy
    // Directory slot `index`: 16 raw bytes (short input is padded with 0xFF).
    BlankDisk& directory_slot(int index, const Bytes& bytes);
    // A file entry: 9-byte key, attribute, first cluster; bytes 11-15 as given.
    BlankDisk& directory_entry(int index, const std::string& key9, std::uint8_t attribute,
                               std::uint8_t first_cluster, std::uint8_t tail = 0xFF);
    BlankDisk& fill_directory(std::uint8_t first_byte);  // every slot taken (or deleted with 0x00)
    // The ID sector (blank: all zero): the bytes, zeros after them; auto_start writes 00 01, the
    // command and zeros, as a disk with an auto-start command keeps it.
    BlankDisk& id_sector(const Bytes& bytes);
    BlankDisk& auto_start(const std::string& command);
    // Slot `index` an end mark (sixteen 0xFF). A blank directory is all end marks, so an entry put
    // in any slot but 0 of a blank disk already stands behind the first end mark, hidden.
    BlankDisk& end_mark(int index);
    // A whole file: its entry in slot `index`, its bytes in the sectors of the clusters from
    // first_cluster on, one after another, chained in the FAT, the last with 0xC0 + its sectors.
    // The rest of the last sector keeps the blank fill. Needs at least one byte.
    BlankDisk& file(int index, const std::string& key9, std::uint8_t attribute, int first_cluster, const Bytes& bytes);

    Bytes build() const;
    Media media() const { return media_; }

private:
    struct Record {
        std::uint8_t cylinder, head, sector, size_code;
        std::uint16_t data_size;
        Bytes data;
        std::uint16_t sectors_field_override = 0;
        bool override_sectors_field = false;
    };
    struct Track {
        std::vector<Record> records;
        bool zero_offset = false;
    };
    Record* find(int cylinder, int head, int sector);
    Track& track(int cylinder, int head);

    Media media_;
    std::uint8_t media_type_;
    std::uint8_t write_protect_ = 0;
    Bytes name_{'F', 'I', 'X', 'T', 'U', 'R', 'E'};
    std::vector<Track> tracks_;
    std::vector<std::pair<int, std::uint32_t>> offset_overrides_;
    std::size_t truncate_ = 0;
    std::optional<std::uint32_t> size_field_;
};

// Disks that are no N88-BASIC disk, built from a blank one: a PC-8801 boot disk (an IPL in
// cylinder 0 head 0 sector 1, the directory track never formatted for BASIC: all 0xFF), and a disk
// of another system whose directory track holds its format's 0xE5 filler.
BlankDisk boot_disk(Media media);
BlankDisk foreign_directory_disk(Media media);

// A D88 file of several disks, one after another: each disk's header gives its own size and its
// track offsets from its own start, so the disks are joined as they are built.
Bytes join_disks(const std::vector<Bytes>& disks);

}  // namespace fixture
