// The one open D88 image and access to its 256-byte sectors.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk/d88_format.h"
#include "disk/disk.h"
#include "disk/disk_state.h"
#include "disk/image_io.h"

namespace {

int image = -1;  // the open D88 file, or none
bool image_read_only = false;
std::uint64_t image_size = 0;  // fixed for the run: the image is never extended
std::array<std::uint8_t, D88_HEADER_SIZE> header{};
// The data offsets, in ascending order, of the sectors a write may change (see map_writable_sectors).
std::vector<std::uint64_t> writable;

bool within_image(std::uint64_t offset, std::uint64_t length) { return offset + length <= image_size; }

// A window onto the image through which a track's records are walked: a chunk of the file is read
// in one transfer, so that a walk over a track of 256-byte sectors costs one read instead of one
// per record. Each walk fills it afresh, so it always shows the file as it is now.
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
    if (!image_read(image, window.data(), chunk, offset)) return nullptr;
    window_at = offset;
    window_length = chunk;
    return window.data();
}

// Offset of the first record of track index `track`; nothing when the table has no such entry or
// the image does not hold the track.
std::optional<std::uint64_t> track_start(unsigned track)
{
    if (track >= D88_TRACK_COUNT) return std::nullopt;
    std::uint64_t p = read_le32(&header[D88_TRACK_TABLE_AT + 4 * track]);
    if (p == 0) return std::nullopt;
    return p;
}

// Walks the records of a track from its first one: the first record's sectors-in-track field
// bounds the walk, and a record header that runs past the end of the file ends it.
// visit(offset, header bytes) returns true to stop.
template <typename Visit>
void walk_track(std::uint64_t start, Visit visit)
{
    forget_window();
    std::uint64_t p = start;
    const std::uint8_t* record = window_bytes(p, D88_RECORD_HEADER_SIZE);
    if (!record) return;
    const unsigned records = read_le16(&record[D88_RECORD_SECTORS_AT]);
    for (unsigned i = 0; i < records; ++i) {
        if (i > 0 && !(record = window_bytes(p, D88_RECORD_HEADER_SIZE))) return;
        if (visit(p, record)) return;
        p += D88_RECORD_HEADER_SIZE + read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
    }
}

unsigned track_index(std::uint8_t cylinder, std::uint8_t head)
{
    return media_type() == D88_MEDIA_1DD ? cylinder : cylinder * 2u + (head & 1u);
}

// Whether a search on track index `track` can match a record whose head byte is `head`.
bool reachable_from(unsigned track, std::uint8_t head)
{
    return media_type() == D88_MEDIA_1DD || (head & 1u) == (track & 1u);
}

// A damaged image can lay its records over one another: a track offset that points into another
// track, a sectors-in-track field that walks on into the next track, a data size that runs over
// the record behind it. A write into a data area that the D88 header, a record header or another
// data area shares would damage that too, and a sector that two tracks reach is two sectors of
// the disk at once; so a write is made only into a 256-byte data area that overlaps nothing else
// that a search can walk over and that one track alone reaches. On a sound image that is every
// sector. Since no write touches a record header, every later walk finds the records this map saw.
struct Span {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint8_t track;
    bool data;
    bool reachable;  // a data area a search on this track can find
};

void map_writable_sectors()
{
    writable.clear();
    std::vector<Span> spans{{0, D88_HEADER_SIZE, 0, false, false}};
    // Records lying apart take 16 bytes at least, so a walk that visits more than this has run
    // over records already seen; past it the image is taken as too damaged to write at all.
    const std::uint64_t visit_limit = 2 * (image_size / D88_RECORD_HEADER_SIZE) + 2 * D88_TRACK_COUNT;
    bool too_many = false;
    for (unsigned t = 0; t < D88_TRACK_COUNT && !too_many; ++t) {
        auto start = track_start(t);
        if (!start) continue;
        walk_track(*start, [&](std::uint64_t p, const std::uint8_t* record) {
            std::uint64_t data = p + D88_RECORD_HEADER_SIZE;
            spans.push_back({p, data, static_cast<std::uint8_t>(t), false, false});
            std::uint16_t size = read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
            if (size > 0)
                spans.push_back({data, data + size, static_cast<std::uint8_t>(t), true,
                                 reachable_from(t, record[D88_RECORD_HEAD_AT])});
            too_many = spans.size() > 2 * visit_limit;
            return too_many;
        });
    }
    if (too_many) return;

    auto before = [](const Span& a, const Span& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if (a.end != b.end) return a.end < b.end;
        return a.data < b.data;
    };
    // A sound image lays its tracks out in table order, so the spans are already in order.
    if (!std::is_sorted(spans.begin(), spans.end(), before)) std::sort(spans.begin(), spans.end(), before);
    // The same record walked over from two tracks gives the same spans: they count once, but
    // a data area that two tracks can find is not written.
    std::vector<Span> distinct;
    std::vector<bool> shared;
    for (const Span& s : spans) {
        if (!distinct.empty() && distinct.back().begin == s.begin && distinct.back().end == s.end &&
            distinct.back().data == s.data) {
            Span& kept = distinct.back();
            if (s.reachable && kept.reachable && s.track != kept.track) shared.back() = true;
            if (s.reachable && !kept.reachable) kept = s;
            continue;
        }
        distinct.push_back(s);
        shared.push_back(false);
    }
    std::uint64_t reach = 0;  // the furthest end of the spans before this one
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const Span& s = distinct[i];
        bool overlaps = s.begin < reach || (i + 1 < distinct.size() && distinct[i + 1].begin < s.end);
        if (s.data && !overlaps && !shared[i] && s.end - s.begin == SECTOR_SIZE) writable.push_back(s.begin);
        reach = std::max(reach, s.end);
    }
}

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
    writable.clear();
    if (!read_only) map_writable_sectors();
    return true;
}

// Finds the data area of a 256-byte sector on its track. The first record in file order whose
// head and sector bytes match is the sector, and its cylinder byte plays no part.
std::optional<std::uint64_t> find_sector_data(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector)
{
    if (image < 0) return std::nullopt;
    auto start = track_start(track_index(cylinder, head));
    if (!start) return std::nullopt;
    std::optional<std::uint64_t> found;
    walk_track(*start, [&](std::uint64_t p, const std::uint8_t* record) {
        if (record[D88_RECORD_HEAD_AT] != head || record[D88_RECORD_SECTOR_AT] != sector) return false;
        std::uint64_t data = p + D88_RECORD_HEADER_SIZE;
        // Only a whole 256-byte sector inside the file and clear of the D88 header is
        // transferred: anything else would overrun the caller's buffer or the header.
        if (read_le16(&record[D88_RECORD_DATA_SIZE_AT]) == SECTOR_SIZE && data >= D88_HEADER_SIZE &&
            within_image(data, SECTOR_SIZE))
            found = data;
        return true;
    });
    return found;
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
    writable.clear();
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
    if (!data || !std::binary_search(writable.begin(), writable.end(), *data)) return false;
    forget_window();
    return image_write(image, src, SECTOR_SIZE, *data);
}
