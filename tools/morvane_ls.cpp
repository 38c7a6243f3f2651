// morvane-ls: lists the BASIC directory of a D88 image and checks the disk on the way.
//
// The image is opened read-only. The listing shows each file's name, attribute, first cluster,
// clusters and size in sectors, then the free space. The checks: every sector of the directory
// track is there, the three FAT copies agree, the directory track is reserved in the FAT, every
// chain is well formed and ends in a last-cluster value within its cluster's sector count, no
// chain runs through a free or reserved cluster, loops or leaves the disk, no cluster belongs to
// two files or to none, and every sector that holds a file or is free to hold one is there.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "common/version.h"
#include "disk/disk.h"
#include "disk/listing_text.h"
#include "tape/t88_format.h"
#include "tools/command_line.h"

namespace {

constexpr const char* PROGRAM = "morvane-ls";
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_PROBLEMS = 1;

// What the renderers show: the disk's kind and layout, and what the checks found.
struct Listing {
    std::uint8_t media_type = 0;
    const char* media = "";
    DiskGeometry geometry;
    DiskCheck check;
};


std::string attribute_text(std::uint8_t attribute)
{
    std::string out = attribute & ATTR_TOKENISED ? "tokenised" : "text";
    std::uint8_t other = static_cast<std::uint8_t>(attribute & ~ATTR_TOKENISED);
    if (other) out += format_text(" +0x%02X", other);
    return out;
}

std::string padded(const std::string& text, std::size_t columns)
{
    std::size_t have = text_columns(text);
    return have >= columns ? text : text + std::string(columns - have, ' ');
}

void print_text(const Listing& l)
{
    const DiskGeometry& g = l.geometry;
    const DiskCheck& c = l.check;
    std::printf("%s disk (media type 0x%02X): %d clusters of %d sectors (%d bytes)\n", l.media, l.media_type,
                g.cluster_count, g.sectors_per_cluster, g.sectors_per_cluster * static_cast<int>(SECTOR_SIZE));
    if (!c.files.empty()) {
        std::printf("NAME   EXT ATTRIBUTE       FIRST SECTORS CLUSTERS\n");
        for (const FileInfo& f : c.files) {
            std::string name = padded(name_text(f.key.data(), DIR_NAME_BYTES), DIR_NAME_BYTES);
            std::string ext = padded(name_text(f.key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES), DIR_EXTENSION_BYTES);
            std::printf("%s %s %-15s %5d %7d %s\n", name.c_str(), ext.c_str(), attribute_text(f.attribute).c_str(),
                        f.first_cluster, f.sectors, cluster_ranges(f.clusters).c_str());
        }
    }
    std::printf("%zu file%s, %d free cluster%s, %ld bytes free\n", c.files.size(), c.files.size() == 1 ? "" : "s",
                c.free_clusters, c.free_clusters == 1 ? "" : "s", c.free_bytes);
    if (c.problems.empty()) {
        std::printf("No problems found.\n");
        return;
    }
    std::printf("Problems:\n");
    for (const Problem& p : c.problems) std::printf("  %s\n", p.message.c_str());
}

void print_json(const Listing& l)
{
    const DiskGeometry& g = l.geometry;
    const DiskCheck& c = l.check;
    std::printf("{\n");
    std::printf("  \"media\": \"%s\",\n", l.media);
    std::printf("  \"media_type\": %d,\n", l.media_type);
    std::printf("  \"cluster_count\": %d,\n", g.cluster_count);
    std::printf("  \"sectors_per_cluster\": %d,\n", g.sectors_per_cluster);
    std::printf("  \"files\": [");
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const FileInfo& f = c.files[i];
        const std::uint8_t* name = f.key.data();
        const std::uint8_t* ext = f.key.data() + DIR_NAME_BYTES;
        std::printf("%s\n    {\n", i ? "," : "");
        std::printf("      \"index\": %d,\n", f.index);
        std::printf("      \"display_name\": \"%s\",\n", json_escape(display_name(f.key)).c_str());
        std::printf("      \"name\": \"%s\",\n", json_escape(name_text(name, DIR_NAME_BYTES)).c_str());
        std::printf("      \"extension\": \"%s\",\n", json_escape(name_text(ext, DIR_EXTENSION_BYTES)).c_str());
        std::printf("      \"name_hex\": \"%s\",\n", hex_bytes(name, DIR_NAME_BYTES).c_str());
        std::printf("      \"extension_hex\": \"%s\",\n", hex_bytes(ext, DIR_EXTENSION_BYTES).c_str());
        std::printf("      \"attribute\": %d,\n", f.attribute);
        std::printf("      \"tokenised\": %s,\n", f.attribute & ATTR_TOKENISED ? "true" : "false");
        std::printf("      \"other_attribute_bits\": %d,\n", f.attribute & ~ATTR_TOKENISED & 0xFF);
        std::printf("      \"first_cluster\": %d,\n", f.first_cluster);
        std::printf("      \"clusters\": [");
        for (std::size_t k = 0; k < f.clusters.size(); ++k) std::printf("%s%d", k ? ", " : "", f.clusters[k]);
        std::printf("],\n");
        std::printf("      \"sectors\": %d\n", f.sectors);
        std::printf("    }");
    }
    std::printf("%s],\n", c.files.empty() ? "" : "\n  ");
    std::printf("  \"free_clusters\": %d,\n", c.free_clusters);
    std::printf("  \"free_bytes\": %ld,\n", c.free_bytes);
    std::printf("  \"consistent\": %s,\n", c.problems.empty() ? "true" : "false");
    std::printf("  \"problems\": [");
    for (std::size_t i = 0; i < c.problems.size(); ++i)
        std::printf("%s\n    {\"kind\": \"%s\", \"message\": \"%s\"}", i ? "," : "", kind_word(c.problems[i].kind),
                    json_escape(c.problems[i].message).c_str());
    std::printf("%s]\n}\n", c.problems.empty() ? "" : "\n  ");
}

void fail(const char* path, const std::string& message)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, message.c_str());
}

// Opens the image read-only and checks it; prints the failure and gives nothing when it is no
// BASIC disk that can be read. The image is closed, and its lock released, on return.
std::optional<Listing> check_image(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0) {
        fail(path, std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(path, "is a directory, not a D88 disk image");
        return std::nullopt;
    }
    OpenedImage opened = DiskImage::open_reporting(path, Access::ReadOnly);
    if (!opened.image) {
        fail(path, std::string("cannot open: ") + std::strerror(opened.system_error));
        return std::nullopt;
    }
    const DiskImage& image = *opened.image;
    if (image.file_size() >= T88_SIGNATURE_SIZE &&
        std::memcmp(image.header().data(), T88_SIGNATURE, T88_SIGNATURE_SIZE) == 0) {
        fail(path, "is a T88 tape image, not a D88 disk image");
        return std::nullopt;
    }
    if (image.file_size() < D88_HEADER_SIZE) {
        fail(path, format_text("not a D88 disk image: %llu bytes, shorter than the %zu-byte D88 header",
                          static_cast<unsigned long long>(image.file_size()), D88_HEADER_SIZE));
        return std::nullopt;
    }

    Listing listing;
    listing.media_type = image.media_type();
    std::optional<BasicDisk> disk = BasicDisk::open(std::move(*opened.image));
    if (!disk) {
        fail(path, format_text("media type 0x%02X is not one of the BASIC disks this tool knows (0x00 2D, 0x20 2HD)",
                          listing.media_type));
        return std::nullopt;
    }
    listing.media = listing.media_type == MEDIA_2HD ? "2HD" : "2D";
    listing.geometry = disk->geometry();
    listing.check = check_disk(*disk);
    if (!listing.check.fat_readable) {
        const FatPlace place = disk->fat_place();
        fail(path, format_text("no copy of the FAT can be read (cylinder %d head %d, sectors %d to %d): not a readable "
                          "BASIC disk",
                          place.cylinder, place.head, place.sectors[0], place.sectors[2]));
        for (const Problem& p : listing.check.problems)
            if (p.kind == ProblemKind::DiskSize || p.kind == ProblemKind::DiskSizeBelowHeader) fail(path, p.message);
        return std::nullopt;
    }
    return listing;
}

int list_image(const char* path, bool json)
{
    const std::optional<Listing> listing = check_image(path);
    if (!listing) return EXIT_PROBLEMS;
    if (json)
        print_json(*listing);
    else
        print_text(*listing);
    std::fflush(stdout);
    if (listing->check.problems.empty()) return EXIT_CONSISTENT;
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
