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

// A window onto the image through which a track's records are walked: a chunk of the file is read
// in one transfer, so that a walk over a track of 256-byte sectors costs one read instead of one
// per record. Each search fills it afresh, so it always shows the file as it is now.
constexpr std::size_t TRACK_WINDOW_SIZE = 8192;  // a 2HD track of 26 records is 7,072 bytes
std::array<std::uint8_t, TRACK_WINDOW_SIZE> window{};
std::uint64_t window_at = 0;
std::size_t window_length = 0;

void forget_window() { window_length = 0; }

// The `length` bytes of the file at `offset`, from the window, which is refilled from the file
// at `offset` when it does not hold them; nothing when they lie past the end of the file.
const std::uint8_t* window_bytes(std::uint64_t offset, std::size_t length)
{
    if (offset >= window_at && offset + length <= window_at + window_length) return &window[offset - window_at];
    forget_window();
    if (!within_image(offset, length)) return nullptr;
    std::uint64_t left = image_size - offset;
    std::size_t chunk = left < TRACK_WINDOW_SIZE ? static_cast<std::size_t>(left) : TRACK_WINDOW_SIZE;
    if (chunk < length || !image_read(image, window.data(), chunk, offset)) return nullptr;
    window_at = offset;
    window_length = chunk;
    return window.data();
}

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

    forget_window();
    const std::uint8_t* record = window_bytes(p, D88_RECORD_HEADER_SIZE);
    if (!record) return std::nullopt;
    unsigned records = read_le16(&record[D88_RECORD_SECTORS_AT]);
    for (unsigned i = 0; i < records; ++i) {
        if (i > 0 && !(record = window_bytes(p, D88_RECORD_HEADER_SIZE))) return std::nullopt;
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
    forget_window();
    return closed;
}

std::uint8_t media_type() { return header[D88_MEDIA_TYPE_AT]; }

std::uint64_t disk_image_size() { return image_size; }

bool read_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, std::uint8_t* dest)
{
    auto data = find_sector_data(cylinder, head, sector);
    if (!data) return false;
    // The walk has usually read the sector's data along with its header; a short read leaves
    // dest as it was.
    const std::uint8_t* bytes = window_bytes(*data, SECTOR_SIZE);
    if (!bytes) return false;
    std::memcpy(dest, bytes, SECTOR_SIZE);
    return true;
}

bool write_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, const std::uint8_t* src)
{
    if (image_read_only) return false;
    auto data = find_sector_data(cylinder, head, sector);
    if (!data) return false;
    forget_window();
    return image_write(image, src, SECTOR_SIZE, *data);
}
