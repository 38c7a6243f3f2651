// morvane-ls: lists the BASIC directory of each disk of a D88 file, or of the one asked for, and
// reports every problem that the shared disk checks find on it.
//
// The image is opened read-only. For each disk: its kind and layout, its D88 header's name and
// write-protect flag, each file's name, attribute, first cluster, size in sectors and in bytes and
// its clusters, the free space, then the problems by kind. As text for people, or with --json as
// one document for scripts.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "common/text/utf8.h"
#include "basic/tokens.h"
#include "common/version.h"
#include "disk/disk.h"
#include "disk/id_sector.h"
#include "tape/t88_format.h"
#include "tools/command_line.h"
#include "tools/json_writer.h"

namespace {

constexpr const char* PROGRAM = "morvane-ls";
// The shape of the JSON document. The first shape, one disk and no version key, counts as 1.
constexpr long long JSON_VERSION = 2;
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_PROBLEMS = 1;
constexpr const char* NOT_CONSISTENT = "the disk is not consistent: see the problems listed";

// What the D88 header of a disk says, shown whether or not its BASIC disk can be listed.
struct DiskHeader {
    std::vector<std::uint8_t> name;  // up to its first zero byte
    std::uint8_t write_protect = 0;
    std::uint8_t media_type = 0;
};

struct DiskListing {
    int number = 1;
    std::optional<DiskHeader> header;     // none when the disk could not be opened
    const char* media = nullptr;          // "2D" or "2HD"; none for a media type without a BASIC layout
    std::optional<DiskGeometry> geometry;
    std::optional<DiskCheck> check;       // what the checks found, when they could run
    IdSector id;                          // the ID sector: blank, an auto-start command, ...
    std::optional<std::string> error;     // why the disk's directory cannot be listed
    // For each of check->files: the dialect a tokenised program's first link shows; nothing for
    // another kind of file or a first sector that cannot be read.
    std::vector<std::optional<Dialect>> dialects;

    bool consistent() const { return !error && check && check->problems.empty(); }

    // Every BASIC disk's FAT reserves the clusters of the directory track. When the FAT in use does
    // not, the track holds something else (a boot disk's unformatted track, another system's
    // filler), and its entries would be phantom files: none are listed.
    bool directory_listed() const
    {
        return !error && check &&
               std::none_of(check->problems.begin(), check->problems.end(),
                            [](const Problem& p) { return p.kind == ProblemKind::DirectoryClusterNotReserved; });
    }

    // The problems to show. Those of the entries of a directory that is not listed, and the lost
    // clusters that their chains leave, tell of phantom files only: they are left out.
    std::vector<Problem> shown_problems() const
    {
        if (!check) return {};
        if (directory_listed()) return check->problems;
        std::vector<Problem> shown;
        for (const Problem& p : check->problems)
            if (!p.entry && p.kind != ProblemKind::LostCluster) shown.push_back(p);
        return shown;
    }

    // What a tool that writes would say of the disk: the same decision morvane makes.
    Refusal refusal() const
    {
        if (check) return write_refusal(*check);
        return header && header->write_protect ? Refusal::WriteProtected : Refusal::NotBasicDisk;
    }
    // The same from what the disk holds, its write-protect flag aside.
    Refusal content_refusal() const
    {
        if (!check) return Refusal::NotBasicDisk;
        DiskCheck unprotected = *check;
        unprotected.write_protected = false;
        return write_refusal(unprotected);
    }
};

struct ImageListing {
    std::string path;
    int disk_count = 0;                 // 0 when the file is no D88 image
    std::optional<std::string> error;   // why the file cannot be read as a D88 image at all
    // The fixed word for scripts that names it: the check's word when it has one, or
    // not_found, cannot_open, tape_image, no_such_disk.
    std::optional<std::string> error_kind;
    std::vector<DiskListing> disks;     // the disks listed, in file order

    bool consistent() const
    {
        return !error && std::all_of(disks.begin(), disks.end(), [](const DiskListing& d) { return d.consistent(); });
    }
};

DiskHeader read_header(const DiskImage& image)
{
    DiskHeader h;
    const auto& bytes = image.header();
    const auto name = bytes.begin() + D88_NAME_AT;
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
    const ClusterLocation at = disk.cluster_location(f.first_cluster);
    std::array<std::uint8_t, SECTOR_SIZE> sector{};
    if (!disk.image().read_sector({at.cylinder, at.head, at.sector}, sector)) return std::nullopt;
    return dialect_of(sector);
}

DiskListing list_disk(DiskImage image, int number)
{
    DiskListing listing;
    listing.number = number;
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
    for (const FileInfo& f : listing.check->files) listing.dialects.push_back(program_dialect(*disk, f));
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

// Opens the file read-only and lists disk `only`, or every disk when none is asked for. Each disk
// is open, and holds its shared lock, while it is checked.
ImageListing list_image(const char* path, std::optional<int> only)
{
    ImageListing listing;
    listing.path = path;
    struct stat st {};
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
    // Not opened at all: a FIFO without a writer would keep the open waiting.
    if (!S_ISREG(st.st_mode)) {
        listing.error = "is not a regular file but a device, a pipe or a socket: no D88 disk image";
        listing.error_kind = kind_word(ProblemKind::NotRegularFile);
        return listing;
    }
    OpenedImage opened = DiskImage::open_reporting(path, Access::ReadOnly);
    if (!opened.image) {
        listing.error = std::string("cannot open: ") + std::strerror(opened.system_error);
        listing.error_kind = "cannot_open";
        return listing;
    }
    const DiskImage& first = *opened.image;
    if (has_t88_signature(
            {first.header().data(), static_cast<std::size_t>(std::min<std::uint64_t>(first.file_size(), D88_HEADER_SIZE))})) {
        listing.error = "is a T88 tape image, not a D88 disk image";
        listing.error_kind = "tape_image";
        return listing;
    }
    if (first.file_size() < D88_HEADER_SIZE) {
        listing.error = format_text("not a D88 disk image: %llu bytes, shorter than the %zu-byte D88 header",
                                    static_cast<unsigned long long>(first.file_size()), D88_HEADER_SIZE);
        listing.error_kind = kind_word(ProblemKind::HeaderMissing);
        return listing;
    }
    listing.disk_count = count_disks(first);
    if (only && *only > listing.disk_count) {
        listing.error = format_text("there is no disk %d: the file holds %d disk%s", *only, listing.disk_count,
                                    listing.disk_count == 1 ? "" : "s");
        listing.error_kind = "no_such_disk";
        return listing;
    }
    const int from = only.value_or(1);
    const int to = only.value_or(listing.disk_count);
    for (int k = from; k <= to; ++k) {
        if (k == 1) {
            listing.disks.push_back(list_disk(std::move(*opened.image), k));
            continue;
        }
        OpenedImage disk = DiskImage::open_reporting(path, Access::ReadOnly, k);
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
    return listing;
}

// ---- text ---------------------------------------------------------------------------------------

std::string attribute_text(std::uint8_t attribute, std::optional<Dialect> dialect)
{
    // The kind of file, then any further bits as they stand; "tokenised N" for an N-BASIC program.
    std::uint8_t kind = ATTR_TOKENISED;
    std::string out = dialect == Dialect::N ? "tokenised N" : "tokenised";
    if (!(attribute & ATTR_TOKENISED)) {
        kind = attribute & ATTR_MACHINE;
        out = kind ? "machine" : "text";
    }
    std::uint8_t other = static_cast<std::uint8_t>(attribute & ~kind);
    if (other) out += format_text(" +0x%02X", other);
    return out;
}

std::string padded(const std::string& text, std::size_t columns)
{
    std::size_t have = text_columns(text);
    return have >= columns ? text : text + std::string(columns - have, ' ');
}

std::string header_text(const DiskHeader& h)
{
    std::string out = "D88 header: ";
    out += h.name.empty() ? "no name" : "name \"" + name_text(h.name.data(), h.name.size()) + "\"";
    out += h.write_protect ? format_text(", write-protected (byte 0x1A is 0x%02X)", h.write_protect)
                           : std::string(", not write-protected");
    return out;
}

void print_files(const std::vector<FileInfo>& files, const std::vector<std::optional<Dialect>>& dialects)
{
    // Names with escapes take more columns than bytes: the columns are as wide as the widest.
    std::size_t name_columns = DIR_NAME_BYTES;
    std::size_t ext_columns = DIR_EXTENSION_BYTES;
    for (const FileInfo& f : files) {
        name_columns = std::max(name_columns, text_columns(name_part_text(f.key)));
        ext_columns = std::max(ext_columns, text_columns(name_text(f.key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES)));
    }
    std::printf("%s %s ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n", padded("NAME", name_columns).c_str(),
                padded("EXT", ext_columns).c_str());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileInfo& f = files[i];
        const std::string name = padded(name_part_text(f.key), name_columns);
        const std::string ext = padded(name_text(f.key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES), ext_columns);
        std::printf("%s %s %-15s %5d %7d %7ld %s%s\n", name.c_str(), ext.c_str(), attribute_text(f.attribute, dialects[i]).c_str(),
                    f.first_cluster, f.sectors, static_cast<long>(f.sectors) * static_cast<long>(SECTOR_SIZE),
                    cluster_ranges(f.clusters).c_str(), f.after_end ? "  (behind the end mark)" : "");
    }
}

// The auto-start command in the machine's characters, escapes for the bytes it has none for.
std::string command_text(const IdSector& id)
{
    std::string out;
    append_text(id.command, out);
    return out;
}

const char* id_sector_word(IdSectorState state)
{
    switch (state) {
    case IdSectorState::Blank: return "blank";
    case IdSectorState::AutoStart: return "auto_start";
    case IdSectorState::Other: return "other";
    case IdSectorState::Missing: return "missing";
    }
    return "missing";
}

// The words for scripts that name each refusal; nothing for none.
const char* refusal_word(Refusal r)
{
    switch (r) {
    case Refusal::None: return nullptr;
    case Refusal::NotBasicDisk: return "not_basic_disk";
    case Refusal::Damaged: return "damaged";
    case Refusal::WriteProtected: return "write_protected";
    }
    return nullptr;
}

const char* refusal_text(Refusal r)
{
    switch (r) {
    case Refusal::None: return nullptr;
    case Refusal::NotBasicDisk: return "it is no N88-BASIC disk that can be written";
    case Refusal::Damaged: return "its directory or FAT is damaged";
    case Refusal::WriteProtected: return nullptr;
    }
    return nullptr;
}

void print_problems(const std::vector<Problem>& problems)
{
    std::printf("Problems:\n");
    for (const Problem& p : problems) std::printf("  %s\n", p.message.c_str());
}

void print_disk(const DiskListing& d, int disk_count)
{
    if (disk_count > 1) std::printf("Disk %d of %d\n", d.number, disk_count);
    if (d.geometry) {
        const DiskGeometry& g = *d.geometry;
        std::printf("%s disk (media type 0x%02X): %d clusters of %d sectors (%d bytes)\n", d.media, d.header->media_type,
                    g.cluster_count, g.sectors_per_cluster, g.sectors_per_cluster * static_cast<int>(SECTOR_SIZE));
    }
    if (d.header) std::printf("%s\n", header_text(*d.header).c_str());
    if (d.error) {
        std::printf("Not listed: %s\n", d.error->c_str());
        if (!d.shown_problems().empty()) print_problems(d.shown_problems());
        return;
    }
    const DiskCheck& c = *d.check;
    // The header line has told the write protection already.
    if (const char* why = refusal_text(d.content_refusal())) std::printf("Not written by the tools: %s\n", why);
    if (!d.directory_listed()) {
        std::printf("No files listed: the FAT does not reserve the directory track, so it holds no BASIC directory\n");
        print_problems(d.shown_problems());
        return;
    }
    if (d.id.state == IdSectorState::AutoStart) std::printf("Auto-start command: %s\n", command_text(d.id).c_str());
    if (d.id.state == IdSectorState::Other) std::printf("ID sector: not blank, and no auto-start command\n");
    if (!c.files.empty()) print_files(c.files, d.dialects);
    std::printf("%zu file%s, %d free cluster%s, %ld bytes free\n", c.files.size(), c.files.size() == 1 ? "" : "s",
                c.free_clusters, c.free_clusters == 1 ? "" : "s", c.free_bytes);
    if (c.problems.empty())
        std::printf("No problems found.\n");
    else
        print_problems(c.problems);
}

void print_text(const ImageListing& listing)
{
    for (std::size_t i = 0; i < listing.disks.size(); ++i) {
        const DiskListing& d = listing.disks[i];
        // A lone disk that cannot be listed has only its message on standard error, as before.
        if (d.error && listing.disk_count == 1) return;
        if (i > 0) std::printf("\n");
        print_disk(d, listing.disk_count);
    }
}

// ---- JSON ---------------------------------------------------------------------------------------

void write_file(tools::JsonWriter& json, const FileInfo& f, std::optional<Dialect> dialect)
{
    const std::uint8_t* name = f.key.data();
    const std::uint8_t* ext = f.key.data() + DIR_NAME_BYTES;
    json.begin_object();
    json.member("index", f.index);
    json.member("display_name", plain_display_name(f.key));
    json.member("name", machine_text(name, DIR_NAME_BYTES));
    json.member("extension", machine_text(ext, DIR_EXTENSION_BYTES));
    json.member("name_hex", hex_bytes(name, DIR_NAME_BYTES));
    json.member("extension_hex", hex_bytes(ext, DIR_EXTENSION_BYTES));
    json.member("attribute", f.attribute);
    json.flag("tokenised", (f.attribute & ATTR_TOKENISED) != 0);
    json.flag("machine_code", !(f.attribute & ATTR_TOKENISED) && (f.attribute & ATTR_MACHINE));
    // "n88" or "n" for a tokenised program by its first link; null for any other file.
    json.key("dialect");
    if (dialect)
        json.string(std::string(dialect_name(*dialect)));
    else
        json.null();
    json.member("other_attribute_bits", f.attribute & ~ATTR_TOKENISED & 0xFF);
    json.member("first_cluster", f.first_cluster);
    json.key("clusters");
    json.begin_array(true);
    for (int c : f.clusters) json.number(c);
    json.end_array();
    json.member("sectors", f.sectors);
    json.member("bytes", static_cast<long long>(f.sectors) * static_cast<long long>(SECTOR_SIZE));
    json.flag("after_end", f.after_end);
    json.end_object();
}

void write_problem(tools::JsonWriter& json, const Problem& p)
{
    json.begin_object();
    json.member("kind", std::string(kind_word(p.kind)));
    json.member("message", p.message);
    json.member("entry", p.entry ? std::optional<long long>(*p.entry) : std::nullopt);
    json.key("clusters");
    json.begin_array(true);
    for (int c : p.clusters) json.number(c);
    json.end_array();
    json.end_object();
}

void write_disk(tools::JsonWriter& json, const DiskListing& d)
{
    const bool listed = d.directory_listed();
    const std::optional<DiskGeometry>& g = d.geometry;
    json.begin_object();
    json.member("disk", d.number);
    const std::optional<DiskHeader>& h = d.header;
    json.key("disk_name");
    if (h)
        json.string(machine_text(h->name.data(), h->name.size()));
    else
        json.null();
    json.key("disk_name_hex");
    if (h)
        json.string(hex_bytes(h->name.data(), h->name.size()));
    else
        json.null();
    json.key("write_protected");
    if (h)
        json.boolean(h->write_protect != 0);
    else
        json.null();
    json.key("media");
    if (d.media)
        json.string(d.media);
    else
        json.null();
    json.member("media_type", h ? std::optional<long long>(h->media_type) : std::nullopt);
    json.member("cluster_count", g ? std::optional<long long>(g->cluster_count) : std::nullopt);
    json.member("sectors_per_cluster", g ? std::optional<long long>(g->sectors_per_cluster) : std::nullopt);
    json.key("error");
    if (d.error)
        json.string(*d.error);
    else
        json.null();
    json.key("refusal");
    if (const char* word = refusal_word(d.refusal()))
        json.string(word);
    else
        json.null();
    json.flag("directory_listed", listed);
    json.key("id_sector");
    if (d.geometry)
        json.string(id_sector_word(d.id.state));
    else
        json.null();
    json.key("auto_start");
    if (d.id.state == IdSectorState::AutoStart)
        json.string(command_text(d.id));
    else
        json.null();
    json.key("files");
    json.begin_array();
    if (listed)
        for (std::size_t i = 0; i < d.check->files.size(); ++i) write_file(json, d.check->files[i], d.dialects[i]);
    json.end_array();
    json.member("free_clusters", listed ? std::optional<long long>(d.check->free_clusters) : std::nullopt);
    json.member("free_bytes", listed ? std::optional<long long>(d.check->free_bytes) : std::nullopt);
    json.flag("consistent", d.consistent());
    json.key("problems");
    json.begin_array();
    for (const Problem& p : d.shown_problems()) write_problem(json, p);
    json.end_array();
    json.end_object();
}

void print_json(const ImageListing& listing)
{
    tools::JsonWriter json(stdout);
    json.begin_object();
    json.member("version", JSON_VERSION);
    json.member("image", valid_utf8(listing.path));
    json.member("disk_count", listing.disk_count);
    json.key("error");
    if (listing.error)
        json.string(*listing.error);
    else
        json.null();
    json.key("error_kind");
    if (listing.error_kind)
        json.string(*listing.error_kind);
    else
        json.null();
    json.flag("consistent", listing.consistent());
    json.key("disks");
    json.begin_array();
    for (const DiskListing& d : listing.disks) write_disk(json, d);
    json.end_array();
    json.end_object();
}

// ---- the run ------------------------------------------------------------------------------------

// The one line on standard error for a listing that is not wholly consistent: what failed, each
// disk named when the file holds several.
std::string failure_line(const ImageListing& listing)
{
    if (listing.error) return *listing.error;
    std::string line;
    for (const DiskListing& d : listing.disks) {
        if (d.consistent()) continue;
        const std::string& why = d.error ? *d.error : NOT_CONSISTENT;
        if (!line.empty()) line += "; ";
        line += listing.disk_count > 1 ? format_text("disk %d: ", d.number) + why : why;
    }
    return line;
}

int run(const char* path, bool json, std::optional<int> only)
{
    const ImageListing listing = list_image(path, only);
    if (json)
        print_json(listing);
    else
        print_text(listing);
    std::fflush(stdout);
    if (listing.consistent()) return EXIT_CONSISTENT;
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, failure_line(listing).c_str());
    return EXIT_PROBLEMS;
}

constexpr const char* USAGE[] = {"[--json] [--disk N] IMAGE"};

void print_details()
{
    std::printf("\n"
                "Lists the BASIC directory of each N88-BASIC disk (2D or 2HD) in the D88 image\n"
                "IMAGE, which may hold several disks one after another, and checks each disk:\n"
                "the three FAT copies agree, every file's cluster chain is well formed, no\n"
                "cluster belongs to two files, and the sectors are all there. The image is only\n"
                "read.\n"
                "\n"
                "  --json         print the listing as one JSON document\n"
                "  --disk N       list only disk N of the file (the first is 1)\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when every disk listed is consistent, 1 for a disk with problems\n"
                "or one that cannot be read, or a disk N that the file does not hold (or when\n"
                "standard output cannot be written), 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details, tools::ClosedPipe::Stop};

}  // namespace

int main(int argc, char* argv[])
{
    bool json = false;
    std::optional<int> only;
    const tools::Option options[] = {tools::flag("json", 0, json), tools::disk_option(only)};
    std::vector<const char*> operands;
    int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status < 0 && operands.empty()) status = tools::usage_error(COMMAND_LINE, "no image given", "");
    if (status < 0 && operands.size() > 1) status = tools::usage_error(COMMAND_LINE, "more than one image given: ", operands[1]);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    tools::say_when_waiting_for_lock(COMMAND_LINE, operands[0], Access::ReadOnly);
    return tools::finish_output(COMMAND_LINE, run(operands[0], json, only));
}
