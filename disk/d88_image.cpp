// One disk of a D88 file and access to its 256-byte sectors.

#include "disk/d88_image.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the disk after the one whose header begins at `start` begins: behind the size its header
// gives, when that size holds a header at least and the next header fits whole in the file.
std::optional<std::uint64_t> next_disk_start(const ByteStore& store, std::uint64_t file_size, std::uint64_t start)
{
    std::array<std::uint8_t, 4> field{};
    if (start + D88_DISK_SIZE_AT + field.size() > file_size ||
        store.read_at(start + D88_DISK_SIZE_AT, field) != field.size())
        return std::nullopt;
    const std::uint32_t size = read_le32(field.data());
    if (size < D88_HEADER_SIZE) return std::nullopt;
    const std::uint64_t next = start + size;
    if (next + D88_HEADER_SIZE > file_size) return std::nullopt;
    return next;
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

// The key of a sector in the map of located sectors.
std::uint32_t sector_key(unsigned track, std::uint8_t head, unsigned sector)
{
    return static_cast<std::uint32_t>(track) << 16 | static_cast<std::uint32_t>(head) << 8 | sector;
}

}  // namespace

DiskImage::DiskImage(std::unique_ptr<ByteStore> store, Access access)
    : store_(std::move(store)), access_(access), file_size_(store_->size()), disk_end_(file_size_)
{
}

std::optional<DiskImage> DiskImage::open(const char* path, Access access, int disk)
{
    return open_reporting(path, access, disk).image;
}

OpenedImage DiskImage::open_reporting(const char* path, Access access, int disk)
{
    StoreOpener files;
    return open_reporting(files, path, access, disk);
}

OpenedImage DiskImage::open_reporting(StoreOpener& files, const char* path, Access access, int disk)
{
    OpenedStore opened = files.open_image(path, access);
    if (!opened.store) {
        OpenedImage result;
        result.error = opened.error == StoreError::IsDirectory ? OpenError::IsDirectory : OpenError::CannotOpen;
        result.system_error = opened.system_error;
        return result;
    }
    return over(std::move(opened.store), access, disk);
}

OpenedImage DiskImage::over(std::unique_ptr<ByteStore> store, Access access, int disk)
{
    OpenedImage result;
    result.error = OpenError::NoSuchDisk;
    DiskImage image(std::move(store), access);
    for (int k = 1; k < disk; ++k) {
        auto next = next_disk_start(*image.store_, image.file_size_, image.disk_start_);
        if (!next) return result;
        image.disk_start_ = *next;
    }
    if (disk < 1) return result;
    // A disk ends where the next one begins, or with the file.
    if (auto next = next_disk_start(*image.store_, image.file_size_, image.disk_start_)) image.disk_end_ = *next;
    image.regular_file_ = image.store_->regular_file();
    // A file shorter than the header still opens as disk 1; what it lacks reads as zero.
    const std::uint64_t left = image.file_size_ - image.disk_start_;
    const std::size_t have = left < D88_HEADER_SIZE ? static_cast<std::size_t>(left) : D88_HEADER_SIZE;
    if (have > 0 && image.store_->read_at(image.disk_start_, std::span(image.header_).first(have)) != have)
        image.header_.fill(0);
    image.map_writable_sectors();
    result.image.emplace(std::move(image));
    return result;
}

bool DiskImage::within_disk(std::uint64_t offset, std::uint64_t length) const
{
    return offset >= disk_start_ && offset + length <= disk_end_;
}

// The `length` bytes of the file at `offset`, from the window, which is refilled from the file
// at `offset` when it does not hold them, with `ahead` bytes or as many as it takes; nothing when
// they lie outside the disk.
const std::uint8_t* DiskImage::window_bytes(std::uint64_t offset, std::size_t length, std::size_t ahead) const
{
    if (offset >= window_at_ && offset + length <= window_at_ + window_length_) return &(*window_)[offset - window_at_];
    forget_window();
    if (!within_disk(offset, length)) return nullptr;
    const std::uint64_t left = disk_end_ - offset;
    std::size_t chunk = std::min<std::size_t>(std::max(length, std::min(ahead, WINDOW_SIZE)), WINDOW_SIZE);
    if (left < chunk) chunk = static_cast<std::size_t>(left);
    if (store_->read_at(offset, std::span(*window_).first(chunk)) != chunk) return nullptr;
    window_at_ = offset;
    window_length_ = chunk;
    return window_->data();
}

// Offset in the file of the first record of track index `track`; nothing when the table has no
// such entry or the image does not hold the track.
std::optional<std::uint64_t> DiskImage::track_start(unsigned track) const
{
    if (track >= D88_TRACK_COUNT) return std::nullopt;
    const std::uint64_t p = read_le32(&header_[D88_TRACK_TABLE_AT + 4 * track]);
    if (p == 0) return std::nullopt;
    return disk_start_ + p;
}

// Walks the records of a track from its first one: the first record's sectors-in-track field
// bounds the walk, and a record header that runs past the end of the disk ends it. A read of the
// window takes `ahead` bytes when the walk starts, as far as it is likely to go, and `refill`
// bytes on the way. visit(offset, header bytes) returns true to stop. Returns the offset of a
// record header the walk was to visit and could not read (it runs past the end of the disk), if
// any.
template <typename Visit>
std::optional<std::uint64_t> DiskImage::walk_track(std::uint64_t start, std::size_t ahead, std::size_t refill,
                                                   Visit visit) const
{
    std::uint64_t p = start;
    const std::uint8_t* record = window_bytes(p, D88_RECORD_HEADER_SIZE, ahead);
    if (!record) return p;
    const unsigned records = read_le16(&record[D88_RECORD_SECTORS_AT]);
    for (unsigned i = 0; i < records; ++i) {
        if (i > 0 && !(record = window_bytes(p, D88_RECORD_HEADER_SIZE, refill))) return p;
        if (visit(p, record)) return std::nullopt;
        p += D88_RECORD_HEADER_SIZE + read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
    }
    return std::nullopt;
}

unsigned DiskImage::track_index(std::uint8_t cylinder, std::uint8_t head) const
{
    return media_type() == D88_MEDIA_1DD ? cylinder : cylinder * 2u + (head & 1u);
}

// Whether a search on track index `track` can match a record whose head byte is `head`.
bool DiskImage::reachable_from(unsigned track, std::uint8_t head) const
{
    return media_type() == D88_MEDIA_1DD || (head & 1u) == (track & 1u);
}

void DiskImage::map_writable_sectors()
{
    writable_.clear();
    hindered_.clear();
    located_.clear();
    located_all_ = false;
    // The whole disk is read once, in whole windows: nothing writes it during this walk, so the
    // window that one track's walk leaves serves the next.
    forget_window();
    std::vector<Span> spans{{disk_start_, disk_start_ + D88_HEADER_SIZE, 0, false, false}};
    // Records lying apart take 16 bytes at least, and no disk has more than 256 sectors on a
    // track: walks that visit more records than that have run over records already seen. Such an
    // image is taken as too damaged to write at all, which also bounds the memory of this map.
    const std::uint64_t visit_limit = std::min<std::uint64_t>(
        2 * ((disk_end_ - disk_start_) / D88_RECORD_HEADER_SIZE) + 2 * D88_TRACK_COUNT, D88_TRACK_COUNT * 256);
    bool too_many = false;
    std::vector<Located> track_sectors;
    for (unsigned t = 0; t < D88_TRACK_COUNT && !too_many; ++t) {
        auto start = track_start(t);
        if (!start) continue;
        track_sectors.clear();
        const std::optional<std::uint64_t> cut = walk_track(*start, WINDOW_SIZE, WINDOW_SIZE, [&](std::uint64_t p, const std::uint8_t* record) {
            const std::uint64_t data = p + D88_RECORD_HEADER_SIZE;
            spans.push_back({p, data, static_cast<std::uint8_t>(t), false, false});
            const std::uint16_t size = read_le16(&record[D88_RECORD_DATA_SIZE_AT]);
            // Only a whole 256-byte sector inside the disk and clear of its D88 header is
            // transferred: anything else would overrun the caller's buffer or the header.
            const bool whole = size == SECTOR_SIZE && data >= disk_start_ + D88_HEADER_SIZE && within_disk(data, SECTOR_SIZE);
            track_sectors.push_back({sector_key(t, record[D88_RECORD_HEAD_AT], record[D88_RECORD_SECTOR_AT]), whole ? data : 0, p});
            if (size > 0)
                spans.push_back({data, data + size, static_cast<std::uint8_t>(t), true,
                                 reachable_from(t, record[D88_RECORD_HEAD_AT])});
            too_many = spans.size() > 2 * visit_limit + 1;
            return too_many;
        });
        // A record header that runs past the end of the disk is not walked over, but its bytes
        // inside the disk are named as a record header all the same (by the track table or the
        // record before it): no data area that shares them is written.
        if (cut) spans.push_back({*cut, *cut + D88_RECORD_HEADER_SIZE, static_cast<std::uint8_t>(t), false, false});
        // The first record of the walk that bears a head and sector number is that sector; the
        // walk only goes forward in the file, so among records of one key the first has the
        // lowest header offset.
        std::sort(track_sectors.begin(), track_sectors.end(),
                  [](const Located& a, const Located& b) { return a.key != b.key ? a.key < b.key : a.record < b.record; });
        const auto last = std::unique(track_sectors.begin(), track_sectors.end(),
                                      [](const Located& a, const Located& b) { return a.key == b.key; });
        located_.insert(located_.end(), track_sectors.begin(), last);
    }
    forget_window();
    if (too_many) {
        located_.clear();
        return;
    }
    located_all_ = true;

    auto before = [](const Span& a, const Span& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if (a.end != b.end) return a.end < b.end;
        if (a.data != b.data) return a.data < b.data;
        // The same record from two tracks: the lower track first, whichever sort runs.
        return a.track < b.track;
    };
    // A sound image lays its tracks out in table order, so the spans are already in order.
    if (!std::is_sorted(spans.begin(), spans.end(), before)) std::sort(spans.begin(), spans.end(), before);
    // The same record walked over from two tracks gives the same spans: they count once, but
    // a data area that two tracks can find is not written.
    std::vector<Span> distinct;
    std::vector<std::optional<unsigned>> shared;  // the second track that reaches a data area
    for (const Span& s : spans) {
        if (!distinct.empty() && distinct.back().begin == s.begin && distinct.back().end == s.end &&
            distinct.back().data == s.data) {
            Span& kept = distinct.back();
            if (s.reachable && kept.reachable && s.track != kept.track) shared.back() = s.track;
            if (s.reachable && !kept.reachable) kept = s;
            continue;
        }
        distinct.push_back(s);
        shared.push_back(std::nullopt);
    }
    // What a span shares bytes with, for the reason a sector is not written.
    auto hindrance_by = [&](std::size_t other) {
        const Span& o = distinct[other];
        SectorHindrance h;
        h.d88_header = other == 0 && o.begin == disk_start_ && !o.data;
        h.record_header = !o.data;
        h.track = o.track;
        return h;
    };
    std::uint64_t reach = 0;      // the furthest end of the spans before this one
    std::size_t reach_by = 0;     // the span that reaches that far
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const Span& s = distinct[i];
        const bool before = s.begin < reach;
        const bool after = i + 1 < distinct.size() && distinct[i + 1].begin < s.end;
        if (s.data && s.end - s.begin == SECTOR_SIZE) {
            if (!before && !after && !shared[i])
                writable_.push_back(s.begin);
            else if (before || after)
                hindered_.emplace_back(s.begin, hindrance_by(before ? reach_by : i + 1));
            else
                hindered_.emplace_back(s.begin, SectorHindrance{SectorHindrance::Kind::TwoTracks, false, false, s.track, *shared[i]});
        }
        if (s.end > reach) {
            reach = s.end;
            reach_by = i;
        }
    }
}

// Finds the data areas of sectors first.sector .. first.sector + count - 1 of one track in one
// walk of its records: data[i] is the offset of the data of sector first.sector + i, or 0 when the
// track holds no such 256-byte sector. The first record in file order whose head and sector bytes
// match is the sector, and its cylinder byte plays no part. On a track laid out in sector order
// the walk reads the records up to the last one asked for, with its data when `with_data`.
void DiskImage::find_sectors(CylHeadSector first, int count, bool with_data, std::uint64_t* data) const
{
    std::fill(data, data + count, 0);
    if (count < 1) return;
    const unsigned track = track_index(first.cylinder, first.head);
    if (located_all_) {
        for (int i = 0; i < count; ++i) {
            const unsigned sector = first.sector + static_cast<unsigned>(i);
            if (sector > 0xFF) break;
            const std::uint32_t key = sector_key(track, first.head, sector);
            auto found = std::lower_bound(located_.begin(), located_.end(), key,
                                          [](const Located& l, std::uint32_t k) { return l.key < k; });
            if (found != located_.end() && found->key == key) data[i] = found->data;
        }
        return;
    }
    auto start = track_start(track);
    if (!start) return;
    const std::size_t record_size = D88_RECORD_HEADER_SIZE + SECTOR_SIZE;
    const unsigned last = first.sector + static_cast<unsigned>(count) - 1;
    const std::size_t ahead = (last > 0 ? last - 1 : 0) * record_size + (with_data ? record_size : D88_RECORD_HEADER_SIZE);
    std::array<bool, MAX_SECTOR_RUN> matched{};
    int left = count;
    forget_window();
    walk_track(*start, ahead, TRACK_WINDOW_SIZE, [&](std::uint64_t p, const std::uint8_t* record) {
        const unsigned sector = record[D88_RECORD_SECTOR_AT];
        if (record[D88_RECORD_HEAD_AT] != first.head || sector < first.sector || sector > last ||
            matched[sector - first.sector])
            return false;
        matched[sector - first.sector] = true;
        const std::uint64_t at = p + D88_RECORD_HEADER_SIZE;
        // Only a whole 256-byte sector inside the disk and clear of its D88 header is
        // transferred: anything else would overrun the caller's buffer or the header.
        if (read_le16(&record[D88_RECORD_DATA_SIZE_AT]) == SECTOR_SIZE && at >= disk_start_ + D88_HEADER_SIZE &&
            within_disk(at, SECTOR_SIZE))
            data[sector - first.sector] = at;
        return --left == 0;
    });
}

bool DiskImage::read_sector(CylHeadSector at, std::span<std::uint8_t, SECTOR_SIZE> dest) const
{
    bool ok = false;
    read_sectors(at, dest, std::span<bool>(&ok, 1));
    return ok;
}

bool DiskImage::write_sector(CylHeadSector at, std::span<const std::uint8_t, SECTOR_SIZE> src)
{
    const std::uint8_t* from = src.data();
    return write_sectors(at, std::span<const std::uint8_t* const>(&from, 1)) == 1;
}

void DiskImage::read_sectors(CylHeadSector first, std::span<std::uint8_t> dest, std::span<bool> ok) const
{
    const int count = std::clamp(static_cast<int>(std::min<std::size_t>(ok.size(), dest.size() / SECTOR_SIZE)), 0,
                                 std::min(MAX_SECTOR_RUN, 256 - first.sector));
    std::fill(ok.begin(), ok.end(), false);
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(first, count, true, data.data());
    // The sectors of a track lie one behind the other: one read of the window from the first to
    // the end of the last usually brings them all. A walk of the track has read them already.
    if (located_all_) forget_window();
    std::uint64_t end = 0;
    for (int i = 0; i < count; ++i)
        if (data[static_cast<std::size_t>(i)]) end = std::max(end, data[static_cast<std::size_t>(i)] + SECTOR_SIZE);
    for (int i = 0; i < count; ++i) {
        // A short read leaves the sector's place in dest as it was.
        const std::uint64_t at = data[static_cast<std::size_t>(i)];
        const std::uint8_t* bytes =
            at ? window_bytes(at, SECTOR_SIZE, located_all_ && end > at ? static_cast<std::size_t>(std::min<std::uint64_t>(end - at, TRACK_WINDOW_SIZE)) : TRACK_WINDOW_SIZE) : nullptr;
        ok[static_cast<std::size_t>(i)] = bytes != nullptr;
        if (bytes) std::memcpy(dest.data() + static_cast<std::size_t>(i) * SECTOR_SIZE, bytes, SECTOR_SIZE);
    }
}

bool DiskImage::sector_writable(CylHeadSector at) const
{
    std::uint64_t data = 0;
    find_sectors(at, 1, false, &data);
    return data != 0 && std::binary_search(writable_.begin(), writable_.end(), data);
}

void DiskImage::sectors_present(CylHeadSector first, std::span<bool> present) const
{
    const int count = std::clamp(static_cast<int>(present.size()), 0, std::min(MAX_SECTOR_RUN, 256 - first.sector));
    std::fill(present.begin(), present.end(), false);
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(first, count, false, data.data());
    for (int i = 0; i < count; ++i) present[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(i)] != 0;
}

bool DiskImage::sectors_writable(CylHeadSector first, int count) const
{
    if (count < 0 || count > MAX_SECTOR_RUN || first.sector + count > 256) return false;
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(first, count, false, data.data());
    return std::all_of(data.begin(), data.begin() + count,
                       [&](std::uint64_t at) { return at != 0 && std::binary_search(writable_.begin(), writable_.end(), at); });
}

std::optional<SectorHindrance> DiskImage::write_hindrance(CylHeadSector at) const
{
    std::uint64_t data = 0;
    find_sectors(at, 1, false, &data);
    auto found = std::lower_bound(hindered_.begin(), hindered_.end(), data,
                                  [](const auto& entry, std::uint64_t offset) { return entry.first < offset; });
    if (data == 0 || found == hindered_.end() || found->first != data) return std::nullopt;
    return found->second;
}

bool DiskImage::sync()
{
    if (access_ == Access::ReadOnly) return false;
    return store_->sync();
}

int DiskImage::write_sectors(CylHeadSector first, std::span<const std::uint8_t* const> src)
{
    if (access_ == Access::ReadOnly) return 0;
    const int count = std::clamp(static_cast<int>(std::min<std::size_t>(src.size(), MAX_SECTOR_RUN)), 0,
                                 std::min(MAX_SECTOR_RUN, 256 - first.sector));
    std::array<std::uint64_t, MAX_SECTOR_RUN> data;
    find_sectors(first, count, false, data.data());
    // No write changes a record header, so the places found before the first write still hold.
    forget_window();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t at = data[static_cast<std::size_t>(i)];
        if (!at || !std::binary_search(writable_.begin(), writable_.end(), at)) return i;
        if (!store_->write_at(at, std::span(src[static_cast<std::size_t>(i)], SECTOR_SIZE))) return i;
    }
    return count;
}

int count_disks(const DiskImage& image)
{
    int disks = 1;
    for (std::uint64_t start = 0;; ++disks) {
        auto next = next_disk_start(image.store(), image.file_size(), start);
        if (!next) return disks;
        start = *next;
    }
}

std::vector<DiskExtent> disk_extents(const ByteStore& store)
{
    std::vector<DiskExtent> disks;
    std::uint64_t start = 0;
    for (;;) {
        const std::optional<std::uint64_t> next = next_disk_start(store, store.size(), start);
        disks.push_back({start, next.value_or(store.size())});
        if (!next) return disks;
        start = *next;
    }
}
