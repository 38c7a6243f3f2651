/*
 * Writes an image's listing as one JSON object: the file's own fields first, then an array with an
 * object for each listed disk, which in turn holds its files and problems. One JsonWriter is
 * passed down from write_json_listing through write_disk to write_file and write_problem, so the
 * order of the calls is the order of the output. Where a value is missing its key is still
 * written, so a script finds the same members for each disk.
 */
#include <cstdint>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "common/text/utf8.h"
#include "tools/disk_listing_output.h"
#include "tools/json_writer.h"

namespace {

const char* id_sector_word(IdSectorState state)
{
    switch (state) {
    case IdSectorState::Blank: return "blank";
    case IdSectorState::AutoStart: return "auto_start";
    case IdSectorState::Other: return "other";
    case IdSectorState::Missing: return "missing";
    }
    // For a value outside the enumerators, so that the function returns a word in any case.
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

void write_file(tools::JsonWriter& json, const FileInfo& f, std::optional<Dialect> dialect)
{
    const std::uint8_t* name = f.key.data();
    // In the key the extension bytes follow directly after the DIR_NAME_BYTES of the name.
    const std::uint8_t* ext = f.key.data() + DIR_NAME_BYTES;
    json.begin_object();
    json.member("index", f.index);
    json.member("display_name", plain_display_name(f.key));
    json.member("name", machine_text(name, DIR_NAME_BYTES));
    json.member("extension", machine_text(ext, DIR_EXTENSION_BYTES));
    // The raw bytes in hex stand beside the text forms, so a script can compare names without
    // relying on the character conversion.
    json.member("name_hex", hex_bytes(name, DIR_NAME_BYTES));
    json.member("extension_hex", hex_bytes(ext, DIR_EXTENSION_BYTES));
    json.member("attribute", f.attribute);
    json.flag("tokenised", (f.attribute & ATTR_TOKENISED) != 0);
    // The tokenised bit outranks the machine-code bit: with both set this is false, and the second
    // still shows in other_attribute_bits.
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
    // Counts whole sectors, so it is the space the file takes and not an exact length. Both
    // factors are widened before the product, which is therefore not computed in a narrower type.
    json.member("bytes", static_cast<long long>(f.sectors) * static_cast<long long>(SECTOR_SIZE));
    json.flag("after_end", f.after_end);
    json.end_object();
}

void write_problem(tools::JsonWriter& json, const Problem& p)
{
    json.begin_object();
    json.member("kind", std::string(kind_word(p.kind)));
    json.member("message", p.message);
    // The explicit optional gives the conditional a common type, which a bare number and nullopt
    // do not have.
    json.member("entry", p.entry ? std::optional<long long>(*p.entry) : std::nullopt);
    json.key("clusters");
    json.begin_array(true);
    for (int c : p.clusters) json.number(c);
    json.end_array();
    json.end_object();
}

void write_disk(tools::JsonWriter& json, const DiskListing& d)
{
    // Guards the direct uses of d.check below, since directory_listed() is true only when the
    // check exists.
    const bool listed = d.directory_listed();
    const std::optional<DiskGeometry>& g = d.geometry;
    json.begin_object();
    json.member("disk", d.number);
    const std::optional<DiskHeader>& h = d.header;
    json.key("disk_name");
    // The header is absent only when the disk could not be opened, so null here is not the same as
    // a blank name.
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
    // list_disk sets geometry and id together, so without a geometry the ID sector was not read
    // and its default state must not be shown.
    if (d.geometry)
        json.string(id_sector_word(d.id.state));
    else
        json.null();
    json.key("auto_start");
    if (d.id.state == IdSectorState::AutoStart)
        json.string(auto_start_text(d.id));
    else
        json.null();
    json.key("files");
    json.begin_array();
    // files and dialects run in parallel: index i means the same file in both.
    if (listed)
        for (std::size_t i = 0; i < d.check->files.size(); ++i) write_file(json, d.check->files[i], d.dialects[i]);
    json.end_array();
    // Null when the directory is not listed: the FAT could not be read or does not reserve the
    // directory track, so its free count would mislead.
    json.member("free_clusters", listed ? std::optional<long long>(d.check->free_clusters) : std::nullopt);
    json.member("free_bytes", listed ? std::optional<long long>(d.check->free_bytes) : std::nullopt);
    // Judged from the whole check, while the problems array below can leave some out.
    json.flag("consistent", d.consistent());
    json.key("problems");
    json.begin_array();
    for (const Problem& p : d.shown_problems()) write_problem(json, p);
    json.end_array();
    json.end_object();
}

}  // namespace

void write_json_listing(std::FILE* out, const ImageListing& listing)
{
    tools::JsonWriter json(out);
    json.begin_object();
    json.member("version", DISK_JSON_VERSION);
    // A path can hold arbitrary bytes on a POSIX system, and JSON text has to be valid UTF-8.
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
    // After an error of the whole file no disk was listed, and the array comes out empty.
    for (const DiskListing& d : listing.disks) write_disk(json, d);
    json.end_array();
    json.end_object();
}
