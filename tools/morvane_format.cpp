// morvane-format: creates a new D88 image holding a freshly formatted N88-BASIC disk, 2D or 2HD.
//
// The image is laid out as such disks come from the machine: every track present, sectors 1 to n
// in order, the directory track all 0xFF but for the disk's ID sector (all zero) and the three FAT
// copies, which reserve the directory track (and, on 2HD, track 0 of both heads). The file is
// created exclusively and written whole; an existing file is never touched.

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/version.h"
#include "disk/disk.h"
#include "common/unique_fd.h"
#include "tools/command_line.h"

namespace {

constexpr const char* PROGRAM = "morvane-format";
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

constexpr std::uint8_t DENSITY_DOUBLE = 0x00;
constexpr std::uint8_t DENSITY_SINGLE = 0x40;
constexpr std::uint16_t SMALL_SECTOR_SIZE = 128;

// What sets one medium apart beyond the BASIC geometry that the disk library knows.
struct Medium {
    const char* label;
    std::uint8_t media_type;
    std::uint8_t fill;           // the data sectors of a blank disk
    bool small_track_zero;       // cylinder 0 head 0 holds 128-byte single-density sectors
    bool reserve_cylinder_zero;  // the clusters of cylinder 0 are never given to files
};

constexpr Medium MEDIUM_2D{"2D", MEDIA_2D, 0xE5, false, false};
constexpr Medium MEDIUM_2HD{"2HD", MEDIA_2HD, 0x40, true, true};

using Bytes = std::vector<std::uint8_t>;

std::uint8_t size_code(std::uint16_t data_size) { return data_size == SMALL_SECTOR_SIZE ? 0 : 1; }

// The FAT of a blank disk: every cluster free but the reserved ones; the bytes past the last
// cluster hold 0xFF as well.
Fat blank_fat(const Medium& medium, const DiskGeometry& g)
{
    Fat fat;
    fat.fill(FAT_FREE);
    for (std::int32_t c = 0; c < g.cluster_count; ++c) {
        const auto cluster = static_cast<std::uint8_t>(c);
        const bool track_zero = medium.reserve_cylinder_zero && cluster_location(g, cluster).cylinder == 0;
        if (is_directory_cluster(g, cluster) || track_zero) fat[cluster] = FAT_RESERVED;
    }
    return fat;
}

Bytes blank_disk(const Medium& medium, const DiskGeometry& g)
{
    const FatPlace fat_at = fat_place(g);
    const Fat fat = blank_fat(medium, g);
    const int id_sector = id_sector_number(g);
    const int tracks = g.cluster_count * g.sectors_per_cluster / g.sectors_per_track;

    Bytes image(D88_HEADER_SIZE, 0);  // empty disk name, not write protected
    image[D88_WRITE_PROTECT_AT] = 0x00;
    image[D88_MEDIA_TYPE_AT] = medium.media_type;
    for (int t = 0; t < tracks; ++t) {
        const std::uint8_t cylinder = static_cast<std::uint8_t>(t / 2);
        const std::uint8_t head = static_cast<std::uint8_t>(t % 2);
        const bool small = medium.small_track_zero && t == 0;
        const std::uint16_t data_size = small ? SMALL_SECTOR_SIZE : static_cast<std::uint16_t>(SECTOR_SIZE);
        const bool directory_track = cylinder == g.dir_cylinder && head == g.dir_head;
        write_le32(&image[D88_TRACK_TABLE_AT + 4 * static_cast<std::size_t>(t)], static_cast<std::uint32_t>(image.size()));
        for (int s = 1; s <= g.sectors_per_track; ++s) {
            const std::size_t at = image.size();
            image.resize(at + D88_RECORD_HEADER_SIZE + data_size, 0);
            std::uint8_t* record = &image[at];
            record[D88_RECORD_CYLINDER_AT] = cylinder;
            record[D88_RECORD_HEAD_AT] = head;
            record[D88_RECORD_SECTOR_AT] = static_cast<std::uint8_t>(s);
            record[D88_RECORD_SIZE_CODE_AT] = size_code(data_size);
            write_le16(&record[D88_RECORD_SECTORS_AT], static_cast<std::uint16_t>(g.sectors_per_track));
            record[D88_RECORD_DENSITY_AT] = small ? DENSITY_SINGLE : DENSITY_DOUBLE;
            write_le16(&record[D88_RECORD_DATA_SIZE_AT], data_size);
            std::uint8_t* data = record + D88_RECORD_HEADER_SIZE;
            if (!directory_track) {
                std::memset(data, medium.fill, data_size);
                continue;
            }
            int copy = -1;
            for (std::size_t i = 0; i < fat_at.sectors.size(); ++i)
                if (fat_at.sectors[i] == s) copy = static_cast<int>(i);
            if (copy >= 0)
                std::memcpy(data, fat.data(), fat.size());
            else
                std::memset(data, s == id_sector ? 0x00 : 0xFF, data_size);
        }
    }
    write_le32(&image[D88_DISK_SIZE_AT], static_cast<std::uint32_t>(image.size()));
    return image;
}

int free_clusters(const Medium& medium, const DiskGeometry& g)
{
    const Fat fat = blank_fat(medium, g);
    int free = 0;
    for (std::int32_t c = 0; c < g.cluster_count; ++c)
        if (fat[static_cast<std::size_t>(c)] == FAT_FREE) ++free;
    return free;
}

bool write_all(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates path, which must not exist yet, and writes the image into it. On any failure after the
// file was created, the partial file is removed again.
int create_image(const char* path, const Bytes& image)
{
    UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        if (errno == EEXIST)
            std::fprintf(stderr, "%s: %s: already exists; it was left untouched\n", PROGRAM, path);
        else
            std::fprintf(stderr, "%s: %s: cannot create: %s\n", PROGRAM, path, std::strerror(errno));
        return EXIT_FAILED;
    }
    bool written = write_all(fd.get(), image) && ::fsync(fd.get()) == 0;
    int saved = errno;
    if (!fd.close() && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        ::unlink(path);
        std::fprintf(stderr, "%s: %s: write failed: %s; the partial image was removed\n", PROGRAM, path,
                     std::strerror(saved));
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

constexpr const char* USAGE[] = {"[--2d | --2hd] IMAGE"};

void print_details()
{
    std::printf("\n"
                "Creates IMAGE, a new D88 disk image holding a blank N88-BASIC disk, ready for\n"
                "morvane to copy tape programs onto. IMAGE must not exist yet.\n"
                "\n"
                "  --2d           a 2D disk (media type 0x00): 40 cylinders, 2 heads, 16\n"
                "                 sectors of 256 bytes; 158 free clusters of 2048 bytes (the\n"
                "                 default)\n"
                "  --2hd          a 2HD disk (media type 0x20): 77 cylinders, 2 heads, 26\n"
                "                 sectors of 256 bytes (128 on cylinder 0 head 0); 151 free\n"
                "                 clusters of 6656 bytes\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when the image was created, 1 when IMAGE exists or cannot be\n"
                "written (nothing is left behind) or when standard output cannot be written,\n"
                "2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

}  // namespace

int main(int argc, char* argv[])
{
    bool two_d = false;
    bool two_hd = false;
    const tools::Option options[] = {tools::flag("2d", 0, two_d), tools::flag("2hd", 0, two_hd)};
    std::vector<const char*> operands;
    const int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    if (operands.empty()) return tools::usage_error(COMMAND_LINE, "no image given", "");
    if (operands.size() > 1) return tools::usage_error(COMMAND_LINE, "more than one image given: ", operands[1]);
    const char* path = operands[0];
    if (two_d && two_hd) return tools::usage_error(COMMAND_LINE, "choose one of --2d and --2hd", "");
    const Medium& medium = two_hd ? MEDIUM_2HD : MEDIUM_2D;

    // Past a file size limit a write then fails with EFBIG instead of ending the process, so the
    // partial file is still removed.
    std::signal(SIGXFSZ, SIG_IGN);

    const DiskGeometry geometry = *select_geometry(medium.media_type);
    const Bytes image = blank_disk(medium, geometry);
    if (const int created = create_image(path, image); created != EXIT_OK) return created;
    const int free = free_clusters(medium, geometry);
    std::printf("%s: blank %s BASIC disk, %zu bytes, %d free clusters (%d bytes free)\n", path, medium.label,
                image.size(), free, free * geometry.sectors_per_cluster * static_cast<int>(SECTOR_SIZE));
    return tools::finish_output(COMMAND_LINE, EXIT_OK);
}
