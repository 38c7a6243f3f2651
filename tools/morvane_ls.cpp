// morvane-ls: lists the BASIC directory of a D88 image and checks the disk on the way.
//
// The image is opened read-only. The listing shows each file's name, attribute, first cluster,
// clusters and size in sectors, then the free space. The checks: every sector of the directory
// track is there, the three FAT copies agree, the directory track is reserved in the FAT, every
// chain is well formed and ends in a last-cluster value within its cluster's sector count, no
// chain runs through a free or reserved cluster, loops or leaves the disk, no cluster belongs to
// two files or to none, and every sector that holds a file or is free to hold one is there.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "disk/d88_format.h"
#include "disk/disk.h"
#include "tools/command_line.h"
#include "tools/listing_text.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace {

constexpr const char* PROGRAM = "morvane-ls";
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_PROBLEMS = 1;

constexpr char T88_SIGNATURE[] = "PC-8801 Tape Image(T88)";  // and its zero byte: 24 bytes
constexpr std::size_t NAME_BYTES = 6;
constexpr std::size_t EXTENSION_BYTES = 3;

using Sector = std::array<std::uint8_t, SECTOR_SIZE>;

struct Problem {
    const char* kind;  // a fixed word for scripts
    std::string message;
};

struct FileListing {
    int index = 0;  // directory slot
    NameKey key{};
    std::uint8_t attribute = 0;
    std::uint8_t first_cluster = 0;
    std::vector<int> clusters;  // the chain as far as it is well formed
    int sectors = 0;
};

struct Listing {
    std::uint8_t media_type = 0;
    const char* media = "";
    std::vector<FileListing> files;
    int free_clusters = 0;
    long free_bytes = 0;
    std::vector<Problem> problems;
};

[[gnu::format(printf, 1, 2)]] std::string format(const char* form, ...)
{
    char buf[512];
    va_list args;
    va_start(args, form);
    std::vsnprintf(buf, sizeof buf, form, args);
    va_end(args);
    return buf;
}

std::string trimmed(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return name_text(bytes, count);
}

// NAME.EXT as BASIC shows it, without the padding spaces.
std::string display_name(const NameKey& key)
{
    std::string name = trimmed(key.data(), NAME_BYTES);
    std::string ext = trimmed(key.data() + NAME_BYTES, EXTENSION_BYTES);
    return ext.empty() ? name : name + "." + ext;
}

std::string file_label(const FileListing& f) { return format("file %d \"", f.index) + display_name(f.key) + "\""; }

std::string place_text(const ClusterLocation& at, int sector_offset)
{
    return format("cylinder %d head %d sector %d", at.cylinder, at.head, at.sector + sector_offset);
}

// Cluster numbers as ranges: 2-5,7.
std::string ranges(const std::vector<int>& clusters)
{
    std::string out;
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i;
        while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += j > i ? format("%d-%d", clusters[i], clusters[j]) : format("%d", clusters[i]);
        i = j + 1;
    }
    return out;
}

bool sector_present(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector)
{
    Sector scratch;
    return read_sector(cylinder, head, sector, scratch.data());
}

// The first of a cluster's first `count` sectors that the image lacks, if any.
std::optional<int> missing_sector_of(std::uint8_t cluster, int count)
{
    const ClusterLocation at = cluster_location(cluster);
    for (int i = 0; i < count; ++i)
        if (!sector_present(at.cylinder, at.head, static_cast<std::uint8_t>(at.sector + i))) return i;
    return std::nullopt;
}

class Checker {
public:
    explicit Checker(Listing& listing) : out_(listing), g_(disk_geometry()) {}

    // False when the disk has no FAT to check against: none of the three copies can be read.
    bool run()
    {
        if (!read_fats()) return false;
        read_directory();
        check_reserved();
        for (FileListing& f : out_.files) walk_chain(f);
        if (directory_complete_) check_lost_clusters();
        count_free();
        return true;
    }

private:
    void problem(const char* kind, std::string message) { out_.problems.push_back({kind, std::move(message)}); }

    bool read_fats()
    {
        const FatPlace place = fat_place(out_.media_type);
        std::array<std::optional<Sector>, 3> copies;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            Sector s;
            if (read_sector(place.cylinder, place.head, place.sectors[i], s.data()))
                copies[i] = s;
            else
                problem("fat_copy_missing", format("FAT copy %zu (cylinder %d head %d sector %d) cannot be read", i + 1,
                                                   place.cylinder, place.head, place.sectors[i]));
        }
        // BASIC and morvane both go by the first copy; without it the next readable one stands in.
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
            int differing = 0;
            int first = -1;
            for (std::size_t e = 0; e < SECTOR_SIZE; ++e)
                if ((*copies[i])[e] != fat_[e]) {
                    if (first < 0) first = static_cast<int>(e);
                    ++differing;
                }
            if (differing > 0)
                problem("fat_copies_differ",
                        format("FAT copy %zu differs from copy %zu in %d entr%s, first at entry %d (0x%02X against 0x%02X)",
                               i + 1, base + 1, differing, differing == 1 ? "y" : "ies", first,
                               (*copies[i])[static_cast<std::size_t>(first)], fat_[static_cast<std::size_t>(first)]));
        }
        return true;
    }

    // Walks the directory up to its end mark. A sector missing on the way ends the walk: the
    // entries behind it cannot be known. Every directory sector must be present all the same.
    void read_directory()
    {
        bool ended = false;
        directory_complete_ = true;
        for (std::int32_t n = 0; n < g_.dir_span - 1; ++n) {
            const std::uint8_t number = static_cast<std::uint8_t>(g_.dir_first_sector + n);
            Sector s;
            if (!read_sector(g_.dir_cylinder, g_.dir_head, number, s.data())) {
                problem("directory_sector_missing",
                        format("directory sector %d (cylinder %d head %d) cannot be read%s", number, g_.dir_cylinder,
                               g_.dir_head, ended ? "" : "; the entries from there on are not listed"));
                if (!ended) directory_complete_ = false;
                ended = true;
                continue;
            }
            for (std::size_t slot = 0; slot < DIR_ENTRIES_PER_SECTOR && !ended; ++slot) {
                const std::uint8_t* entry = &s[slot * DIR_ENTRY_SIZE];
                if (entry[0] == DIR_END) {
                    ended = true;
                } else if (entry[0] != DIR_DELETED) {
                    DirectoryEntry d = decode_directory_entry(entry);
                    FileListing f;
                    f.index = static_cast<int>(static_cast<std::size_t>(n) * DIR_ENTRIES_PER_SECTOR + slot);
                    f.key = d.name;
                    f.attribute = d.attribute;
                    f.first_cluster = d.first_cluster;
                    out_.files.push_back(f);
                }
            }
        }
    }

    void check_reserved()
    {
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            std::uint8_t cluster = static_cast<std::uint8_t>(c);
            if (is_directory_cluster(cluster) && fat_[cluster] != FAT_RESERVED)
                problem("directory_cluster_not_reserved",
                        format("cluster %d lies on the directory track but its FAT entry is 0x%02X, not 0x%02X (reserved)",
                               c, fat_[cluster], FAT_RESERVED));
        }
    }

    void walk_chain(FileListing& f)
    {
        std::array<bool, 256> seen{};
        bool shared_reported = false;
        bool data_reported = false;
        int c = f.first_cluster;
        int from = -1;  // the cluster whose entry led here; -1 for the directory entry
        const std::string label = file_label(f);
        auto origin = [&] { return from < 0 ? std::string("its directory entry") : format("cluster %d", from); };
        for (;;) {
            if (c >= g_.cluster_count) {
                problem("chain_leaves_disk", label + format(": %s points to cluster %d, past the last cluster %d",
                                                            origin().c_str(), c, g_.cluster_count - 1));
                return;
            }
            if (seen[static_cast<std::size_t>(c)]) {
                problem("chain_loops", label + format(": the chain loops back to cluster %d from cluster %d", c, from));
                return;
            }
            seen[static_cast<std::size_t>(c)] = true;
            const std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            if (v == FAT_FREE || v == FAT_RESERVED) {
                problem(v == FAT_FREE ? "chain_through_free_cluster" : "chain_through_reserved_cluster",
                        label + format(": %s points to cluster %d, which the FAT marks %s (0x%02X)", origin().c_str(), c,
                                       v == FAT_FREE ? "free" : "reserved", v));
                return;
            }
            const std::uint8_t cluster = static_cast<std::uint8_t>(c);
            if (owner_[cluster] >= 0 && !shared_reported) {
                // Once two chains meet they share every cluster after; the first one tells it.
                problem("cross_linked", label + format(": cluster %d also belongs to ", c) +
                                            file_label(out_.files[static_cast<std::size_t>(owner_[cluster])]));
                shared_reported = true;
            }
            if (owner_[cluster] < 0) owner_[cluster] = static_cast<int>(&f - out_.files.data());
            f.clusters.push_back(c);

            int data_sectors = g_.sectors_per_cluster;
            bool last = v >= FAT_LAST_BASE;
            if (last) {
                int k = v - FAT_LAST_BASE;
                if (k < 1 || k > g_.sectors_per_cluster)
                    problem("bad_last_cluster",
                            label + format(": its last cluster %d holds 0x%02X, a count of %d data sectors where 1 to %d fit",
                                           c, v, k, g_.sectors_per_cluster));
                data_sectors = std::clamp(k, 0, g_.sectors_per_cluster);
            }
            f.sectors += data_sectors;
            if (!data_reported) {
                if (auto missing = missing_sector_of(cluster, data_sectors)) {
                    problem("data_sector_missing",
                            label + ": " + place_text(cluster_location(cluster), *missing) +
                                format(" (cluster %d) is missing or not a 256-byte sector", c));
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
            std::uint8_t v = fat_[static_cast<std::size_t>(c)];
            if (v != FAT_FREE && v != FAT_RESERVED && owner_[static_cast<std::size_t>(c)] < 0) lost.push_back(c);
        }
        if (!lost.empty())
            problem("lost_cluster", format("cluster%s ", lost.size() == 1 ? "" : "s") + ranges(lost) +
                                        (lost.size() == 1 ? " is taken in the FAT but belongs" : " are taken in the FAT but belong") +
                                        " to no file");
    }

    // Free clusters as the allocator counts them: marked free, and not on the directory track.
    // Each must have all its sectors, or a file stored there could not be written.
    void count_free()
    {
        std::vector<int> broken;
        std::string first_missing;
        for (std::int32_t c = 0; c < g_.cluster_count; ++c) {
            std::uint8_t cluster = static_cast<std::uint8_t>(c);
            if (fat_[cluster] != FAT_FREE || is_directory_cluster(cluster)) continue;
            ++out_.free_clusters;
            if (auto missing = missing_sector_of(cluster, g_.sectors_per_cluster)) {
                if (broken.empty()) first_missing = place_text(cluster_location(cluster), *missing);
                broken.push_back(c);
            }
        }
        out_.free_bytes = static_cast<long>(out_.free_clusters) * g_.sectors_per_cluster * static_cast<long>(SECTOR_SIZE);
        if (!broken.empty())
            problem("free_cluster_sector_missing",
                    format("free cluster%s ", broken.size() == 1 ? "" : "s") + ranges(broken) +
                        (broken.size() == 1 ? " lacks" : " lack") + " sectors in the image (the first: " + first_missing +
                        "); a file stored there cannot be written");
    }

    Listing& out_;
    const DiskGeometry& g_;
    Sector fat_{};
    std::array<int, 256> owner_ = [] {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }();
    bool directory_complete_ = false;
};

std::string attribute_text(std::uint8_t attribute)
{
    std::string out = attribute & ATTR_TOKENISED ? "tokenised" : "text";
    std::uint8_t other = static_cast<std::uint8_t>(attribute & ~ATTR_TOKENISED);
    if (other) out += format(" +0x%02X", other);
    return out;
}

std::string padded(const std::string& text, std::size_t columns)
{
    std::size_t have = text_columns(text);
    return have >= columns ? text : text + std::string(columns - have, ' ');
}

void print_text(const Listing& l)
{
    const DiskGeometry& g = disk_geometry();
    std::printf("%s disk (media type 0x%02X): %d clusters of %d sectors (%d bytes)\n", l.media, l.media_type,
                g.cluster_count, g.sectors_per_cluster, g.sectors_per_cluster * static_cast<int>(SECTOR_SIZE));
    if (!l.files.empty()) {
        std::printf("NAME   EXT ATTRIBUTE       FIRST SECTORS CLUSTERS\n");
        for (const FileListing& f : l.files) {
            std::string name = padded(name_text(f.key.data(), NAME_BYTES), NAME_BYTES);
            std::string ext = padded(name_text(f.key.data() + NAME_BYTES, EXTENSION_BYTES), EXTENSION_BYTES);
            std::printf("%s %s %-15s %5d %7d %s\n", name.c_str(), ext.c_str(), attribute_text(f.attribute).c_str(),
                        f.first_cluster, f.sectors, ranges(f.clusters).c_str());
        }
    }
    std::printf("%zu file%s, %d free cluster%s, %ld bytes free\n", l.files.size(), l.files.size() == 1 ? "" : "s",
                l.free_clusters, l.free_clusters == 1 ? "" : "s", l.free_bytes);
    if (l.problems.empty()) {
        std::printf("No problems found.\n");
        return;
    }
    std::printf("Problems:\n");
    for (const Problem& p : l.problems) std::printf("  %s\n", p.message.c_str());
}

void print_json(const Listing& l)
{
    const DiskGeometry& g = disk_geometry();
    std::printf("{\n");
    std::printf("  \"media\": \"%s\",\n", l.media);
    std::printf("  \"media_type\": %d,\n", l.media_type);
    std::printf("  \"cluster_count\": %d,\n", g.cluster_count);
    std::printf("  \"sectors_per_cluster\": %d,\n", g.sectors_per_cluster);
    std::printf("  \"files\": [");
    for (std::size_t i = 0; i < l.files.size(); ++i) {
        const FileListing& f = l.files[i];
        const std::uint8_t* name = f.key.data();
        const std::uint8_t* ext = f.key.data() + NAME_BYTES;
        std::printf("%s\n    {\n", i ? "," : "");
        std::printf("      \"index\": %d,\n", f.index);
        std::printf("      \"display_name\": \"%s\",\n", json_escape(display_name(f.key)).c_str());
        std::printf("      \"name\": \"%s\",\n", json_escape(name_text(name, NAME_BYTES)).c_str());
        std::printf("      \"extension\": \"%s\",\n", json_escape(name_text(ext, EXTENSION_BYTES)).c_str());
        std::printf("      \"name_hex\": \"%s\",\n", hex_bytes(name, NAME_BYTES).c_str());
        std::printf("      \"extension_hex\": \"%s\",\n", hex_bytes(ext, EXTENSION_BYTES).c_str());
        std::printf("      \"attribute\": %d,\n", f.attribute);
        std::printf("      \"tokenised\": %s,\n", f.attribute & ATTR_TOKENISED ? "true" : "false");
        std::printf("      \"other_attribute_bits\": %d,\n", f.attribute & ~ATTR_TOKENISED & 0xFF);
        std::printf("      \"first_cluster\": %d,\n", f.first_cluster);
        std::printf("      \"clusters\": [");
        for (std::size_t c = 0; c < f.clusters.size(); ++c) std::printf("%s%d", c ? ", " : "", f.clusters[c]);
        std::printf("],\n");
        std::printf("      \"sectors\": %d\n", f.sectors);
        std::printf("    }");
    }
    std::printf("%s],\n", l.files.empty() ? "" : "\n  ");
    std::printf("  \"free_clusters\": %d,\n", l.free_clusters);
    std::printf("  \"free_bytes\": %ld,\n", l.free_bytes);
    std::printf("  \"consistent\": %s,\n", l.problems.empty() ? "true" : "false");
    std::printf("  \"problems\": [");
    for (std::size_t i = 0; i < l.problems.size(); ++i)
        std::printf("%s\n    {\"kind\": \"%s\", \"message\": \"%s\"}", i ? "," : "", l.problems[i].kind,
                    json_escape(l.problems[i].message).c_str());
    std::printf("%s]\n}\n", l.problems.empty() ? "" : "\n  ");
}

void fail(const char* path, const std::string& message)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, message.c_str());
}

// The D88 header as the file holds it, and the file's size; nothing when it cannot be read.
struct RawHeader {
    std::array<std::uint8_t, D88_HEADER_SIZE> bytes{};
    std::size_t have = 0;
};

std::optional<RawHeader> read_header(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::nullopt;
    RawHeader h;
    h.have = std::fread(h.bytes.data(), 1, h.bytes.size(), f);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return std::nullopt;
    return h;
}

int list_image(const char* path, bool json)
{
    struct stat st {};
    if (::stat(path, &st) != 0) {
        fail(path, std::strerror(errno));
        return EXIT_PROBLEMS;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(path, "is a directory, not a D88 disk image");
        return EXIT_PROBLEMS;
    }
    if (!open_disk_image_read_only(path)) {
        fail(path, std::string("cannot open: ") + std::strerror(errno));
        return EXIT_PROBLEMS;
    }
    auto header = read_header(path);
    const std::uint64_t size = disk_image_size();
    auto refuse = [&](const std::string& message) {
        close_disk_image();
        fail(path, message);
        return EXIT_PROBLEMS;
    };
    if (!header) return refuse(std::string("cannot read: ") + std::strerror(errno));
    if (header->have >= sizeof T88_SIGNATURE &&
        std::memcmp(header->bytes.data(), T88_SIGNATURE, sizeof T88_SIGNATURE) == 0)
        return refuse("is a T88 tape image, not a D88 disk image");
    if (size < D88_HEADER_SIZE)
        return refuse(format("not a D88 disk image: %llu bytes, shorter than the %zu-byte D88 header",
                             static_cast<unsigned long long>(size), D88_HEADER_SIZE));

    Listing listing;
    listing.media_type = media_type();
    if (!select_geometry(listing.media_type))
        return refuse(format("media type 0x%02X is not one of the BASIC disks this tool knows (0x00 2D, 0x20 2HD)",
                             listing.media_type));
    listing.media = listing.media_type == 0x20 ? "2HD" : "2D";

    const std::uint32_t declared = read_le32(&header->bytes[D88_DISK_SIZE_AT]);
    if (declared != size)
        listing.problems.push_back(
            {"disk_size", declared > size
                              ? format("the image is truncated: its D88 header gives %u bytes, the file holds %llu",
                                       declared, static_cast<unsigned long long>(size))
                              : format("the file holds %llu bytes, its D88 header gives %u",
                                       static_cast<unsigned long long>(size), declared)});

    Checker checker(listing);
    if (!checker.run()) {
        const FatPlace place = fat_place(listing.media_type);
        close_disk_image();
        fail(path, format("no copy of the FAT can be read (cylinder %d head %d, sectors %d to %d): not a readable "
                          "BASIC disk",
                          place.cylinder, place.head, place.sectors[0], place.sectors[2]));
        for (const Problem& p : listing.problems)
            if (std::strcmp(p.kind, "disk_size") == 0) fail(path, p.message);
        return EXIT_PROBLEMS;
    }
    close_disk_image();

    if (json)
        print_json(listing);
    else
        print_text(listing);
    std::fflush(stdout);
    if (listing.problems.empty()) return EXIT_CONSISTENT;
    fail(path, "the disk is not consistent: see the problems listed");
    return EXIT_PROBLEMS;
}

void print_usage(std::FILE* to) { std::fprintf(to, "usage: %s [--json] IMAGE\n", PROGRAM); }

void print_help()
{
    print_usage(stdout);
    std::printf("\n"
                "Lists the BASIC directory of the N88-BASIC disk in the D88 image IMAGE (2D or\n"
                "2HD) and checks the disk: the three FAT copies agree, every file's cluster chain\n"
                "is well formed, no cluster belongs to two files, and the sectors are all there.\n"
                "The image is only read.\n"
                "\n"
                "  --json     print the listing as one JSON document\n"
                "  --help     show this help and exit\n"
                "  --version  show the version and exit\n"
                "\n"
                "Exit status: 0 for a consistent disk, 1 for a disk with problems or one that\n"
                "cannot be read (or when standard output cannot be written), 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, print_usage, print_help};

}  // namespace

int main(int argc, char* argv[])
{
    bool json = false;
    const char* path = nullptr;
    const int status = tools::read_command_line(
        COMMAND_LINE, argc, argv,
        [&](const std::string& option) {
            if (option != "--json") return false;
            json = true;
            return true;
        },
        path);
    return tools::finish_output(COMMAND_LINE, status >= 0 ? status : list_image(path, json));
}
