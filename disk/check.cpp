// The consistency checks of a BASIC disk.

#include "disk/check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>

#include "common/text/format.h"
#include "common/text/names.h"

namespace {

using Sector = std::array<std::uint8_t, SECTOR_SIZE>;

// Why a sector that reads may still not be written, as the image tells it.
std::string not_writable_why(const DiskImage& image, CylHeadSector at)
{
    // An empty hindrance does not mean the sector can be written. The callers ask only after
    // sector_writable has said no, so this case still gives a general reason instead of an empty
    // text.
    const std::optional<SectorHindrance> h = image.write_hindrance(at);
    if (!h) return "its record shares bytes with another or two tracks reach it";
    // Every BASIC disk has two heads: track index t is cylinder t / 2, head t % 2.
    auto track_text = [](unsigned t) { return format_text("track %u (cylinder %u head %u)", t, t / 2, t % 2); };
    const std::string track = track_text(h->track);
    if (h->kind == SectorHindrance::Kind::TwoTracks) {
        // Of the two tracks that reach the record, the one the sector was not looked for on.
        const unsigned asked = at.cylinder * 2u + (at.head & 1u);
        return "the record is reached from " + track_text(h->track == asked ? h->second_track : h->track) + " too";
    }
    if (h->d88_header) return "its data shares bytes with the D88 header";
    return std::string("its data shares bytes with ") + (h->record_header ? "a record header" : "the data of a record") +
           " of " + track;
}


std::string file_label(const FileInfo& f) { return format_text("file %d \"", f.index) + display_name(f.key) + "\""; }

// sector_offset counts from 0 at the cluster's first sector, the form missing_sector_of returns: a
// cluster starting at sector 9 with offset 2 is shown as sector 11.
std::string place_text(const ClusterLocation& at, int sector_offset)
{
    return format_text("cylinder %d head %d sector %d", at.cylinder, at.head, at.sector + sector_offset);
}

// Runs the checks over one disk and gathers what they find in a DiskCheck that the caller owns.
// The checks lean on each other through three members: read_fats fills fat_, the chain walks fill
// owner_, and read_directory sets directory_complete_. One object serves one run, since a second
// would add the same files, problems and free clusters again.
class Checker {
public:
    Checker(BasicDisk& disk, DiskCheck& out) : disk_(disk), g_(disk.geometry()), out_(out) {}

    void run()
    {
        // A wrong size does not stop the run; the checks after it go by the sectors the image can
        // find.
        check_size();
        if (!read_fats()) {
            // Without a FAT no chain or free cluster can be judged, so the file list stays empty
            // and only the size and FAT problems are reported.
            out_.fat_readable = false;
            return;
        }
        check_fat_bytes();
        read_directory();
        check_reserved();
        // Files are walked in directory order, and that order decides who owns a shared cluster:
        // the earlier file keeps it and the later one gets the CrossLinked report. The list must
        // be complete by now, because owner_ holds positions in it.
        for (FileInfo& f : out_.files) walk_chain(f);
        // With part of the directory unread, the clusters of the files listed there would have no
        // owner and would wrongly be reported as lost.
        if (directory_complete_) check_lost_clusters();
        count_free();
    }

private:
    // entry stays empty for a problem that belongs to the disk rather than to one file. clusters
    // holds cluster numbers, except for FatCopiesDiffer, where it holds byte positions in the FAT
    // sector and may run past the last cluster.
    void problem(ProblemKind kind, std::string message, std::optional<SlotIndex> entry = std::nullopt,
                 std::vector<int> clusters = {})
    {
        out_.problems.push_back({kind, entry, std::move(clusters), std::move(message)});
    }

    // The first of a cluster's first `count` sectors that the image lacks, if any, by the map of
    // sectors the image made when it opened: nothing is read.
    std::optional<int> missing_sector_of(std::uint8_t cluster, int count) const
    {
        const ClusterLocation at = disk_.cluster_location(cluster);
        // The clamp keeps the span inside the fixed array. A count of 0, as from a last cluster
        // without data sectors, checks nothing and returns no missing sector.
        const auto n = static_cast<std::size_t>(std::clamp(count, 0, MAX_SECTOR_RUN));
        std::array<bool, MAX_SECTOR_RUN> ok{};
        disk_.image().sectors_present({at.cylinder, at.head, at.sector}, std::span(ok).first(n));
        for (std::size_t i = 0; i < n; ++i)
            if (!ok[i]) return static_cast<int>(i);
        return std::nullopt;
    }

    // A regular file, a whole header, and the header's size field against the bytes the disk
    // holds: up to the next disk of the file, or to the end of the file.
    void check_size()
    {
        const DiskImage& image = disk_.image();
        if (!image.regular_file())
            problem(ProblemKind::NotRegularFile, "the image is not a regular file but a device, a pipe or a socket");
        const std::uint64_t size = image.disk_end() - image.disk_start();
        // The %llu in the messages needs exactly this type, and std::uint64_t is a different one
        // on some platforms.
        const auto held = static_cast<unsigned long long>(size);
        // This must come before the size field is used: with fewer bytes than a header there is no
        // whole header to take it from.
        if (size < D88_HEADER_SIZE) {
            problem(ProblemKind::HeaderMissing,
                    format_text("the disk holds %llu bytes, less than the %zu-byte D88 header", held, D88_HEADER_SIZE));
            return;
        }
        const std::uint32_t declared = read_le32(&image.header()[D88_DISK_SIZE_AT]);
        // A size below the header's own length cannot be right whatever the file holds, so it gets
        // its own kind and is not also reported as a plain mismatch.
        if (declared < D88_HEADER_SIZE) {
            problem(ProblemKind::DiskSizeBelowHeader,
                    format_text("the file holds %llu bytes, its D88 header gives %u, less than the %zu-byte header itself",
                                held, declared, D88_HEADER_SIZE));
            return;
        }
        if (declared == size) return;
        problem(ProblemKind::DiskSize,
                declared > size
                    ? format_text("the image is truncated: its D88 header gives %u bytes, the file holds %llu", declared, held)
                    : format_text("the file holds %llu bytes, its D88 header gives %u", held, declared));
    }

    // Reads the three FAT copies, reports those that cannot be read or written, picks one as fat_
    // and compares the later copies with it. Returns false only when no copy can be read; fat_ is
    // then still all zeros and must not be used.
    bool read_fats()
    {
        const FatPlace place = disk_.fat_place();
        std::array<std::optional<Sector>, 3> copies;
        // Copy 1 comes through the disk object's own load, the other two straight from the image.
        // A copy that fails stays empty in the array, and the loops below go by that.
        if (disk_.load_fat()) copies[0] = disk_.fat();
        for (std::size_t i = 1; i < copies.size(); ++i) {
            Sector s;
            if (disk_.image().read_sector({place.cylinder, place.head, place.sectors[i]}, s)) copies[i] = s;
        }
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const CylHeadSector at{place.cylinder, place.head, place.sectors[i]};
            if (!copies[i])
                problem(ProblemKind::FatCopyMissing, format_text("FAT copy %zu (cylinder %d head %d sector %d) cannot be read",
                                                            i + 1, at.cylinder, at.head, at.sector));
            else if (!disk_.image().sector_writable(at))
                problem(ProblemKind::FatCopyNotWritable,
                        format_text("FAT copy %zu (cylinder %d head %d sector %d) cannot be written: ", i + 1, at.cylinder,
                                    at.head, at.sector) + not_writable_why(disk_.image(), at));
        }
        // Copy 1 is the FAT; without it the next readable copy stands in.
        std::size_t base = copies.size();
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (copies[i]) {
                base = i;
                break;
            }
        if (base == copies.size()) return false;
        fat_ = *copies[base];
        // Copies before base are known to be unreadable, so the comparison starts behind it. If
        // copy 1 is lost, base is 1 and the one comparison left is copy 3 against copy 2. Whole
        // sectors are compared, including the bytes behind the last cluster's entry.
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
            // The list can be moved here because the message that reads from it is already
            // finished.
            problem(ProblemKind::FatCopiesDiffer, std::move(message), std::nullopt, std::move(differing));
        }
        return true;
    }

    // Every byte of the FAT's cluster entries one that an N88 FAT holds: the next cluster of a
    // chain, a last cluster with 1 to sectors-per-cluster data sectors, reserved, or free.
    void check_fat_bytes()
    {
        std::vector<int> bad;
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            const std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            // FAT_LAST_BASE itself would mean a last cluster with no data and counts as bad. With
            // 8 sectors per cluster, FAT_LAST_BASE + 1 to FAT_LAST_BASE + 8 pass. A bad byte on a
            // file's chain is reported again by walk_chain, there under the file's name.
            const bool valid = v < g_.cluster_count || (v > FAT_LAST_BASE && v <= FAT_LAST_BASE + g_.sectors_per_cluster) ||
                               v == FAT_RESERVED || v == FAT_FREE;
            if (!valid) bad.push_back(c);
        }
        if (bad.empty()) return;
        const bool one = bad.size() == 1;
        const auto first = static_cast<std::size_t>(bad.front());
        // The list is copied, not moved: the message is built from it in the same call, and the
        // order in which arguments are evaluated is not fixed, so a move could empty it first. The
        // same holds for the lists in check_lost_clusters and count_free.
        problem(ProblemKind::BadFatByte,
                format_text("FAT entr%s ", one ? "y" : "ies") + cluster_ranges(bad) + (one ? " holds a byte" : " hold bytes") +
                    format_text(" that no N88 FAT holds for a cluster (the first: 0x%02X at entry %d)", fat_[first], bad.front()),
                std::nullopt, bad);
    }

    // Walks the whole directory, behind the end mark too: an entry there is no file to BASIC, but
    // one stored program over the end mark brings it back. A sector missing on the way ends the
    // walk: the entries behind it cannot be known. Every directory sector must be present and
    // writable all the same.
    void read_directory()
    {
        bool cut = false;
        directory_complete_ = true;
        disk_.for_each_slot([&](const DirectorySlot& slot) {
            // The first slot of a sector stands for the whole sector, so each is checked once;
            // with 16 entries per sector these would be slots 0, 16 and 32. The call comes before
            // cut is set, so that the first missing sector's message says the entries from there
            // on are not listed and later ones leave that out.
            if (slot.index % static_cast<SlotIndex>(DIR_ENTRIES_PER_SECTOR) == 0) check_directory_sector(slot, cut);
            if (!slot.bytes) {
                directory_complete_ = false;
                cut = true;
                return false;
            }
            // After a missing sector, slots are still visited for the sector check above, but
            // their entries are dropped. The end mark is skipped like a deleted entry and does not
            // stop the walk, which is how entries behind it are found.
            if (cut || slot.bytes[0] == DIR_END || slot.bytes[0] == DIR_DELETED) return false;
            const DirectoryEntry d = decode_directory_entry(slot.bytes);
            FileInfo f;
            f.index = slot.index;
            f.key = d.name;
            f.attribute = d.attribute;
            f.first_cluster = d.first_cluster;
            f.after_end = slot.after_end;
            // Entries behind the end mark join the list too. Their chains are walked like the
            // others, so their clusters count as owned and not as lost, and an overlap with
            // another file shows up as a cross link.
            out_.files.push_back(f);
            if (f.after_end)
                problem(ProblemKind::EntryAfterEnd,
                        file_label(f) + ": the entry stands behind the directory's end mark, where BASIC does not see it",
                        f.index, {f.first_cluster});
            return false;
        });
    }

    void check_directory_sector(const DirectorySlot& slot, bool cut)
    {
        const CylHeadSector at{g_.dir_cylinder, g_.dir_head, slot.sector};
        if (!slot.bytes)
            problem(ProblemKind::DirectorySectorMissing,
                    format_text("directory sector %d (cylinder %d head %d) cannot be read%s", slot.sector, at.cylinder,
                                at.head, cut ? "" : "; the entries from there on are not listed"));
        else if (!disk_.image().sector_writable(at))
            problem(ProblemKind::DirectorySectorNotWritable,
                    format_text("directory sector %d (cylinder %d head %d) cannot be written: ", slot.sector, at.cylinder,
                                at.head) + not_writable_why(disk_.image(), at));
    }

    // Reports one problem per cluster. Such a cluster marked free is still kept out of the free
    // count, since count_free tests for the directory track itself.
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

    // Follows a file's chain through fat_, collecting its clusters and data sectors and claiming
    // the clusters in owner_. f must be an element of out_.files, as its position is worked out
    // from its address. With 8 sectors per cluster, a file starting at 10 whose entry 10 holds 11
    // and entry 11 holds FAT_LAST_BASE + 3 gets clusters 10 and 11 and 8 + 3 = 11 sectors. The
    // walk must end, because every round marks a new cluster in seen or returns.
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
            // The range test comes first, since a number past the last cluster has no FAT entry of
            // its own. It covers both the directory's first cluster and any link followed below,
            // and the bad number is not added to the file's clusters.
            if (c >= g_.cluster_count) {
                problem(ProblemKind::ChainLeavesDisk,
                        label + format_text(": %s points to cluster %d, past the last cluster %d", origin().c_str(), c,
                                       g_.cluster_count - 1),
                        f.index, {c});
                return;
            }
            // On the first round seen is all false, so from names a real cluster here and is not
            // -1. Stopping now also keeps the clusters of the loop from being counted twice.
            if (seen[static_cast<std::size_t>(c)]) {
                problem(ProblemKind::ChainLoops,
                        label + format_text(": the chain loops back to cluster %d from cluster %d", c, from), f.index, {c});
                return;
            }
            seen[static_cast<std::size_t>(c)] = true;
            const std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            // Tested ahead of the last-cluster check, so that neither marker is taken for a sector
            // count or for the next cluster. The cluster is not claimed either.
            if (v == FAT_FREE || v == FAT_RESERVED) {
                problem(v == FAT_FREE ? ProblemKind::ChainThroughFreeCluster : ProblemKind::ChainThroughReservedCluster,
                        label + format_text(": %s points to cluster %d, which the FAT marks %s (0x%02X)", origin().c_str(), c,
                                       v == FAT_FREE ? "free" : "reserved", v),
                        f.index, {c});
                return;
            }
            const auto cluster = static_cast<std::uint8_t>(c);
            // The owner found here is another file, as a cluster this chain already passed was
            // caught by seen. The walk goes on after the report, so shared clusters count towards
            // the size of both files.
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
                // An impossible count is reported but still gives a usable size: with 8 sectors
                // per cluster, a count of 0 adds nothing and a count of 12 adds 8.
                data_sectors = std::clamp(k, 0, g_.sectors_per_cluster);
            }
            f.sectors += data_sectors;
            if (!data_reported) {
                // Just the sectors that hold data are looked up, so a last cluster with 3 data
                // sectors may lack its fourth without a report. After the first gap in a file no
                // more are searched for, which keeps it to one such problem per file.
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
            // The link is taken as it is; the top of the loop tests it for range, loops and
            // markers before it is used as an index.
            c = v;
        }
    }

    // Needs the chains of all files walked first. A chain that breaks off early leaves its tail
    // without an owner, so the clusters behind the break are listed here as well. A directory
    // cluster whose entry is neither free nor reserved is listed too, unless a file claims it.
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
            // Counted before the sectors are looked up: a free cluster that lacks sectors is
            // reported, but it stays in the free count and in free_bytes.
            ++out_.free_clusters;
            if (auto missing = missing_sector_of(cluster, g_.sectors_per_cluster)) {
                if (broken.empty()) first_missing = place_text(disk_.cluster_location(cluster), *missing);
                broken.push_back(c);
            }
        }
        // Ten free clusters of 8 sectors with 256 bytes each give 20480 bytes.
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
    // The FAT copy that read_fats chose, one byte per entry; the later checks read this and not
    // the disk's own FAT, which may have failed to load.
    Sector fat_{};
    // For each cluster, the position in out_.files of the first file whose chain reached it, which
    // is not the entry's slot index. The array needs filling with -1, since 0 is a valid position.
    // It has 256 places because a FAT link is one byte.
    std::array<int, 256> owner_ = [] {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }();
    // True once read_directory has gone through the directory without meeting an unreadable
    // sector; otherwise the search for lost clusters is left out.
    bool directory_complete_ = false;
};

}  // namespace

// Gives a fixed word for a kind, free of the numbers and names in the message. The switch has no
// default, so a compiler can warn when a new kind is not handled; a value outside the list ends up
// as "unknown".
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
    case ProblemKind::NotRegularFile: return "not_regular_file";
    case ProblemKind::HeaderMissing: return "header_missing";
    case ProblemKind::DiskSizeBelowHeader: return "disk_size_below_header";
    case ProblemKind::DirectorySectorNotWritable: return "directory_sector_not_writable";
    case ProblemKind::FatCopyNotWritable: return "fat_copy_not_writable";
    case ProblemKind::BadFatByte: return "bad_fat_byte";
    case ProblemKind::EntryAfterEnd: return "entry_after_end";
    }
    return "unknown";
}

DiskCheck check_disk(BasicDisk& disk)
{
    DiskCheck out;
    // Write protection is passed on as a fact about the image and is not listed among the
    // problems.
    out.write_protected = disk.image().write_protected();
    // The Checker writes into out through a reference and is gone at the end of this statement,
    // before out is returned.
    Checker(disk, out).run();
    return out;
}
