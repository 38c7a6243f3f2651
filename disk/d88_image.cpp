// The one open D88 image and access to its 256-byte sectors.

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk/d88_format.h"
#include "disk/disk.h"
#include "disk/disk_state.h"
#include "disk/image_io.h"

namespace {

int image = -1;  // the open D88 file, or none
bool image_read_only = false;
std::uint64_t image_size = 0;  // fixed for the run: the image is never extended
std::array<std::uint8_t, D88_HEADER_SIZE> header{};

bool open_image(const char* path, bool read_only)
{
    if (image >= 0) close_disk_image();
    int fd = ::open(path, (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return false;
    // Held until the image is closed, so that two runs on one image take turns.
    while (::flock(fd, read_only ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    image = fd;
    image_read_only = read_only;
    image_size = static_cast<std::uint64_t>(st.st_size);
    header.fill(0);
    reset_layout();
    // A file shorter than the header still opens; what it lacks reads as zero.
    std::size_t have = image_size < D88_HEADER_SIZE ? static_cast<std::size_t>(image_size) : D88_HEADER_SIZE;
    if (have > 0 && !image_read(image, header.data(), have, 0)) header.fill(0);
    return true;
}

bool within_image(std::uint64_t offset, std::uint64_t length) { return offset + length <= image_size; }

// Finds the data area of a 256-byte sector by walking the records of its track. The first
// record's sectors-in-track field bounds the walk; the first record in file order whose head and
// sector bytes match is the sector, and its cylinder byte plays no part.
std::optional<std::uint64_t> find_sector_data(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector)
{
    if (image < 0) return std::nullopt;
    unsigned track = media_type() == D88_MEDIA_1DD ? cylinder : cylinder * 2u + (head & 1u);
    if (track >= D88_TRACK_COUNT) return std::nullopt;
    std::uint64_t p = read_le32(&header[D88_TRACK_TABLE_AT + 4 * track]);
    if (p == 0) return std::nullopt;  // the image does not hold this track

    std::array<std::uint8_t, D88_RECORD_HEADER_SIZE> record{};
    if (!within_image(p, record.size()) || !image_read(image, record.data(), record.size(), p)) return std::nullopt;
    unsigned records = read_le16(&record[D88_RECORD_SECTORS_AT]);
    for (unsigned i = 0; i < records; ++i) {
        if (i > 0 && (!within_image(p, record.size()) || !image_read(image, record.data(), record.size(), p)))
            return std::nullopt;
        std::uint16_t data_size = read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
        if (record[D88_RECORD_HEAD_AT] == head && record[D88_RECORD_SECTOR_AT] == sector) {
            std::uint64_t data = p + D88_RECORD_HEADER_SIZE;
            // Only a whole 256-byte sector inside the file and clear of the D88 header is
            // transferred: anything else would overrun the caller's buffer or the header.
            if (data_size != SECTOR_SIZE || data < D88_HEADER_SIZE || !within_image(data, SECTOR_SIZE))
                return std::nullopt;
            return data;
        }
        p += D88_RECORD_HEADER_SIZE + data_size;
    }
    return std::nullopt;
}

}  // namespace

bool open_disk_image(const char* path) { return open_image(path, false); }

bool open_disk_image_read_only(const char* path) { return open_image(path, true); }

bool close_disk_image()
{
    if (image < 0) return false;
    // Every write went straight to the file, so closing has nothing left to bring in.
    bool closed = ::close(image) == 0;
    image = -1;
    image_size = 0;
    return closed;
}

std::uint8_t media_type() { return header[D88_MEDIA_TYPE_AT]; }

std::uint64_t disk_image_size() { return image_size; }

bool read_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, std::uint8_t* dest)
{
    auto data = find_sector_data(cylinder, head, sector);
    if (!data) return false;
    // Read into a buffer of our own so that a short read leaves dest as it was.
    std::array<std::uint8_t, SECTOR_SIZE> bytes;
    if (!image_read(image, bytes.data(), bytes.size(), *data)) return false;
    std::memcpy(dest, bytes.data(), bytes.size());
    return true;
}

bool write_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, const std::uint8_t* src)
{
    if (image_read_only) return false;
    auto data = find_sector_data(cylinder, head, sector);
    if (!data) return false;
    return image_write(image, src, SECTOR_SIZE, *data);
}
