/*
 * Turns a finished listing into the lines a person reads, and into the single line for standard
 * error. write_text_listing walks the disks and hands each to print_disk, which prints from the
 * top down: geometry, header, then either why nothing is listed or the files, the totals and the
 * problems. The small helpers above it build one piece of text each, and names are measured in
 * displayed columns so that the table stays aligned. An early return in print_disk decides which
 * optional parts of a disk may be read after it, so the order of its tests matters.
 */
#include <algorithm>
#include <cstdint>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "common/text/utf8.h"
#include "tools/disk_listing_output.h"

namespace {

constexpr const char* NOT_CONSISTENT = "the disk is not consistent: see the problems listed";

// The tokenised bit is tested first, so it names the kind even when the machine bit is set too.
std::string attribute_text(std::uint8_t attribute, std::optional<Dialect> dialect)
{
    // The kind of file, then any further bits as they stand; "tokenised N" for an N-BASIC program.
    std::uint8_t kind = ATTR_TOKENISED;
    std::string out = dialect == Dialect::N ? "tokenised N" : "tokenised";
    if (!(attribute & ATTR_TOKENISED)) {
        kind = attribute & ATTR_MACHINE;
        out = kind ? "machine" : "text";
    }
    // `kind` holds the bits the word has already told, and the rest are shown in hexadecimal: 0x81
    // reads "tokenised +0x01", while 0x00 is plain "text".
    std::uint8_t other = static_cast<std::uint8_t>(attribute & ~kind);
    if (other) out += format_text(" +0x%02X", other);
    return out;
}

// Pads on the right by displayed columns, because a printf width counts bytes and a UTF-8 katakana
// takes three bytes for one column. Text that is already wide enough comes back uncut, which also
// keeps the subtraction from wrapping below zero.
std::string padded(const std::string& text, std::size_t columns)
{
    std::size_t have = text_columns(text);
    return have >= columns ? text : text + std::string(columns - have, ' ');
}

std::string header_text(const DiskHeader& h)
{
    std::string out = "D88 header: ";
    out += h.name.empty() ? "no name" : "name \"" + name_text(h.name.data(), h.name.size()) + "\"";
    // Any value but zero counts as protected, and the byte is shown as it stands.
    out += h.write_protect ? format_text(", write-protected (byte 0x1A is 0x%02X)", h.write_protect)
                           : std::string(", not write-protected");
    return out;
}

// `dialects` runs parallel to `files`: entry i belongs to file i and is read without a bounds
// check, so it must be at least as long.
void print_files(std::FILE* out, const std::vector<FileInfo>& files, const std::vector<std::optional<Dialect>>& dialects)
{
    // Names with escapes take more columns than bytes: the columns are as wide as the widest.
    std::size_t name_columns = DIR_NAME_BYTES;
    std::size_t ext_columns = DIR_EXTENSION_BYTES;
    for (const FileInfo& f : files) {
        // Measured on the same escaped text that the rows print below; a different conversion here
        // would put the columns out of line.
        name_columns = std::max(name_columns, text_columns(name_part_text(f.key)));
        ext_columns = std::max(ext_columns, text_columns(name_text(f.key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES)));
    }
    // The spacing in this heading matches the widths of the row format below (15, 5, 7 and 7), so
    // the two must be changed together.
    std::fprintf(out, "%s %s ATTRIBUTE       FIRST SECTORS   BYTES CLUSTERS\n", padded("NAME", name_columns).c_str(),
                 padded("EXT", ext_columns).c_str());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileInfo& f = files[i];
        const std::string name = padded(name_part_text(f.key), name_columns);
        const std::string ext = padded(name_text(f.key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES), ext_columns);
        std::fprintf(out, "%s %s %-15s %5d %7d %7ld %s%s\n", name.c_str(), ext.c_str(),
                     attribute_text(f.attribute, dialects[i]).c_str(), f.first_cluster, f.sectors,
                     static_cast<long>(f.sectors) * static_cast<long>(SECTOR_SIZE), cluster_ranges(f.clusters).c_str(),
                     f.after_end ? "  (behind the end mark)" : "");
    }
}

// Null means that no line is to be printed, and the caller tests for it. The return after the
// switch serves only a value outside the enumeration.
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

// The heading comes out even for an empty list, which is why the calls for an unlisted disk and
// for the closing summary test for emptiness first.
void print_problems(std::FILE* out, const std::vector<Problem>& problems)
{
    std::fprintf(out, "Problems:\n");
    for (const Problem& p : problems) std::fprintf(out, "  %s\n", p.message.c_str());
}

void print_disk(std::FILE* out, const DiskListing& d, int disk_count)
{
    if (disk_count > 1) std::fprintf(out, "Disk %d of %d\n", d.number, disk_count);
    // A geometry is taken to come with a header: the media type is read through `d.header` without
    // a test.
    if (d.geometry) {
        const DiskGeometry& g = *d.geometry;
        std::fprintf(out, "%s disk (media type 0x%02X): %d clusters of %d sectors (%d bytes)\n", d.media,
                     d.header->media_type, g.cluster_count, g.sectors_per_cluster,
                     g.sectors_per_cluster * static_cast<int>(SECTOR_SIZE));
    }
    if (d.header) std::fprintf(out, "%s\n", header_text(*d.header).c_str());
    if (d.error) {
        std::fprintf(out, "Not listed: %s\n", d.error->c_str());
        if (!d.shown_problems().empty()) print_problems(out, d.shown_problems());
        return;
    }
    // Reached only when there is no error; a listing without an error must therefore carry its
    // check.
    const DiskCheck& c = *d.check;
    // The header line has told the write protection already.
    if (const char* why = refusal_text(d.content_refusal())) std::fprintf(out, "Not written by the tools: %s\n", why);
    // Leaves before the file table and the free space, so neither is shown for such a disk.
    if (!d.directory_listed()) {
        std::fprintf(out, "No files listed: the FAT does not reserve the directory track, so it holds no BASIC directory\n");
        print_problems(out, d.shown_problems());
        return;
    }
    if (d.id.state == IdSectorState::AutoStart) std::fprintf(out, "Auto-start command: %s\n", auto_start_text(d.id).c_str());
    if (d.id.state == IdSectorState::Other) std::fprintf(out, "ID sector: not blank, and no auto-start command\n");
    if (!c.files.empty()) print_files(out, c.files, d.dialects);
    std::fprintf(out, "%zu file%s, %d free cluster%s, %ld bytes free\n", c.files.size(), c.files.size() == 1 ? "" : "s",
                 c.free_clusters, c.free_clusters == 1 ? "" : "s", c.free_bytes);
    if (c.problems.empty())
        std::fprintf(out, "No problems found.\n");
    else
        print_problems(out, c.problems);
}

}  // namespace

void write_text_listing(std::FILE* out, const ImageListing& listing)
{
    for (std::size_t i = 0; i < listing.disks.size(); ++i) {
        const DiskListing& d = listing.disks[i];
        // A lone disk that cannot be listed has only its message on standard error.
        if (d.error && listing.disk_count == 1) return;
        // The blank line stands between disks, so none comes before the first or after the last.
        if (i > 0) std::fprintf(out, "\n");
        print_disk(out, d, listing.disk_count);
    }
}

std::string auto_start_text(const IdSector& id)
{
    std::string out;
    append_text(id.command, out);
    return out;
}

// An error of the whole image stands alone. Otherwise the inconsistent disks are joined with "; ",
// as in "disk 1: ...; disk 3: ...", and the result is empty when every disk is consistent.
std::string failure_line(const ImageListing& listing)
{
    if (listing.error) return *listing.error;
    std::string line;
    for (const DiskListing& d : listing.disks) {
        if (d.consistent()) continue;
        // The two arms differ in type, so this makes a temporary string, which the reference keeps
        // alive until the end of the loop body.
        const std::string& why = d.error ? *d.error : NOT_CONSISTENT;
        if (!line.empty()) line += "; ";
        line += listing.disk_count > 1 ? format_text("disk %d: ", d.number) + why : why;
    }
    return line;
}
