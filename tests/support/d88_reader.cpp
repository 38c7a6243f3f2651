/*
 * Walks the raw D88 bytes afresh on each query and keeps no parsed state. Directory, FAT and file
 * contents are all fetched through one sector lookup, and a file is read by following its FAT
 * chain from the first cluster in its directory entry. The consistency checks walk the chains
 * separately, because they must name a broken link where the plain reading just stops. Two free
 * functions work below the BASIC layout, on track records and on the bytes between the sector
 * data.
 */
#include "tests/support/d88_reader.h"

#include <algorithm>

#include <map>
#include <set>

namespace fixture {

namespace {

// Little-endian: the bytes B0 02 give 0x2B0. at() throws std::out_of_range when the field runs
// past the end of the image.
unsigned get16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::size_t get32(const Bytes& b, std::size_t at) { return get16(b, at) | static_cast<std::size_t>(get16(b, at + 2)) << 16; }

}  // namespace

std::optional<Bytes> sector_of(const Bytes& image, int cylinder, int head, int sector)
{
    std::size_t track = static_cast<std::size_t>(cylinder * 2 + head);
    // The track table starts at 0x20 and has 164 offsets of 4 bytes, so the header ends at 0x20 +
    // 656 = 0x2B0.
    if (image.size() < 0x2B0) return std::nullopt;
    std::size_t p = get32(image, 0x20 + 4 * track);
    if (p == 0 || p + 16 > image.size()) return std::nullopt;
    // The record count is taken from the track's first record only; the counts in later records
    // are not consulted.
    unsigned n = get16(image, p + 4);
    for (unsigned i = 0; i < n && p + 16 <= image.size(); ++i) {
        unsigned size = get16(image, p + 14);
        // The record's cylinder byte is not compared, so a record with an altered one is still
        // found by its track. Of two records with the same head and sector, the first wins.
        if (image[p + 1] == head && image[p + 2] == sector) {
            if (p + 16 + size > image.size()) return std::nullopt;
            return Bytes(image.begin() + static_cast<std::ptrdiff_t>(p + 16), image.begin() + static_cast<std::ptrdiff_t>(p + 16 + size));
        }
        p += 16 + size;
    }
    return std::nullopt;
}

// Only a reference to the image is kept, so the image must outlive the reader, and later changes
// to it show in the next query.
DiskReader::DiskReader(const Bytes& image, Media media) : image_(image), media_(media) {}

// The copies lie in consecutive sectors right after the ID sector. An unreadable copy comes back
// empty, which callers have to tell from a 256-byte table.
Bytes DiskReader::fat(int copy) const
{
    const Layout& l = layout_of(media_);
    return sector_of(image_, l.dir_cylinder, l.dir_head, l.id_sector + 1 + copy).value_or(Bytes{});
}

std::vector<FileEntry> DiskReader::entries(bool past_end) const
{
    const Layout& l = layout_of(media_);
    std::vector<FileEntry> out;
    for (int s = 1; s <= l.dir_sectors; ++s) {
        auto data = sector_of(image_, l.dir_cylinder, l.dir_head, s);
        // A missing or odd-sized directory sector ends the listing, keeping the entries found so
        // far.
        if (!data || data->size() != 256) return out;
        for (int slot = 0; slot < 16; ++slot) {
            const std::uint8_t* e = data->data() + slot * 16;
            if (e[0] == 0xFF && !past_end) return out;
            if (e[0] == 0x00 || e[0] == 0xFF) continue;
            // The index counts slots across sectors: slot 3 of directory sector 2 is 16 + 3 = 19.
            out.push_back({(s - 1) * 16 + slot, std::string(e, e + 9), e[9], e[10]});
        }
    }
    return out;
}

std::vector<FileEntry> DiskReader::files() const { return entries(false); }

std::vector<FileEntry> DiskReader::live_entries() const { return entries(true); }

// Searches only up to the first end mark, so a hidden entry is not found; with duplicate keys the
// earliest slot wins.
std::optional<FileEntry> DiskReader::file(const std::string& key9) const
{
    for (const FileEntry& f : files())
        if (f.key == key9) return f;
    return std::nullopt;
}

std::vector<int> DiskReader::chain(int first) const
{
    Bytes table = fat();
    std::vector<int> out;
    int c = first;
    // The size limit ends a chain that loops. With entry 5 holding 6 and entry 6 holding 0xC3, a
    // walk from 5 gives {5, 6}.
    while (c >= 0 && c < layout_of(media_).cluster_count && out.size() <= 256) {
        out.push_back(c);
        std::uint8_t v = table.at(static_cast<std::size_t>(c));
        if (v >= 0xC0) break;
        c = v;
    }
    return out;
}

Bytes DiskReader::contents(const FileEntry& entry) const
{
    const Layout& l = layout_of(media_);
    Bytes table = fat();
    Bytes out;
    for (int c : chain(entry.first_cluster)) {
        std::uint8_t v = table.at(static_cast<std::size_t>(c));
        // A last-cluster value of 0xC3 means three sectors are used; a link means the whole
        // cluster is. The loop below caps the count at the cluster's size, and a missing sector
        // adds no bytes, so the result can be short.
        int sectors = v >= 0xC0 ? v - 0xC0 : l.sectors_per_cluster;
        Place p = cluster_place(media_, c);
        for (int i = 0; i < sectors && i < l.sectors_per_cluster; ++i) {
            Bytes s = sector_of(image_, p.cylinder, p.head, p.sector + i).value_or(Bytes{});
            out.insert(out.end(), s.begin(), s.end());
        }
    }
    return out;
}

std::vector<std::string> DiskReader::problems() const
{
    const Layout& l = layout_of(media_);
    Bytes table = fat(0);
    if (table.size() != 256) return {"first FAT copy unreadable"};
    std::vector<std::string> out;
    for (int copy = 1; copy < 3; ++copy)
        if (fat(copy) != table) out.push_back("FAT copy " + std::to_string(copy) + " differs from copy 0");
    std::set<int> owned;
    // This call also fills owned, so it has to come before the search for lost clusters.
    for (const std::string& p : chain_problems(&owned)) out.push_back(p);
    // A cluster that holds a link or a last-cluster value but belongs to no file is lost.
    for (int c = 0; c < l.cluster_count; ++c) {
        std::uint8_t v = table[static_cast<std::size_t>(c)];
        if (v != 0xFF && v != 0xFE && !owned.count(c)) out.push_back("cluster " + std::to_string(c) + " belongs to no file");
    }
    return out;
}

std::vector<std::string> DiskReader::chain_problems(std::set<int>* owned) const
{
    const Layout& l = layout_of(media_);
    Bytes table = fat(0);
    if (table.size() != 256) return {"first FAT copy unreadable"};
    std::vector<std::string> out;
    std::map<int, std::string> owner;
    for (const FileEntry& f : live_entries()) {
        int c = f.first_cluster;
        std::set<int> seen;
        for (;;) {
            // Tested before the table is indexed; it catches both a bad first cluster and a link
            // to a number past the last cluster.
            if (c >= l.cluster_count) {
                out.push_back(f.key + ": chain leaves the disk at " + std::to_string(c));
                break;
            }
            // Tested before ownership, so a chain that returns to its own cluster is reported as a
            // loop and not as shared with itself.
            if (!seen.insert(c).second) {
                out.push_back(f.key + ": chain loops at " + std::to_string(c));
                break;
            }
            // emplace keeps the first claimant. The walk goes on after a clash, so each further
            // shared cluster is reported as well.
            auto [it, fresh] = owner.emplace(c, f.key);
            if (!fresh) out.push_back(f.key + ": cluster " + std::to_string(c) + " also in " + it->second);
            std::uint8_t v = table[static_cast<std::size_t>(c)];
            // 0xFE and 0xFF are also at least 0xC0, so they must be sorted out before the
            // last-cluster test.
            if (v == 0xFF || v == 0xFE) {
                out.push_back(f.key + ": chain runs through free or reserved cluster " + std::to_string(c));
                break;
            }
            if (v >= 0xC0) {
                if (v == 0xC0 || v - 0xC0 > l.sectors_per_cluster) out.push_back(f.key + ": bad last-cluster value");
                break;
            }
            c = v;
        }
    }
    if (owned)
        for (const auto& [cluster, key] : owner) owned->insert(cluster);
    return out;
}

bool same_outside_sector_data(const Bytes& before, const Bytes& after)
{
    if (before.size() != after.size()) return false;
    // The data areas as intervals [begin, end), then the bytes between them compared whole.
    std::vector<std::pair<std::size_t, std::size_t>> data_areas;
    if (before.size() >= 0x2B0) {
        for (std::size_t t = 0; t < 164; ++t) {
            std::size_t p = get32(before, 0x20 + 4 * t);
            // Skips unused tracks, whose offset is zero, and offsets that point into the header,
            // so header bytes are never exempted from the comparison.
            if (p < 0x2B0 || p + 16 > before.size()) continue;
            unsigned n = get16(before, p + 4);
            for (unsigned i = 0; i < n && p + 16 <= before.size(); ++i) {
                std::size_t size = get16(before, p + 14);
                data_areas.emplace_back(p + 16, std::min(p + 16 + size, before.size()));
                p += 16 + size;
            }
        }
    }
    std::sort(data_areas.begin(), data_areas.end());
    std::size_t from = 0;  // the first byte not yet compared nor inside a data area
    // With data areas [704, 960) and [976, 1232), the second pass compares bytes 960 to 975, the
    // record header between them.
    for (const auto& [begin, end] : data_areas) {
        if (begin > from && !std::equal(before.begin() + static_cast<std::ptrdiff_t>(from),
                                        before.begin() + static_cast<std::ptrdiff_t>(begin),
                                        after.begin() + static_cast<std::ptrdiff_t>(from)))
            return false;
        // max keeps the position from moving back when data areas overlap or two track offsets
        // name the same records.
        from = std::max(from, end);
    }
    return std::equal(before.begin() + static_cast<std::ptrdiff_t>(std::min(from, before.size())), before.end(),
                      after.begin() + static_cast<std::ptrdiff_t>(std::min(from, before.size())));
}

std::vector<RecordHeader> track_records(const Bytes& image, int track)
{
    std::vector<RecordHeader> out;
    if (image.size() < 0x2B0 || track < 0 || track >= 164) return out;
    std::size_t p = get32(image, 0x20 + 4 * static_cast<std::size_t>(track));
    if (p == 0 || p + 16 > image.size()) return out;
    unsigned n = get16(image, p + 4);
    for (unsigned i = 0; i < n; ++i) {
        // A track that is cut off yields no records at all, while sector_of still finds the
        // sectors ahead of the cut.
        if (p + 16 > image.size()) return {};
        RecordHeader r{p, image[p], image[p + 1], image[p + 2], image[p + 3], static_cast<int>(get16(image, p + 4)),
                       image[p + 6], image[p + 7], image[p + 8], static_cast<int>(get16(image, p + 14))};
        if (p + 16 + static_cast<std::size_t>(r.data_size) > image.size()) return {};
        out.push_back(r);
        p += 16 + static_cast<std::size_t>(r.data_size);
    }
    return out;
}

std::string key(const std::string& name_and_ext)
{
    std::string k = name_and_ext;
    // resize also cuts a longer name to 9 characters. Padding goes only at the end, so a caller
    // giving an extension must space it into position.
    k.resize(9, ' ');
    return k;
}

}  // namespace fixture
