#include "tests/support/d88_builder.h"

#include <algorithm>
#include <stdexcept>

namespace fixture {

namespace {

constexpr std::size_t HEADER_SIZE = 0x2B0;

void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint8_t size_code(std::uint16_t size)
{
    std::uint8_t n = 0;
    while ((128u << n) < size && n < 7) ++n;
    return n;
}

}  // namespace

const Layout& layout_of(Media media)
{
    static const Layout two_d{0x00, 40, 16, 8, 160, 18, 1, 12, 13, 0xE5};
    static const Layout two_hd{0x20, 77, 26, 26, 154, 35, 0, 22, 23, 0xE5};
    return media == Media::TwoD ? two_d : two_hd;
}

Place cluster_place(Media media, int cluster)
{
    const Layout& l = layout_of(media);
    int s = cluster * l.sectors_per_cluster;
    return {s / (2 * l.sectors_per_track), (s / l.sectors_per_track) % 2, s % l.sectors_per_track + 1};
}

BlankDisk::BlankDisk(Media media) : media_(media), media_type_(layout_of(media).media_type)
{
    const Layout& l = layout_of(media);
    tracks_.resize(static_cast<std::size_t>(l.cylinders * 2));
    for (int c = 0; c < l.cylinders; ++c)
        for (int h = 0; h < 2; ++h)
            for (int s = 1; s <= l.sectors_per_track; ++s) {
                bool dir_track = c == l.dir_cylinder && h == l.dir_head;
                const std::uint8_t fill = !dir_track ? l.fill : s == l.id_sector ? 0x00 : 0xFF;
                Record r{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(s), 1, 256,
                         Bytes(256, fill)};
                track(c, h).records.push_back(r);
            }
    // FAT: cluster 0 and the directory track's clusters reserved, everything else free.
    fat_entry(0, 0xFE);
    for (int c = 0; c < l.cluster_count; ++c) {
        Place p = cluster_place(media, c);
        if (p.cylinder == l.dir_cylinder && p.head == l.dir_head) fat_entry(c, 0xFE);
    }
}

BlankDisk::Track& BlankDisk::track(int cylinder, int head)
{
    return tracks_.at(static_cast<std::size_t>(cylinder * 2 + head));
}

BlankDisk::Record* BlankDisk::find(int cylinder, int head, int sector)
{
    for (Record& r : track(cylinder, head).records)
        if (r.head == head && r.sector == sector) return &r;
    throw std::logic_error("fixture: no such sector");
}

BlankDisk& BlankDisk::drop_sector(int cylinder, int head, int sector)
{
    auto& recs = track(cylinder, head).records;
    recs.erase(std::remove_if(recs.begin(), recs.end(), [&](const Record& r) { return r.sector == sector; }), recs.end());
    return *this;
}

BlankDisk& BlankDisk::sector_data_size(int cylinder, int head, int sector, std::uint16_t size)
{
    Record* r = find(cylinder, head, sector);
    r->data_size = size;
    r->size_code = size_code(size);
    r->data.resize(size, r->data.empty() ? 0 : r->data[0]);
    return *this;
}

BlankDisk& BlankDisk::track_data_size(int cylinder, int head, std::uint16_t size)
{
    for (Record& r : track(cylinder, head).records) sector_data_size(cylinder, head, r.sector, size);
    return *this;
}

BlankDisk& BlankDisk::record_cylinder_byte(int cylinder, int head, int sector, std::uint8_t value)
{
    find(cylinder, head, sector)->cylinder = value;
    return *this;
}

BlankDisk& BlankDisk::duplicate_sector(int cylinder, int head, int sector, std::uint8_t fill)
{
    Record copy = *find(cylinder, head, sector);
    copy.data.assign(copy.data_size, fill);
    track(cylinder, head).records.push_back(copy);
    return *this;
}

BlankDisk& BlankDisk::sectors_in_track_field(int cylinder, int head, std::uint16_t value)
{
    for (Record& r : track(cylinder, head).records) {
        r.override_sectors_field = true;
        r.sectors_field_override = value;
    }
    return *this;
}

BlankDisk& BlankDisk::fill_sector(int cylinder, int head, int sector, std::uint8_t value)
{
    Record* r = find(cylinder, head, sector);
    std::fill(r->data.begin(), r->data.end(), value);
    return *this;
}

BlankDisk& BlankDisk::sector_bytes(int cylinder, int head, int sector, const Bytes& bytes)
{
    Record* r = find(cylinder, head, sector);
    std::copy_n(bytes.begin(), std::min(bytes.size(), r->data.size()), r->data.begin());
    return *this;
}

BlankDisk& BlankDisk::fill_track(int cylinder, int head, std::uint8_t value)
{
    for (Record& r : track(cylinder, head).records) std::fill(r.data.begin(), r.data.end(), value);
    return *this;
}

BlankDisk& BlankDisk::disk_size_field(std::uint32_t value)
{
    size_field_ = value;
    return *this;
}

BlankDisk& BlankDisk::end_mark(int index) { return directory_slot(index, Bytes(16, 0xFF)); }

BlankDisk boot_disk(Media media)
{
    const Layout& l = layout_of(media);
    // An IPL's first bytes: DI, LD SP,0xC000, JP 0xC010, then code.
    Bytes ipl = {0xF3, 0x31, 0x00, 0xC0, 0xC3, 0x10, 0xC0};
    ipl.resize(256, 0x00);
    BlankDisk disk(media);
    disk.sector_bytes(0, 0, 1, ipl).fill_track(l.dir_cylinder, l.dir_head, 0xFF);
    return disk;
}

BlankDisk foreign_directory_disk(Media media)
{
    const Layout& l = layout_of(media);
    BlankDisk disk(media);
    disk.fill_track(l.dir_cylinder, l.dir_head, 0xE5);
    return disk;
}

BlankDisk& BlankDisk::media_type(std::uint8_t value)
{
    media_type_ = value;
    return *this;
}

BlankDisk& BlankDisk::write_protect(std::uint8_t value)
{
    write_protect_ = value;
    return *this;
}

BlankDisk& BlankDisk::disk_name(const Bytes& name)
{
    name_ = name;
    name_.resize(std::min<std::size_t>(name_.size(), 17));
    return *this;
}

BlankDisk& BlankDisk::zero_track_offset(int cylinder, int head)
{
    track(cylinder, head).zero_offset = true;
    return *this;
}

BlankDisk& BlankDisk::track_offset(int track_index, std::uint32_t offset)
{
    offset_overrides_.emplace_back(track_index, offset);
    return *this;
}

BlankDisk& BlankDisk::truncate_to(std::size_t size)
{
    truncate_ = size;
    return *this;
}

BlankDisk& BlankDisk::fat_entry(int cluster, std::uint8_t value)
{
    for (int copy = 0; copy < 3; ++copy) fat_copy_entry(copy, cluster, value);
    return *this;
}

BlankDisk& BlankDisk::fat_copy_entry(int copy, int cluster, std::uint8_t value)
{
    const Layout& l = layout_of(media_);
    find(l.dir_cylinder, l.dir_head, l.id_sector + 1 + copy)->data.at(static_cast<std::size_t>(cluster)) = value;
    return *this;
}

BlankDisk& BlankDisk::take_clusters(int from, int to)
{
    for (int c = from; c <= to; ++c) fat_entry(c, 0xFE);
    return *this;
}

BlankDisk& BlankDisk::fill_fat(std::uint8_t value)
{
    const Layout& l = layout_of(media_);
    for (int copy = 0; copy < 3; ++copy) fill_sector(l.dir_cylinder, l.dir_head, l.id_sector + 1 + copy, value);
    return *this;
}

BlankDisk& BlankDisk::directory_slot(int index, const Bytes& bytes)
{
    const Layout& l = layout_of(media_);
    Record* r = find(l.dir_cylinder, l.dir_head, 1 + index / 16);
    for (std::size_t i = 0; i < 16; ++i) r->data.at(static_cast<std::size_t>(index % 16) * 16 + i) = i < bytes.size() ? bytes[i] : 0xFF;
    return *this;
}

BlankDisk& BlankDisk::directory_entry(int index, const std::string& key9, std::uint8_t attribute,
                                      std::uint8_t first_cluster, std::uint8_t tail)
{
    Bytes b(16, tail);
    for (std::size_t i = 0; i < 9; ++i) b[i] = i < key9.size() ? static_cast<std::uint8_t>(key9[i]) : ' ';
    b[9] = attribute;
    b[10] = first_cluster;
    return directory_slot(index, b);
}

BlankDisk& BlankDisk::file(int index, const std::string& key9, std::uint8_t attribute, int first_cluster,
                           const Bytes& bytes)
{
    const Layout& l = layout_of(media_);
    const int sectors = static_cast<int>((bytes.size() + 255) / 256);
    for (int s = 0; s < sectors; ++s) {
        const int cluster = first_cluster + s / l.sectors_per_cluster;
        const Place p = cluster_place(media_, cluster);
        const auto from = bytes.begin() + s * 256;
        const auto to = bytes.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(bytes.size()), (s + 1) * 256);
        sector_bytes(p.cylinder, p.head, p.sector + s % l.sectors_per_cluster, Bytes(from, to));
        const bool last = s == sectors - 1;
        if (last)
            fat_entry(cluster, static_cast<std::uint8_t>(0xC0 + s % l.sectors_per_cluster + 1));
        else if (s % l.sectors_per_cluster == l.sectors_per_cluster - 1)
            fat_entry(cluster, static_cast<std::uint8_t>(cluster + 1));
    }
    return directory_entry(index, key9, attribute, static_cast<std::uint8_t>(first_cluster));
}

BlankDisk& BlankDisk::fill_directory(std::uint8_t first_byte)
{
    const Layout& l = layout_of(media_);
    for (int i = 0; i < l.dir_sectors * 16; ++i) {
        Bytes b(16, 0x20);
        b[0] = first_byte;
        b[1] = static_cast<std::uint8_t>('A' + i % 26);
        b[2] = static_cast<std::uint8_t>('A' + i / 26 % 26);
        directory_slot(i, b);
    }
    return *this;
}

BlankDisk& BlankDisk::id_sector(const Bytes& bytes)
{
    const Layout& l = layout_of(media_);
    Bytes sector(256, 0x00);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 256), sector.begin());
    return sector_bytes(l.dir_cylinder, l.dir_head, l.id_sector, sector);
}

BlankDisk& BlankDisk::auto_start(const std::string& command)
{
    Bytes bytes{0x00, 0x01};
    bytes.insert(bytes.end(), command.begin(), command.end());
    return id_sector(bytes);
}

Bytes BlankDisk::build() const
{
    Bytes image(HEADER_SIZE, 0);
    std::copy(name_.begin(), name_.end(), image.begin());
    image[0x1A] = write_protect_;
    image[0x1B] = media_type_;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        const Track& tr = tracks_[t];
        if (tr.records.empty()) continue;
        if (!tr.zero_offset) put32(image, 0x20 + 4 * t, static_cast<std::uint32_t>(image.size()));
        for (const Record& r : tr.records) {
            std::size_t at = image.size();
            image.resize(at + 16 + r.data.size(), 0);
            image[at + 0] = r.cylinder;
            image[at + 1] = r.head;
            image[at + 2] = r.sector;
            image[at + 3] = r.size_code;
            put16(image, at + 4, r.override_sectors_field ? r.sectors_field_override : static_cast<std::uint16_t>(tr.records.size()));
            put16(image, at + 14, r.data_size);
            std::copy(r.data.begin(), r.data.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 16));
        }
    }
    for (auto [t, offset] : offset_overrides_) put32(image, 0x20 + 4 * static_cast<std::size_t>(t), offset);
    put32(image, 0x1C, size_field_ ? *size_field_ : static_cast<std::uint32_t>(image.size()));
    if (truncate_ != 0 && truncate_ < image.size()) image.resize(truncate_);
    return image;
}

Bytes join_disks(const std::vector<Bytes>& disks)
{
    Bytes file;
    for (const Bytes& d : disks) file.insert(file.end(), d.begin(), d.end());
    return file;
}

}  // namespace fixture
