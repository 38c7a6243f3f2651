// The consistency checks of a BASIC disk.

#include "disk/check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "disk/listing_text.h"

namespace {

using Sector = std::array<std::uint8_t, SECTOR_SIZE>;


std::string file_label(const FileInfo& f) { return format_text("file %d \"", f.index) + display_name(f.key) + "\""; }

std::string place_text(const ClusterLocation& at, int sector_offset)
{
    return format_text("cylinder %d head %d sector %d", at.cylinder, at.head, at.sector + sector_offset);
}

class Checker {
public:
    Checker(BasicDisk& disk, DiskCheck& out) : disk_(disk), g_(disk.geometry()), out_(out) {}

    void run()
    {
        check_size();
        if (!read_fats()) {
            out_.fat_readable = false;
            return;
        }
        read_directory();
        check_reserved();
        for (FileInfo& f : out_.files) walk_chain(f);
        if (directory_complete_) check_lost_clusters();
        count_free();
    }

private:
    void problem(ProblemKind kind, std::string message, std::optional<SlotIndex> entry = std::nullopt,
                 std::vector<int> clusters = {})
    {
        out_.problems.push_back({kind, entry, std::move(clusters), std::move(message)});
    }

    bool sector_present(CylHeadSector at) const
    {
        Sector scratch;
        return disk_.image().read_sector(at, scratch);
    }

    // The first of a cluster's first `count` sectors that the image lacks, if any.
    std::optional<int> missing_sector_of(std::uint8_t cluster, int count) const
    {
        const ClusterLocation at = disk_.cluster_location(cluster);
        for (int i = 0; i < count; ++i)
            if (!sector_present({at.cylinder, at.head, static_cast<std::uint8_t>(at.sector + i)})) return i;
        return std::nullopt;
    }

    // The size field of the disk's header against the bytes the file holds from the disk on.
    void check_size()
    {
        const DiskImage& image = disk_.image();
        const std::uint64_t size = image.file_size() - image.disk_start();
        const std::uint32_t declared = read_le32(&image.header()[D88_DISK_SIZE_AT]);
        if (declared == size) return;
        const auto held = static_cast<unsigned long long>(size);
        problem(ProblemKind::DiskSize,
                declared > size
                    ? format_text("the image is truncated: its D88 header gives %u bytes, the file holds %llu", declared, held)
                    : format_text("the file holds %llu bytes, its D88 header gives %u", held, declared));
    }

    bool read_fats()
    {
        const FatPlace place = disk_.fat_place();
        std::array<std::optional<Sector>, 3> copies;
        if (disk_.load_fat()) copies[0] = disk_.fat();
        for (std::size_t i = 1; i < copies.size(); ++i) {
            Sector s;
            if (disk_.image().read_sector({place.cylinder, place.head, place.sectors[i]}, s)) copies[i] = s;
        }
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (!copies[i])
                problem(ProblemKind::FatCopyMissing, format_text("FAT copy %zu (cylinder %d head %d sector %d) cannot be read",
                                                            i + 1, place.cylinder, place.head, place.sectors[i]));
        // Copy 1 is the FAT; without it the next readable copy stands in.
        std::size_t base = copies.size();
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (copies[i]) {
                base = i;
                break;
            }
        if (base == copies.size()) return false;
        fat_ = *copies[base];
        for (std::size_t i = base + 1; i < copies.size(); ++i) {
            if (!copies[i]) continue;
            std::vector<int> differing;
            for (std::size_t e = 0; e < SECTOR_SIZE; ++e)
                if ((*copies[i])[e] != fat_[e]) differing.push_back(static_cast<int>(e));
            if (differing.empty()) continue;
            const auto first = static_cast<std::size_t>(differing.front());
            const int count = static_cast<int>(differing.size());
            std::string message =
                format_text("FAT copy %zu differs from copy %zu in %d entr%s, first at entry %d (0x%02X against 0x%02X)", i + 1,
                       base + 1, count, count == 1 ? "y" : "ies", differing.front(), (*copies[i])[first], fat_[first]);
            problem(ProblemKind::FatCopiesDiffer, std::move(message), std::nullopt, std::move(differing));
        }
        return true;
    }

    // Walks the directory up to its end mark. A sector missing on the way ends the walk: the
    // entries behind it cannot be known. Every directory sector must be present all the same.
    void read_directory()
    {
        bool ended = false;
        directory_complete_ = true;
        disk_.for_each_slot([&](const DirectorySlot& slot) {
            if (!slot.bytes) {
                if (slot.index % static_cast<SlotIndex>(DIR_ENTRIES_PER_SECTOR) == 0)
                    problem(ProblemKind::DirectorySectorMissing,
                            format_text("directory sector %d (cylinder %d head %d) cannot be read%s", slot.sector,
                                   g_.dir_cylinder, g_.dir_head, ended ? "" : "; the entries from there on are not listed"));
                if (!ended) directory_complete_ = false;
                ended = true;
                return false;
            }
            if (ended) return false;
            if (slot.bytes[0] == DIR_END) {
                ended = true;
            } else if (slot.bytes[0] != DIR_DELETED) {
                const DirectoryEntry d = decode_directory_entry(slot.bytes);
                FileInfo f;
                f.index = slot.index;
                f.key = d.name;
                f.attribute = d.attribute;
                f.first_cluster = d.first_cluster;
                out_.files.push_back(f);
            }
            return false;
        });
    }

    void check_reserved()
    {
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            const auto cluster = static_cast<std::uint8_t>(c);
            if (disk_.is_directory_cluster(cluster) && fat_[cluster] != FAT_RESERVED)
                problem(ProblemKind::DirectoryClusterNotReserved,
                        format_text("cluster %d lies on the directory track but its FAT entry is 0x%02X, not 0x%02X (reserved)",
                               c, fat_[cluster], FAT_RESERVED),
                        std::nullopt, {c});
        }
    }

    void walk_chain(FileInfo& f)
    {
        std::array<bool, 256> seen{};
        bool shared_reported = false;
        bool data_reported = false;
        int c = f.first_cluster;
        int from = -1;  // the cluster whose entry led here; -1 for the directory entry
        const std::string label = file_label(f);
        auto origin = [&] { return from < 0 ? std::string("its directory entry") : format_text("cluster %d", from); };
        for (;;) {
            if (c >= g_.cluster_count) {
                problem(ProblemKind::ChainLeavesDisk,
                        label + format_text(": %s points to cluster %d, past the last cluster %d", origin().c_str(), c,
                                       g_.cluster_count - 1),
                        f.index, {c});
                return;
            }
            if (seen[static_cast<std::size_t>(c)]) {
                problem(ProblemKind::ChainLoops,
                        label + format_text(": the chain loops back to cluster %d from cluster %d", c, from), f.index, {c});
                return;
            }
            seen[static_cast<std::size_t>(c)] = true;
            const std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            if (v == FAT_FREE || v == FAT_RESERVED) {
                problem(v == FAT_FREE ? ProblemKind::ChainThroughFreeCluster : ProblemKind::ChainThroughReservedCluster,
                        label + format_text(": %s points to cluster %d, which the FAT marks %s (0x%02X)", origin().c_str(), c,
                                       v == FAT_FREE ? "free" : "reserved", v),
                        f.index, {c});
                return;
            }
            const auto cluster = static_cast<std::uint8_t>(c);
            if (owner_[cluster] >= 0 && !shared_reported) {
                // Once two chains meet they share every cluster after; the first one tells it.
                problem(ProblemKind::CrossLinked,
                        label + format_text(": cluster %d also belongs to ", c) +
                            file_label(out_.files[static_cast<std::size_t>(owner_[cluster])]),
                        f.index, {c});
                shared_reported = true;
            }
            if (owner_[cluster] < 0) owner_[cluster] = static_cast<int>(&f - out_.files.data());
            f.clusters.push_back(c);

            int data_sectors = g_.sectors_per_cluster;
            const bool last = v >= FAT_LAST_BASE;
            if (last) {
                const int k = v - FAT_LAST_BASE;
                if (k < 1 || k > g_.sectors_per_cluster)
                    problem(ProblemKind::BadLastCluster,
                            label + format_text(": its last cluster %d holds 0x%02X, a count of %d data sectors where 1 to %d fit",
                                           c, v, k, g_.sectors_per_cluster),
                            f.index, {c});
                data_sectors = std::clamp(k, 0, g_.sectors_per_cluster);
            }
            f.sectors += data_sectors;
            if (!data_reported) {
                if (auto missing = missing_sector_of(cluster, data_sectors)) {
                    problem(ProblemKind::DataSectorMissing,
                            label + ": " + place_text(disk_.cluster_location(cluster), *missing) +
                                format_text(" (cluster %d) is missing or not a 256-byte sector", c),
                            f.index, {c});
                    data_reported = true;
                }
            }
            if (last) return;
            from = c;
            c = v;
        }
    }

    void check_lost_clusters()
    {
        std::vector<int> lost;
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            const std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            if (v != FAT_FREE && v != FAT_RESERVED && owner_[static_cast<std::size_t>(c)] < 0) lost.push_back(c);
        }
        if (lost.empty()) return;
        const bool one = lost.size() == 1;
        problem(ProblemKind::LostCluster,
                format_text("cluster%s ", one ? "" : "s") + cluster_ranges(lost) +
                    (one ? " is taken in the FAT but belongs" : " are taken in the FAT but belong") + " to no file",
                std::nullopt, lost);
    }

    // Free clusters as the allocator counts them: marked free, and not on the directory track.
    // Each must have all its sectors, or a file stored there could not be written.
    void count_free()
    {
        std::vector<int> broken;
        std::string first_missing;
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            const auto cluster = static_cast<std::uint8_t>(c);
            if (fat_[cluster] != FAT_FREE || disk_.is_directory_cluster(cluster)) continue;
            ++out_.free_clusters;
            if (auto missing = missing_sector_of(cluster, g_.sectors_per_cluster)) {
                if (broken.empty()) first_missing = place_text(disk_.cluster_location(cluster), *missing);
                broken.push_back(c);
            }
        }
        out_.free_bytes = static_cast<long>(out_.free_clusters) * g_.sectors_per_cluster * static_cast<long>(SECTOR_SIZE);
        if (broken.empty()) return;
        const bool one = broken.size() == 1;
        problem(ProblemKind::FreeClusterSectorMissing,
                format_text("free cluster%s ", one ? "" : "s") + cluster_ranges(broken) + (one ? " lacks" : " lack") +
                    " sectors in the image (the first: " + first_missing + "); a file stored there cannot be written",
                std::nullopt, broken);
    }

    BasicDisk& disk_;
    const DiskGeometry& g_;
    DiskCheck& out_;
    Sector fat_{};
    std::array<int, 256> owner_ = [] {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }();
    bool directory_complete_ = false;
};

}  // namespace

const char* kind_word(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::DiskSize: return "disk_size";
    case ProblemKind::FatCopyMissing: return "fat_copy_missing";
    case ProblemKind::FatCopiesDiffer: return "fat_copies_differ";
    case ProblemKind::DirectorySectorMissing: return "directory_sector_missing";
    case ProblemKind::DirectoryClusterNotReserved: return "directory_cluster_not_reserved";
    case ProblemKind::ChainLeavesDisk: return "chain_leaves_disk";
    case ProblemKind::ChainLoops: return "chain_loops";
    case ProblemKind::ChainThroughFreeCluster: return "chain_through_free_cluster";
    case ProblemKind::ChainThroughReservedCluster: return "chain_through_reserved_cluster";
    case ProblemKind::CrossLinked: return "cross_linked";
    case ProblemKind::BadLastCluster: return "bad_last_cluster";
    case ProblemKind::DataSectorMissing: return "data_sector_missing";
    case ProblemKind::LostCluster: return "lost_cluster";
    case ProblemKind::FreeClusterSectorMissing: return "free_cluster_sector_missing";
    }
    return "unknown";
}

DiskCheck check_disk(BasicDisk& disk)
{
    DiskCheck out;
    out.write_protected = disk.image().write_protected();
    Checker(disk, out).run();
    return out;
}
