// Reads a BASIC disk out of D88 image bytes for the tests, on its own: it shares no code with the
// disk library, so that it can check what the library stored.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

namespace fixture {

// The data of sector (cylinder, head, sector), found by walking its track's records; nothing when
// the image lacks it.
std::optional<Bytes> sector_of(const Bytes& image, int cylinder, int head, int sector);

struct FileEntry {
    int index;             // directory slot
    std::string key;       // the 9 raw bytes of name and extension
    std::uint8_t attribute;
    std::uint8_t first_cluster;
};

class DiskReader {
public:
    DiskReader(const Bytes& image, Media media);

    Bytes fat(int copy = 0) const;
    // The live entries, in directory order, up to the first end mark.
    std::vector<FileEntry> files() const;
    // Every live entry (first byte neither 0x00 nor 0xFF), the ones behind the first end mark too.
    std::vector<FileEntry> live_entries() const;
    std::optional<FileEntry> file(const std::string& key9) const;
    // The chain of clusters from first, up to the one whose entry is a last-cluster value.
    std::vector<int> chain(int first) const;
    // The file's data sectors, whole: the last cluster gives as many as its FAT value says.
    Bytes contents(const FileEntry& entry) const;
    // Problems that make the disk inconsistent: FAT copies that differ, chains that break,
    // loop, run through a free or reserved cluster or end in too large a count, clusters
    // claimed by two files, clusters taken but in no file. Empty for a consistent disk. The
    // chains walked are those of every live entry, hidden ones too.
    std::vector<std::string> problems() const;
    // What damages files, measured on FAT copy 1: a live entry's chain that runs onto a free or
    // reserved cluster, loops, leaves the disk, ends badly or shares a cluster with another. Lost
    // clusters and stale copies 2 and 3 are not among them. The clusters the chains hold go to
    // *owned when it is given.
    std::vector<std::string> chain_problems(std::set<int>* owned = nullptr) const;

private:
    std::vector<FileEntry> entries(bool past_end) const;

    const Bytes& image_;
    Media media_;
};

// True when after has before's length and differs from it only inside the data areas of the sector
// records that before holds (the D88 header and every record header unchanged).
bool same_outside_sector_data(const Bytes& before, const Bytes& after);

// A sector record header of a D88 track, as the file holds it.
struct RecordHeader {
    std::size_t offset;  // of the record in the image
    int cylinder, head, sector, size_code;
    int sectors_in_track;
    int density;  // 0x00 double, 0x40 single
    int deleted, status;
    int data_size;
};
// The records of track index `track` in file order, as many as the first one's sectors-in-track
// field gives; empty when the track offset is zero or the records leave the image.
std::vector<RecordHeader> track_records(const Bytes& image, int track);

// Pads a name to the 9-byte key form of the tests: "GAME" -> "GAME     ".
std::string key(const std::string& name_and_ext);

}  // namespace fixture
