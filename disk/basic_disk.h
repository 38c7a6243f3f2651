// The N88-BASIC disk on one disk of a D88 image: its geometry, the cluster allocation table (FAT)
// and the directory, and the storing of a byte buffer as a new file.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/n88_file.h"
#include "disk/d88_format.h"
#include "disk/d88_image.h"

// Results of the directory operations and of write_file.
enum class [[nodiscard]] DiskResult {
    Ok = 0,
    SectorNotFound = -1,  // a sector the operation needs is missing, or may not be written
    WriteFailed = -9,     // a write to the image, or making it durable, failed
    DiskFull = -2,
    DirectoryFull = -3,
    NotFound = -4,    // the name is not on the disk
    NameExists = -5,
    BadName = -6,     // a name whose first byte would read as the end of the directory
    BadSize = -7,     // no data
    BadChain = -8,    // a file's chain is not one the FAT can hold: see BasicDisk::file_chain
};

// A directory slot, counted from 0 over all the directory sectors.
using SlotIndex = int;

// What writing a new entry into a slot came to: the result, and whether the slot may now hold the
// entry live. A failure before the write that makes it live leaves the slot free for certain; a
// failure of that write leaves it live unless the slot reads back free.
struct [[nodiscard]] EntryWrite {
    DiskResult result;
    bool maybe_live;
};

// What a slot search found: result Ok and the slot, or the reason there is none.
struct [[nodiscard]] SlotLookup {
    DiskResult result;
    std::optional<SlotIndex> slot;
};

// ---- Geometry and FAT ---------------------------------------------------------------------------

struct DiskGeometry {
    std::uint8_t dir_cylinder = 0;
    std::uint8_t dir_head = 0;
    std::uint8_t dir_first_sector = 0;
    std::int32_t dir_span = 0;  // directory sectors, the ID sector and the first FAT copy
    std::int32_t cluster_count = 0;
    std::int32_t sectors_per_cluster = 0;
    std::int32_t sectors_per_track = 0;
};

// The BASIC layout of media type 0x00 (2D) or 0x20 (2HD); nothing for any other media type, which
// has no layout this toolset knows.
std::optional<DiskGeometry> select_geometry(std::uint8_t media_type);

constexpr std::uint8_t FAT_FREE = 0xFF;
constexpr std::uint8_t FAT_RESERVED = 0xFE;
constexpr std::uint8_t FAT_LAST_BASE = 0xC0;  // plus the data sectors of a file's last cluster

// The FAT held in memory: one byte per cluster.
using Fat = std::array<std::uint8_t, SECTOR_SIZE>;

struct ClusterLocation {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::uint8_t sector;  // the first of the cluster's sectors
    bool operator==(const ClusterLocation&) const = default;
};

// Where the three FAT copies stand: the directory track, the sectors after the directory.
struct FatPlace {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::array<std::uint8_t, 3> sectors;
};

// What follows from a geometry alone. An all-zero geometry has no clusters: they then give 0
// clusters needed, cylinder 0 head 0 sector 0, and no directory cluster.
std::int32_t clusters_needed(const DiskGeometry& geometry, std::int32_t size);
ClusterLocation cluster_location(const DiskGeometry& geometry, std::uint8_t cluster);
// The directory track holds the directory's sectors from dir_first_sector on, then the disk's ID
// sector, then the three FAT copies. The ID sector is no part of the directory: a blank disk has
// it all zero, and a disk may keep an auto-start command there, which would read as phantom
// entries. No command writes it, and no command needs it to be there.
std::int32_t directory_sector_count(const DiskGeometry& geometry);
std::uint8_t id_sector_number(const DiskGeometry& geometry);
// True for the clusters of the directory track, which are never handed out.
bool is_directory_cluster(const DiskGeometry& geometry, std::uint8_t cluster);
FatPlace fat_place(const DiskGeometry& geometry);
// Clusters marked free and not on the directory track: the ones a file can be given.
std::int32_t count_free_clusters(const DiskGeometry& geometry, const Fat& fat);
// The lowest of them, or 0xFF when there is none.
std::uint8_t first_free_cluster(const DiskGeometry& geometry, const Fat& fat);

// ---- Directory ----------------------------------------------------------------------------------

// A directory entry: 16 bytes, sixteen to a sector.
constexpr std::size_t DIR_ENTRY_SIZE = 16;
constexpr std::size_t DIR_ENTRIES_PER_SECTOR = SECTOR_SIZE / DIR_ENTRY_SIZE;
constexpr std::size_t DIR_NAME_AT = 0;  // the NameKey: 6 bytes of name, then 3 of extension
constexpr std::size_t DIR_ATTRIBUTE_AT = 9;
constexpr std::size_t DIR_FIRST_CLUSTER_AT = 10;
constexpr std::uint8_t DIR_END = 0xFF;      // byte 0: the directory ends here
constexpr std::uint8_t DIR_DELETED = 0x00;  // byte 0: a deleted slot

// The directory sectors of a walk, read together in one pass over the directory track: 12 on 2D
// (192 slots), 22 on 2HD (352 slots).
constexpr std::size_t MAX_DIRECTORY_SECTORS = 22;

struct DirectoryEntry {
    NameKey name{};
    std::uint8_t attribute = 0;
    std::uint8_t first_cluster = 0;
};
DirectoryEntry decode_directory_entry(const std::uint8_t* bytes);

NameKey make_name_key(const char* name);

// One slot of the directory as a walk meets it.
struct DirectorySlot {
    SlotIndex index;
    std::uint8_t sector;          // the directory sector that holds it
    const std::uint8_t* bytes;    // its 16 bytes; null when that sector cannot be read
    bool after_end;               // it stands after the first DIR_END end mark of the walk
};

// ---- Files ------------------------------------------------------------------------------------

// A live file found by name: Ok with its slot, its entry and the entry's 16 bytes as the disk
// holds them, or the reason there is none.
struct [[nodiscard]] FileLookup {
    DiskResult result;
    std::optional<SlotIndex> slot;
    DirectoryEntry entry;
    std::array<std::uint8_t, DIR_ENTRY_SIZE> bytes;
};

// A file's chain: Ok with its clusters in order and the data sectors of the last, or BadChain.
struct [[nodiscard]] ChainWalk {
    DiskResult result;
    std::vector<std::uint8_t> clusters;
    std::int32_t last_sectors = 0;
};

// The bytes a file's clusters hold, or why they cannot be read.
struct [[nodiscard]] FileBytes {
    DiskResult result;
    std::vector<std::uint8_t> bytes;
};

// What stands in the way of a new file of `size` bytes under `key`, in the order every store
// looks: no data, or more than a 32-bit count (BadSize); a key whose first byte the directory
// reads as its end or as a deleted slot (BadName); fewer free clusters than it needs (DiskFull);
// a live entry that holds the name (NameExists); no free slot (DirectoryFull); a directory sector
// that cannot be read (SectorNotFound). Ok with the free slot when nothing does. find_anywhere() and
// find_free() (SlotLookup of BasicDisk::find_anywhere and find_free_entry, or of a model of the
// directory) are asked only when everything before them passed.
template <typename FindName, typename FindFree>
SlotLookup check_new_file(const NameKey& key, std::size_t size, std::int32_t free_clusters,
                          const DiskGeometry& geometry, FindName find_anywhere, FindFree find_free)
{
    if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return {DiskResult::BadSize, std::nullopt};
    if (key[0] == DIR_END || key[0] == DIR_DELETED) return {DiskResult::BadName, std::nullopt};
    if (clusters_needed(geometry, static_cast<std::int32_t>(size)) > free_clusters) return {DiskResult::DiskFull, std::nullopt};
    const SlotLookup existing = find_anywhere();
    if (existing.slot) return {DiskResult::NameExists, std::nullopt};
    if (existing.result != DiskResult::NotFound) return {existing.result, std::nullopt};
    return find_free();
}

// ---- The BASIC disk -----------------------------------------------------------------------------

class BasicDisk {
public:
    // Takes the image, and loads the FAT from it (copy 1). Nothing when the image's media type has
    // no BASIC layout (0x00 2D, 0x20 2HD); the image is then closed. A FAT that cannot be read
    // leaves the table all zero: every cluster taken.
    static std::optional<BasicDisk> open(DiskImage image);

    DiskImage& image() { return image_; }
    const DiskImage& image() const { return image_; }
    const DiskGeometry& geometry() const { return geometry_; }
    const Fat& fat() const { return fat_; }

    // Reads FAT copy 1, the one reading of the FAT for every tool; false (the table left as it
    // was) when its sector cannot be read.
    [[nodiscard]] bool load_fat();
    // Writes the table to all three copies; false when any of them was not written.
    [[nodiscard]] bool store_fat();
    // Makes `fat` the table and writes it to copies 1, 2 and 3 in that order. When a copy is not
    // written the table becomes what it was before the call again, the copies already written get
    // it back (best effort), and the result is SectorNotFound. The one way the FAT changes on the
    // disk while files are stored or removed, so that a stop at any point leaves copy 1 either the
    // old table or the new one.
    DiskResult replace_fat(const Fat& fat);

    std::int32_t count_free_clusters() const { return ::count_free_clusters(geometry_, fat_); }
    std::uint8_t first_free_cluster() const { return ::first_free_cluster(geometry_, fat_); }
    std::int32_t clusters_needed(std::int32_t size) const { return ::clusters_needed(geometry_, size); }
    ClusterLocation cluster_location(std::uint8_t cluster) const { return ::cluster_location(geometry_, cluster); }
    bool is_directory_cluster(std::uint8_t cluster) const { return ::is_directory_cluster(geometry_, cluster); }
    FatPlace fat_place() const { return ::fat_place(geometry_); }

    // Calls visit(const DirectorySlot&) for every slot of the directory in slot order, the ones
    // after the end mark included, until it returns true. The directory sectors are read in one
    // pass when the walk starts, and the walk shows them as they were then.
    template <typename Visit>
    void for_each_slot(Visit visit);

    // The slot of the file as the machine finds it: a live entry before the first end mark.
    // NotFound, or SectorNotFound when a directory sector that the walk needs cannot be read.
    SlotLookup find_before_end_mark(const char* name);
    SlotLookup find_before_end_mark(const NameKey& key);
    // The slot of a live entry that holds the name, before or after the first end mark: a name
    // no new file may take, since a store into the end mark's slot brings the entries behind it
    // back. NotFound, or SectorNotFound when a directory sector cannot be read.
    SlotLookup find_anywhere(const NameKey& key);
    // The first free slot (deleted, or the end mark), DirectoryFull, or SectorNotFound.
    SlotLookup find_free_entry();
    // Ok once the entry is on the disk (place_entry, into the first free slot); DirectoryFull or
    // SectorNotFound, the slot left free unless the write that makes it live failed.
    DiskResult add_entry(const char* name, std::uint8_t attribute, std::uint8_t first_cluster);
    DiskResult add_entry(const NameKey& key, std::uint8_t attribute, std::uint8_t first_cluster);
    // Writes the 16 bytes of directory slot `slot` (from 0, as the walk counts them), the rest of
    // its sector as it is on the disk; SectorNotFound with nothing written when that sector cannot
    // be read or written or the slot is past the directory.
    DiskResult write_entry(SlotIndex slot, std::span<const std::uint8_t, DIR_ENTRY_SIZE> bytes);
    // Marks slot `slot` deleted (byte 0 DIR_DELETED), its other 15 bytes kept; as write_entry.
    // Removing a file writes this first and the FAT (replace_fat) after, so that a stop between the
    // two leaves lost clusters, never an entry on free ones.
    DiskResult delete_entry(SlotIndex slot);

    // Stores data as a new file under a name no live entry holds (find_anywhere; else NameExists):
    // the lowest free clusters, the data sectors, then the FAT with the new chain (replace_fat:
    // copies 1, 2, 3), a barrier (DiskImage::sync), the directory entry (place_entry), a barrier.
    // SectorNotFound with nothing written when a sector the store needs is missing or may not be
    // written. A failure puts the FAT back as it was, in memory and (best effort) on the disk, and
    // is the result; only when the entry's last write fails and the slot does not read back free
    // does the chain stay taken. A stop or a power cut at any point leaves at worst clusters taken
    // in the FAT that belong to no file. `tail` holds the bytes that fill the last
    // data sector behind the data, as far as it reaches (a shorter or empty tail leaves zeros); no
    // byte is read past the end of data. Allocates nothing.
    DiskResult write_file(const char* name, std::uint8_t attribute, std::span<const std::uint8_t> data,
                          std::span<const std::uint8_t> tail = {});
    // The same under the 9 bytes of a key as they are, which must not begin with 0xFF or 0x00
    // (BadName).
    DiskResult write_file(const NameKey& key, std::uint8_t attribute, std::span<const std::uint8_t> data,
                          std::span<const std::uint8_t> tail = {});
    // write_file past its checks, for a caller that made them (check_new_file) on a directory it
    // keeps as the disk holds it: `slot` is the free slot they found for `key`, a name no live
    // entry holds. Walks no directory.
    DiskResult write_new_file(SlotIndex slot, const NameKey& key, std::uint8_t attribute,
                              std::span<const std::uint8_t> data, std::span<const std::uint8_t> tail = {});
    // Stores data in place of the file `key` names, keeping its slot and name: the data sectors,
    // the FAT with the new chain, a barrier, then the entry's attribute and first cluster in one
    // sector write, a barrier, then the FAT with the old chain freed and a barrier. Until the
    // entry is written the old file is whole; a stop or a power cut at any point leaves at worst
    // clusters taken in the FAT that belong to no file. Nothing is written when a sector the store
    // needs is missing or may not be written (SectorNotFound). A failure before the entry puts the
    // FAT back as write_file does, and so does a failed entry write whose slot reads back as the
    // old entry; any other failure leaves both chains taken, and is the result.
    DiskResult replace_file(const NameKey& key, std::uint8_t attribute, std::span<const std::uint8_t> data,
                            std::span<const std::uint8_t> tail = {});

    // The first sector that a store of `size` bytes with its entry in slot `slot` (write_file,
    // replace_file) would write and that is missing or may not be written: of the lowest free
    // clusters, whole, then the three FAT copies, then the slot's directory sector. Nothing when
    // every one of them may be written; the store then writes nothing before its checks pass.
    std::optional<CylHeadSector> unwritable_for_store(std::int32_t size, SlotIndex slot) const
    {
        return unwritable_for_store(fat_, size, slot);
    }
    // The same with the lowest free clusters of `table`, a model of the FAT (a dry run's).
    std::optional<CylHeadSector> unwritable_for_store(const Fat& table, std::int32_t size, SlotIndex slot) const;

    // ---- Files already on the disk (file_ops.cpp) ----

    // The live file `key` names: its slot and entry, as find_before_end_mark finds it.
    FileLookup lookup_file(const NameKey& key);
    // The clusters of a chain by the FAT in memory (copy 1); BadChain when it reaches a free or
    // reserved cluster, loops, leaves the disk or ends in a last-cluster value its cluster cannot
    // hold.
    ChainWalk file_chain(std::uint8_t first_cluster) const;
    // Every byte the file's clusters hold: whole clusters, the last up to the sector count its FAT
    // byte gives. BadChain as file_chain, SectorNotFound when a data sector cannot be read.
    FileBytes read_file(const DirectoryEntry& entry) const;
    // Removes the file as the machine's KILL does: the entry's first byte becomes DIR_DELETED,
    // a barrier, then the chain's clusters become free in the FAT (replace_fat) and a barrier, so
    // that a stop or a power cut between the two leaves lost clusters only. Nothing is written
    // when the slot's sector or a FAT copy may not be written (SectorNotFound). NotFound, BadChain (nothing written), or SectorNotFound: the
    // entry not written, nothing changed; or the entry deleted and the FAT not, its clusters lost.
    DiskResult remove_file(const NameKey& key);
    // Gives the file `from` names the name `to`, in one directory sector write and a barrier. NotFound,
    // NameExists when a live entry holds `to` (find_anywhere), BadName when `to` begins with 0xFF or
    // 0x00.
    DiskResult rename_file(const NameKey& from, const NameKey& to);
    // Gives the file `key` names the attribute byte `attribute`, in one directory sector write and
    // a barrier; its name, clusters and slot stay. NotFound, SectorNotFound with the entry as it
    // was when its sector cannot be read or may not be written, or WriteFailed.
    DiskResult set_attribute(const NameKey& key, std::uint8_t attribute);

private:
    BasicDisk(DiskImage image, const DiskGeometry& geometry) : image_(std::move(image)), geometry_(geometry) {}

    // Writes data to the lowest free clusters of `chained` (a copy of the table) and links them
    // there, the first at first_free_cluster of chained; the disk's FAT is not written.
    DiskResult write_chain(std::span<const std::uint8_t> data, std::span<const std::uint8_t> tail, Fat& chained);

    // What a write to `at` that failed comes to: SectorNotFound when the image has no sector there
    // that may be written, WriteFailed when it has and the write itself failed.
    DiskResult failed_write(CylHeadSector at) const;

    // Reads the directory sectors into directory_; returns how many the directory has.
    std::int32_t read_directory();
    // Whether a walk for a name ends at the first end mark or looks at the slots behind it.
    enum class PastEndMark { Stop, Look };
    SlotLookup find_live_entry(const NameKey& key, PastEndMark past_end);
    // The directory sector that holds a slot; nothing past the directory.
    std::optional<CylHeadSector> slot_sector(SlotIndex slot) const;
    // Writes a new entry into slot `slot`, which must be free (deleted or the end mark; else
    // DirectoryFull, nothing written): every byte but the first, then the first, each in a write of
    // the slot's sector read afresh. A cut or failed first write leaves the slot free.
    EntryWrite place_entry(SlotIndex slot, const NameKey& key, std::uint8_t attribute, std::uint8_t first_cluster);
    // Reads the slot back: true only when its sector reads and its first byte is DIR_END or
    // DIR_DELETED.
    bool slot_dead(SlotIndex slot);
    // Reads the slot back: true only when its sector reads and the slot holds exactly `bytes`.
    bool slot_holds(SlotIndex slot, std::span<const std::uint8_t, DIR_ENTRY_SIZE> bytes);

    // Reads the slot's sector afresh, lets change(std::uint8_t* entry) alter the slot's 16 bytes
    // and writes the sector back.
    template <typename Change>
    DiskResult change_slot(SlotIndex slot, Change change);

    DiskImage image_;
    DiskGeometry geometry_;
    Fat fat_{};
    // Held apart from the value, so that moving a disk moves no buffer.
    std::unique_ptr<std::array<std::uint8_t, MAX_DIRECTORY_SECTORS * SECTOR_SIZE>> directory_ =
        std::make_unique<std::array<std::uint8_t, MAX_DIRECTORY_SECTORS * SECTOR_SIZE>>();
    std::array<bool, MAX_DIRECTORY_SECTORS> directory_read_{};
};

template <typename Visit>
void BasicDisk::for_each_slot(Visit visit)
{
    const std::int32_t sectors = read_directory();
    bool after_end = false;
    for (std::int32_t n = 0; n < sectors; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const std::uint8_t number = static_cast<std::uint8_t>(geometry_.dir_first_sector + n);
        for (std::size_t slot = 0; slot < DIR_ENTRIES_PER_SECTOR; ++slot) {
            const std::uint8_t* bytes =
                directory_read_[at] ? &(*directory_)[at * SECTOR_SIZE + slot * DIR_ENTRY_SIZE] : nullptr;
            const DirectorySlot s{static_cast<SlotIndex>(at * DIR_ENTRIES_PER_SECTOR + slot), number, bytes, after_end};
            if (visit(s)) return;
            if (bytes && bytes[0] == DIR_END) after_end = true;
        }
    }
}
