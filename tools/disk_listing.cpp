/*
 * Builds the listing of a D88 file, opened from a path or held in a store, as data for the
 * renderers. Both list_image overloads open disk 1 first, even when another is asked for, and hand
 * it to list_disks, which rules out files that are no D88 image, counts the disks and lists the
 * wanted ones through list_disk. The images read the caller's store through a LentStore, so the
 * store must outlive them. An error of the whole file goes into the ImageListing; one of a single
 * disk goes into its DiskListing, and the other disks are still listed.
 */
#include "tools/disk_listing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <utility>

#include "common/file_store.h"
#include "common/text/format.h"
#include "tape/t88_format.h"

namespace {

// The caller's store, lent to one disk image after another: every disk of the file is read
// through it while the caller holds it (and, for a file, its lock). Never written.
class LentStore final : public ByteStore {
public:
    explicit LentStore(const ByteStore& store) : store_(store) {}
    std::uint64_t size() const override { return store_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const override
    {
        return store_.read_at(offset, dest);
    }
    bool write_at(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*src*/) override { return false; }
    bool sync() override { return false; }
    bool regular_file() const override { return store_.regular_file(); }
    std::optional<FileIdentity> file_identity() const override { return store_.file_identity(); }

private:
    // Held by reference and not owned: the store has to live longer than the image built over it.
    const ByteStore& store_;
};

OpenedImage open_disk(const ByteStore& store, int number)
{
    return DiskImage::over(std::make_unique<LentStore>(store), Access::ReadOnly, number);
}

DiskHeader read_header(const DiskImage& image)
{
    DiskHeader h;
    const auto& bytes = image.header();
    const auto name = bytes.begin() + D88_NAME_AT;
    // Without a zero byte, find returns the end of the field, and the name takes all D88_NAME_SIZE
    // bytes.
    h.name.assign(name, std::find(name, name + D88_NAME_SIZE, 0));
    h.write_protect = bytes[D88_WRITE_PROTECT_AT];
    h.media_type = image.media_type();
    return h;
}

// N-BASIC keeps its program text from 0x8021, N88-BASIC from 0x0001: the first link, at the start
// of the file's first sector, tells them apart.
std::optional<Dialect> program_dialect(const BasicDisk& disk, const FileInfo& f)
{
    // An encrypted program's link is transformed with the rest.
    if (!(f.attribute & ATTR_TOKENISED) || (f.attribute & ATTR_ENCRYPTED) || f.first_cluster >= disk.geometry().cluster_count)
        return std::nullopt;
    // The test above has left only a first_cluster below cluster_count.
    const ClusterLocation at = disk.cluster_location(f.first_cluster);
    std::array<std::uint8_t, SECTOR_SIZE> sector{};
    if (!disk.image().read_sector({at.cylinder, at.head, at.sector}, sector)) return std::nullopt;
    return dialect_of(sector);
}

DiskListing list_disk(DiskImage image, int number)
{
    DiskListing listing;
    listing.number = number;
    // Taken before the image is moved into the BasicDisk, so the header is shown even for a media
    // type that has no layout.
    listing.header = read_header(image);
    const std::uint8_t media_type = listing.header->media_type;
    std::optional<BasicDisk> disk = BasicDisk::open(std::move(image));
    if (!disk) {
        listing.error = format_text("media type 0x%02X is not one of the BASIC disks this tool knows (0x00 2D, 0x20 2HD)",
                                    media_type);
        return listing;
    }
    listing.media = media_type == MEDIA_2HD ? "2HD" : "2D";
    listing.geometry = disk->geometry();
    listing.check = check_disk(*disk);
    listing.id = read_id_sector(*disk);
    // One dialect is pushed for each file, in the same order: the JSON writer reads both vectors
    // with one index, so they must stay equal in length.
    for (const FileInfo& f : listing.check->files) listing.dialects.push_back(program_dialect(*disk, f));
    // The check stays in the listing beside the error, so refusal() still decides from it while
    // directory_listed() turns false.
    if (!listing.check->fat_readable) {
        const FatPlace place = disk->fat_place();
        std::string error = format_text(
            "no copy of the FAT can be read (cylinder %d head %d, sectors %d to %d): not a readable BASIC disk",
            place.cylinder, place.head, place.sectors[0], place.sectors[2]);
        for (const Problem& p : listing.check->problems)
            if (p.kind == ProblemKind::DiskSize || p.kind == ProblemKind::DiskSizeBelowHeader) error += "; " + p.message;
        listing.error = error;
    }
    return listing;
}

// Lists the disks of the image `first` is disk 1 of, which `store` holds.
void list_disks(ImageListing& listing, const ByteStore& store, DiskImage first, std::optional<int> only)
{
    // Tested before the length, so a tape file shorter than a D88 header is still named as a tape.
    // The span ends at the file's own size: of a 100-byte file only the first 100 header bytes are
    // looked at.
    if (has_t88_signature(
            {first.header().data(), static_cast<std::size_t>(std::min<std::uint64_t>(first.file_size(), D88_HEADER_SIZE))})) {
        listing.error = "is a T88 tape image, not a D88 disk image";
        listing.error_kind = "tape_image";
        return;
    }
    if (first.file_size() < D88_HEADER_SIZE) {
        listing.error = format_text("not a D88 disk image: %llu bytes, shorter than the %zu-byte D88 header",
                                    static_cast<unsigned long long>(first.file_size()), D88_HEADER_SIZE);
        listing.error_kind = kind_word(ProblemKind::HeaderMissing);
        return;
    }
    listing.disk_count = count_disks(first);
    if (only && *only > listing.disk_count) {
        listing.error = format_text("there is no disk %d: the file holds %d disk%s", *only, listing.disk_count,
                                    listing.disk_count == 1 ? "" : "s");
        listing.error_kind = "no_such_disk";
        return;
    }
    // With only = 3 both ends are 3 and a single disk is listed; without it the loop runs from 1
    // to disk_count.
    const int from = only.value_or(1);
    const int to = only.value_or(listing.disk_count);
    for (int k = from; k <= to; ++k) {
        // Disk 1 is open already, and k is 1 at most once, so first is moved from no more than
        // once.
        if (k == 1) {
            listing.disks.push_back(list_disk(std::move(first), k));
            continue;
        }
        OpenedImage disk = open_disk(store, k);
        // A disk that will not open gets an entry with just its number and error, and the loop
        // goes on to the next.
        if (!disk.image) {
            DiskListing failed;
            failed.number = k;
            failed.error = disk.error == OpenError::NoSuchDisk ? std::string("cannot be found in the file")
                                                               : std::string("cannot open: ") + std::strerror(disk.system_error);
            listing.disks.push_back(std::move(failed));
            continue;
        }
        listing.disks.push_back(list_disk(std::move(*disk.image), k));
    }
}

}  // namespace

bool DiskListing::directory_listed() const
{
    // A true result implies that check holds a value; write_disk relies on this when it reads
    // d.check.
    return !error && check &&
           std::none_of(check->problems.begin(), check->problems.end(),
                        [](const Problem& p) { return p.kind == ProblemKind::DirectoryClusterNotReserved; });
}

std::vector<Problem> DiskListing::shown_problems() const
{
    if (!check) return {};
    if (directory_listed()) return check->problems;
    std::vector<Problem> shown;
    for (const Problem& p : check->problems)
        if (!p.entry && p.kind != ProblemKind::LostCluster) shown.push_back(p);
    return shown;
}

Refusal DiskListing::refusal() const
{
    if (check) return write_refusal(*check);
    // Without a check only the header is left to judge by: a nonzero protect byte gives
    // WriteProtected, and a zero one or no header at all gives NotBasicDisk.
    return header && header->write_protect ? Refusal::WriteProtected : Refusal::NotBasicDisk;
}

Refusal DiskListing::content_refusal() const
{
    if (!check) return Refusal::NotBasicDisk;
    // A copy, so that clearing the flag leaves the listing's own check as it was.
    DiskCheck unprotected = *check;
    unprotected.write_protected = false;
    return write_refusal(unprotected);
}

bool ImageListing::consistent() const
{
    // all_of is true for an empty list, so the file's own error has to be tested as well.
    return !error && std::all_of(disks.begin(), disks.end(), [](const DiskListing& d) { return d.consistent(); });
}

ImageListing list_image(const char* path, std::optional<int> only)
{
    ImageListing listing;
    listing.path = path;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes the tests below.
    if (::stat(path, &st) != 0) {
        listing.error_kind = errno == ENOENT ? "not_found" : "cannot_open";
        listing.error = std::strerror(errno);
        return listing;
    }
    if (S_ISDIR(st.st_mode)) {
        listing.error = "is a directory, not a D88 disk image";
        listing.error_kind = kind_word(ProblemKind::NotRegularFile);
        return listing;
    }
    if (!S_ISREG(st.st_mode)) {
        listing.error = "is not a regular file but a device, a pipe or a socket: no D88 disk image";
        listing.error_kind = kind_word(ProblemKind::NotRegularFile);
        return listing;
    }
    // file keeps the store, and with it the lock, until this function returns. The images that
    // refer to the store are destroyed before it, so file has to be declared ahead of opened.
    OpenedStore file = FileStore::open(path, Access::ReadOnly);
    OpenedImage opened = file.store ? open_disk(*file.store, 1) : OpenedImage{};
    if (!opened.image) {
        listing.error = std::string("cannot open: ") + std::strerror(file.system_error);
        listing.error_kind = "cannot_open";
        return listing;
    }
    list_disks(listing, *file.store, std::move(*opened.image), only);
    return listing;
}

// The path is only a label here and is not looked up: the bytes are in a store already, so the
// file type tests of the other overload have no place.
ImageListing list_image(const ByteStore& image, std::string path, std::optional<int> only)
{
    ImageListing listing;
    listing.path = std::move(path);
    OpenedImage opened = open_disk(image, 1);
    if (!opened.image) {
        listing.error = std::string("cannot open: ") + std::strerror(opened.system_error);
        listing.error_kind = "cannot_open";
        return listing;
    }
    list_disks(listing, image, std::move(*opened.image), only);
    return listing;
}
