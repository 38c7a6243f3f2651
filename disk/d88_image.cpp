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
// at `offset` when it does not hold them, with `ahead` bytes or as many as it takes; nothing when
// they lie past the end of the file.
const std::uint8_t* window_bytes(std::uint64_t offset, std::size_t length, std::size_t ahead = TRACK_WINDOW_SIZE)
{
    if (offset >= window_at && offset + length <= window_at + window_length) return &window[offset - window_at];
    forget_window();
    if (!within_image(offset, length)) return nullptr;
    std::uint64_t left = image_size - offset;
    std::size_t chunk = std::min<std::size_t>(std::max(length, std::min(ahead, TRACK_WINDOW_SIZE)), TRACK_WINDOW_SIZE);
    if (left < chunk) chunk = static_cast<std::size_t>(left);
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
// bounds the walk, and a record header that runs past the end of the file ends it. The first
// read takes `ahead` bytes, as far as the walk is likely to go. visit(offset, header bytes)
// returns true to stop.
template <typename Visit>
void walk_track(std::uint64_t start, std::size_t ahead, Visit visit)
{
    forget_window();
    std::uint64_t p = start;
    const std::uint8_t* record = window_bytes(p, D88_RECORD_HEADER_SIZE, ahead);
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
    // Records lying apart take 16 bytes at least, and no disk has more than 256 sectors on a
    // track: walks that visit more records than that have run over records already seen. Such an
    // image is taken as too damaged to write at all, which also bounds the memory of this map.
    const std::uint64_t visit_limit = std::min<std::uint64_t>(
        2 * (image_size / D88_RECORD_HEADER_SIZE) + 2 * D88_TRACK_COUNT, D88_TRACK_COUNT * 256);
    bool too_many = false;
    for (unsigned t = 0; t < D88_TRACK_COUNT && !too_many; ++t) {
        auto start = track_start(t);
        if (!start) continue;
        walk_track(*start, TRACK_WINDOW_SIZE, [&](std::uint64_t p, const std::uint8_t* record) {
            std::uint64_t data = p + D88_RECORD_HEADER_SIZE;
            spans.push_back({p, data, static_cast<std::uint8_t>(t), false, false});
            std::uint16_t size = read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
            if (size > 0)
                spans.push_back({data, data + size, static_cast<std::uint8_t>(t), true,
                                 reachable_from(t, record[D88_RECORD_HEAD_AT])});
            too_many = spans.size() > 2 * visit_limit + 1;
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

// Finds the data areas of sectors first .. first + count - 1 of one track in one walk of its
// records: data[i] is the offset of the data of sector first + i, or 0 when the track holds no
// such 256-byte sector. The first record in file order whose head and sector bytes match is the
// sector, and its cylinder byte plays no part. On a track laid out in sector order the walk reads
// the records up to the last one asked for, with its data when `with_data`.
void find_sectors(std::uint8_t cylinder, std::uint8_t head, std::uint8_t first, int count, bool with_data,
                  std::uint64_t* data)
{
    std::fill(data, data + count, 0);
    if (image < 0 || count < 1) return;
    auto start = track_start(track_index(cylinder, head));
    if (!start) return;
    const std::size_t record_size = D88_RECORD_HEADER_SIZE + SECTOR_SIZE;
    const unsigned last = first + static_cast<unsigned>(count) - 1;
    const std::size_t ahead = (last > 0 ? last - 1 : 0) * record_size + (with_data ? record_size : D88_RECORD_HEADER_SIZE);
    std::array<bool, MAX_SECTOR_RUN> matched{};
    int left = count;
    walk_track(*start, ahead, [&](std::uint64_t p, const std::uint8_t* record) {
        const unsigned sector = record[D88_RECORD_SECTOR_AT];
        if (record[D88_RECORD_HEAD_AT] != head || sector < first || sector > last || matched[sector - first])
            return false;
        matched[sector - first] = true;
        const std::uint64_t at = p + D88_RECORD_HEADER_SIZE;
        // Only a whole 256-byte sector inside the file and clear of the D88 header is
        // transferred: anything else would overrun the caller's buffer or the header.
        if (read_le16(&record[D88_RECORD_DATA_SIZE_AT]) == SECTOR_SIZE && at >= D88_HEADER_SIZE &&
            within_image(at, SECTOR_SIZE))
            data[sector - first] = at;
        return --left == 0;
    });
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
    bool ok = false;
    read_sectors(cylinder, head, sector, 1, dest, &ok);
    return ok;
}

bool write_sector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector, const std::uint8_t* src)
{
    return write_sectors(cylinder, head, sector, 1, &src) == 1;
}

void read_sectors(std::uint8_t cylinder, std::uint8_t head, std::uint8_t first, int count, std::uint8_t* dest,
                  bool* ok)
{
    count = std::clamp(count, 0, std::min(MAX_SECTOR_RUN, 256 - first));
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(cylinder, head, first, count, true, data.data());
    for (int i = 0; i < count; ++i) {
        // The walk has usually read the sector's data along with its header; a short read leaves
        // the sector's place in dest as it was.
        const std::uint8_t* bytes = data[i] ? window_bytes(data[i], SECTOR_SIZE) : nullptr;
        ok[i] = bytes != nullptr;
        if (bytes) std::memcpy(dest + i * SECTOR_SIZE, bytes, SECTOR_SIZE);
    }
}

int write_sectors(std::uint8_t cylinder, std::uint8_t head, std::uint8_t first, int count,
                  const std::uint8_t* const* src)
{
    if (image_read_only) return 0;
    count = std::clamp(count, 0, std::min(MAX_SECTOR_RUN, 256 - first));
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(cylinder, head, first, count, false, data.data());
    // No write changes a record header, so the places found before the first write still hold.
    forget_window();
    for (int i = 0; i < count; ++i) {
        if (!data[i] || !std::binary_search(writable.begin(), writable.end(), data[i])) return i;
        if (!image_write(image, src[i], SECTOR_SIZE, data[i])) return i;
    }
    return count;
}
