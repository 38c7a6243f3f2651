// The text and JSON forms of a tape's inventory.

#include "tools/tape_listing.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/n88_file.h"
#include "basic/tokens.h"
#include "disk/basic_disk.h"
#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "common/text/utf8.h"
#include "tape/t88_format.h"

namespace {

// The narrowest the name column gets. The heading strings in print_rows are spaced for exactly
// this width and widen by whatever name_columns_ has beyond it, so the two must change together.
constexpr std::size_t NAME_COLUMNS = 8;

using ull = unsigned long long;

// Counts up to the first NUL, so the array must hold one; bytes after it are not part of the name.
std::size_t name_length(const TapeFileName& name) { return std::strlen(name.data()); }

const auto* name_bytes(const TapeFileName& name) { return reinterpret_cast<const std::uint8_t*>(name.data()); }

std::string shown_name(const TapeFileName& name) { return name_text(name_bytes(name), name_length(name)); }

std::string shown_disk_name(const DiskName& name) { return display_name(make_name_key(name.data())); }

// These words are the values of "outcome" in the JSON document, so rewording one changes what its
// readers see. A value outside the enumerators falls through the switch and gives an empty string.
const char* outcome_word(BasicOutcome outcome)
{
    switch (outcome) {
    case BasicOutcome::Stored: return "stored";
    case BasicOutcome::TooLong: return "too_long";
    case BasicOutcome::CutByHeader: return "cut_by_header";
    case BasicOutcome::CutByEnd: return "cut_by_end";
    case BasicOutcome::NoData: return "no_data";
    case BasicOutcome::NameTaken: return "name_taken";
    case BasicOutcome::BadName: return "bad_name";
    }
    return "";
}

const char* ending_word(MachineEnding ending)
{
    switch (ending) {
    case MachineEnding::Complete: return "complete";
    case MachineEnding::NoEndBlock: return "no_end_block";
    case MachineEnding::CutByHeader: return "cut_by_header";
    case MachineEnding::CutByEnd: return "cut_by_end";
    }
    return "";
}

const char* stop_word(TapeStop stop)
{
    switch (stop) {
    case TapeStop::EndRecord: return "end_record";
    case TapeStop::EndOfFile: return "end_of_file";
    case TapeStop::CutRecord: return "cut_record";
    }
    return "";
}

// Zero takes the plural too: "0 files", "1 file", "2 files".
const char* plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

std::string tape_name_text(const TapeFileName& name)
{
    // An empty name becomes two quote marks, so that its column in the text rows is not left
    // blank.
    return name_length(name) == 0 ? "\"\"" : shown_name(name);
}

std::string tape_time(std::uint64_t ticks)
{
    // Multiplying before dividing keeps the fraction of a second; what is left below a hundredth
    // is dropped, not rounded.
    const std::uint64_t hundredths = ticks * 100 / T88_TICKS_PER_SECOND;
    // 21350 hundredths give 21350 / 6000 = 3 minutes, 213 % 60 = 33 seconds and 50 hundredths:
    // "3:33.50". Minutes are not folded into hours, so a long tape simply shows a larger first
    // number.
    return format_text("%llu:%02llu.%02llu", static_cast<ull>(hundredths / 6000), static_cast<ull>(hundredths / 100 % 60),
                       static_cast<ull>(hundredths % 100));
}

std::string place_text(TapeKind kind, const TapePlace& place)
{
    // A T88 place is told by record number and tape time and leaves out its byte offset; a raw
    // stream has only the offset to show.
    if (kind == TapeKind::T88)
        return format_text("record %lu (%s)", static_cast<unsigned long>(place.record), tape_time(place.ticks).c_str());
    return format_text("offset %llu", static_cast<ull>(place.offset));
}

// The dialect of a tokenised program by its first link; nothing for a text file or no data.
std::optional<Dialect> entry_dialect(const BasicEntry& entry)
{
    // The attribute is tested first, because the leading bytes of a text file are not a link. The
    // size test makes sure the bytes ahead of the line number are there before dialect_of looks at
    // them.
    if (!(entry.attribute & ATTR_TOKENISED) || entry.data.size() < LINE_NUMBER_AT) return std::nullopt;
    return dialect_of(entry.data);
}

// The disk name is worked out before the switch and is empty when the entry has none. Only the
// Stored and NameTaken texts use it, so those outcomes need a disk name to read properly.
std::string basic_detail(const BasicEntry& entry)
{
    const std::string as = entry.disk_name ? shown_disk_name(*entry.disk_name) : "";
    switch (entry.outcome) {
    case BasicOutcome::Stored:
        // N-BASIC is the only dialect named. An entry whose dialect is unknown compares unequal to
        // Dialect::N, since an empty optional equals no value, and so reads plain "tokenised" like
        // the other dialects.
        return format_text("%s, stored %sas %s",
                           !(entry.attribute & ATTR_TOKENISED)  ? "text"
                           : entry_dialect(entry) == Dialect::N ? "tokenised N-BASIC"
                                                                : "tokenised",
                           entry.again ? "again " : "", as.c_str());
    case BasicOutcome::TooLong: return "not stored: longer than 64 KiB";
    case BasicOutcome::CutByHeader: return "not stored: cut short by the next header";
    case BasicOutcome::CutByEnd: return "not stored: cut short by the end of the tape";
    case BasicOutcome::NoData: return "not stored: no data";
    case BasicOutcome::NameTaken: return format_text("not stored: %s is an earlier file's name", as.c_str());
    case BasicOutcome::BadName: return "not stored: a name beginning with 0xFF";
    }
    return "";
}

std::string machine_detail(const MachineCodeFile& file)
{
    // An empty file is split off first, because size - 1 has no meaning for it. Otherwise the end
    // address is inclusive: load C000 with 0x100 bytes gives C000-C0FF. The sum is not cut to 16
    // bits, so F000 with 0x2000 bytes shows its end as 10FFF.
    std::string out = file.size == 0 ? format_text("load %04X, no data", file.load_address)
                                     : format_text("load %04X-%04llX", file.load_address,
                                                   static_cast<ull>(file.load_address + file.size - 1));
    out += format_text(", %lu block%s", static_cast<unsigned long>(file.blocks), plural(file.blocks));
    // Blocks are numbered from 1 and the end block counts as the one after the last data block.
    // With 2 blocks, a first bad block of 1 or 2 is a data block and 3 means the end block.
    if (!file.first_bad_block)
        out += ", checksums hold";
    else if (*file.first_bad_block > file.blocks)
        out += ", the end block fails its checksum";
    else
        out += format_text(", block %lu fails its checksum", static_cast<unsigned long>(*file.first_bad_block));
    // A complete file adds nothing, so the text ends with the checksum verdict; any other ending
    // is appended after it.
    switch (file.ending) {
    case MachineEnding::Complete: break;
    case MachineEnding::NoEndBlock: out += ", no end block"; break;
    case MachineEnding::CutByHeader: out += ", cut short by a header"; break;
    case MachineEnding::CutByEnd: out += ", cut short by the end of the tape"; break;
    }
    return out;
}

std::string safe_file_stem(const TapeFileName& name) { return safe_file_name(name_bytes(name), name_length(name)); }

// ---- Text -------------------------------------------------------------------------------------

TextListing::TextListing(std::FILE* out, TapeKind kind, const char* tape_path) : out_(out), kind_(kind), name_columns_(NAME_COLUMNS)
{
    // The title goes out at once, ahead of the rows, which are held back until finished.
    std::fprintf(out_, "%s: %s\n", tape_path, kind == TapeKind::T88 ? "T88 tape image" : "raw CMT stream");
}

// The rows wait for the end of the tape: the name column is as wide as the widest name, which an
// escaped byte makes four columns wide.
void TextListing::line(const TapePlace& place, const char* kind, const std::string& name, const std::string& size,
                       const std::string& detail)
{
    // These field widths match the headings in print_rows: 18 columns before the kind for a T88
    // tape (6 + 2 + 8 + 2) and 12 for a raw stream (10 + 2). Changing one side alone puts the
    // headings out of line.
    std::string where = kind_ == TapeKind::T88 ? format_text("%6lu  %8s  ", static_cast<unsigned long>(place.record),
                                                             tape_time(place.ticks).c_str())
                                               : format_text("%10llu  ", static_cast<ull>(place.offset));
    rows_.push_back({std::move(where) + format_text("%-7s  ", kind), name, size, detail});
    // The width only grows, and it counts display columns rather than bytes.
    name_columns_ = std::max(name_columns_, text_columns(name));
}

void TextListing::print_rows() const
{
    // Never negative, because name_columns_ starts at NAME_COLUMNS and is only ever raised. The
    // cast is there because printf takes a "*" width as an int.
    const int pad = static_cast<int>(name_columns_ - NAME_COLUMNS);
    if (kind_ == TapeKind::T88)
        std::fprintf(out_, "RECORD      TIME  KIND     NAME%*s       BYTES  WHAT MORVANE DOES\n", pad, "");
    else
        std::fprintf(out_, "    OFFSET  KIND     NAME%*s       BYTES  WHAT MORVANE DOES\n", pad, "");
    for (const Row& row : rows_) {
        const std::size_t columns = text_columns(row.name);
        // The padding is printed as a separate empty field, because a printf width on the name
        // itself would count UTF-8 bytes and push names with multi-byte characters out of line. A
        // name as wide as the column gets a width of 0 and only the single space after it.
        std::fprintf(out_, "%s%s%*s %7s  %s\n", row.lead.c_str(), row.name.c_str(), static_cast<int>(name_columns_ - columns),
                     "", row.size.c_str(), row.detail.c_str());
    }
}

void TextListing::version(const VersionEntry& entry)
{
    line(entry.place, "version", "-", "-", format_text("T88 version %d.%d", entry.major, entry.minor));
}

void TextListing::basic(const BasicEntry& entry)
{
    line(entry.place, "basic", tape_name_text(entry.name), std::to_string(entry.size), basic_detail(entry));
}

void TextListing::machine(const MachineEntry& entry)
{
    line(entry.place, "machine", "-", std::to_string(entry.file.size), machine_detail(entry.file));
}

void TextListing::other(const OtherEntry& entry)
{
    line(entry.place, "other", "-", std::to_string(entry.size), "passed over");
}

void TextListing::finished(const TapeSummary& s)
{
    // The rows come out here, once the widest name is known, and ahead of the totals. Without this
    // call nothing but the title would have been printed for the entries.
    print_rows();
    std::fprintf(out_, "%llu BASIC file%s (%llu stored), %llu machine-code file%s, %llu other-data entr%s (%llu byte%s)",
                 static_cast<ull>(s.basic_files), plural(s.basic_files), static_cast<ull>(s.stored),
                 static_cast<ull>(s.machine_files), plural(s.machine_files), static_cast<ull>(s.other_entries),
                 s.other_entries == 1 ? "y" : "ies", static_cast<ull>(s.other_bytes), plural(s.other_bytes));
    switch (s.stop) {
    case TapeStop::EndRecord: std::fprintf(out_, "; read to the end record"); break;
    case TapeStop::EndOfFile: std::fprintf(out_, "; read to the end of the file"); break;
    case TapeStop::CutRecord:
        std::fprintf(out_, "; the file ends inside a record at offset %llu", static_cast<ull>(s.stop_offset));
        break;
    }
    // When the stop is a cut record the switch has already said that the file ends inside one, so
    // this remark is kept for tapes that stop in another way with a file unfinished.
    if (s.cut_short && s.stop != TapeStop::CutRecord) std::fprintf(out_, "; the tape ends inside a file");
    std::fprintf(out_, "\n");
}

// ---- JSON -------------------------------------------------------------------------------------

namespace {

long long as_number(std::uint64_t n) { return static_cast<long long>(n); }

}  // namespace

// Leaves both the outer object and the "files" array open. The entry methods add to that array and
// finished closes the two, so the document is valid JSON only after finished has run, once and
// last.
JsonListing::JsonListing(std::FILE* out, TapeKind kind, const char* tape_path) : json_(out), kind_(kind)
{
    json_.begin_object();
    json_.member("version", TAPE_JSON_VERSION);
    // JSON text must be valid UTF-8, which a path from the host need not be.
    json_.member("tape", valid_utf8(tape_path));
    json_.member("format", std::string(kind == TapeKind::T88 ? "t88" : "cmt"));
    json_.key("error");
    json_.null();
    json_.key("files");
    json_.begin_array();
}

// Writes the keys shared by every kind of entry and leaves the object open: the caller adds its
// own keys and must call end_object. Record, ticks and milliseconds are left out for a raw stream,
// not written as null.
void JsonListing::open_entry(const char* kind, const TapePlace& place)
{
    json_.begin_object();
    json_.member("kind", std::string(kind));
    if (kind_ == TapeKind::T88) json_.member("record", as_number(place.record));
    json_.member("offset", as_number(place.offset));
    if (kind_ == TapeKind::T88) {
        json_.member("ticks", as_number(place.ticks));
        // Multiplied first, as in tape_time, so that the division loses only what is under a
        // millisecond.
        json_.member("milliseconds", as_number(place.ticks * 1000 / T88_TICKS_PER_SECOND));
    }
}

void JsonListing::version(const VersionEntry& entry)
{
    open_entry("version", entry.place);
    json_.member("major", entry.major);
    json_.member("minor", entry.minor);
    json_.end_object();
}

void JsonListing::basic(const BasicEntry& entry)
{
    open_entry("basic", entry.place);
    json_.member("name", machine_text(name_bytes(entry.name), name_length(entry.name)));
    // The hexadecimal form gives the name's bytes exactly, whatever characters the readable form
    // shows for them.
    json_.member("name_hex", hex_bytes(name_bytes(entry.name), name_length(entry.name)));
    json_.member("attribute", entry.attribute);
    json_.flag("tokenised", (entry.attribute & ATTR_TOKENISED) != 0);
    json_.key("dialect");
    // Null covers a text file as well as a tokenised one too short to judge; "tokenised" tells the
    // two apart.
    if (const std::optional<Dialect> dialect = entry_dialect(entry))
        json_.string(std::string(dialect_name(*dialect)));
    else
        json_.null();
    json_.member("size", as_number(entry.size));
    json_.flag("whole", is_whole(entry.outcome));
    json_.flag("again", entry.again);
    json_.member("outcome", std::string(outcome_word(entry.outcome)));
    json_.flag("stored", entry.outcome == BasicOutcome::Stored);
    json_.key("disk_name");
    // Both disk name keys are present in every BASIC entry and are null together when no disk name
    // was settled.
    if (entry.disk_name)
        json_.string(plain_display_name(make_name_key(entry.disk_name->data())));
    else
        json_.null();
    json_.key("disk_name_hex");
    if (entry.disk_name)
        json_.string(hex_bytes(reinterpret_cast<const std::uint8_t*>(entry.disk_name->data()),
                               std::strlen(entry.disk_name->data())));
    else
        json_.null();
    json_.end_object();
}

void JsonListing::machine(const MachineEntry& entry)
{
    const MachineCodeFile& f = entry.file;
    open_entry("machine_code", entry.place);
    json_.member("load_address", f.load_address);
    // The end address is inclusive, as in machine_detail, and null for a file with no data.
    json_.member("end_address", f.size == 0 ? std::nullopt : std::optional<long long>(as_number(f.load_address + f.size - 1)));
    json_.member("size", as_number(f.size));
    json_.member("blocks", as_number(f.blocks));
    json_.flag("checksums_hold", !f.first_bad_block);
    // Null when the checksums hold. A value greater than "blocks" stands for the end block.
    json_.member("first_bad_block", f.first_bad_block ? std::optional<long long>(*f.first_bad_block) : std::nullopt);
    json_.member("ending", std::string(ending_word(f.ending)));
    json_.end_object();
}

void JsonListing::other(const OtherEntry& entry)
{
    open_entry("other", entry.place);
    json_.member("size", as_number(entry.size));
    json_.end_object();
}

void JsonListing::finished(const TapeSummary& s)
{
    // Closes the "files" array left open by the constructor; the keys that follow belong to the
    // outer object, which the last end_object closes.
    json_.end_array();
    json_.key("summary");
    json_.begin_object();
    json_.member("basic_files", as_number(s.basic_files));
    json_.member("stored", as_number(s.stored));
    json_.member("machine_code_files", as_number(s.machine_files));
    json_.member("other_entries", as_number(s.other_entries));
    json_.member("other_bytes", as_number(s.other_bytes));
    json_.member("records", as_number(s.records));
    json_.member("empty_data_records", as_number(s.empty_data_records));
    json_.end_object();
    json_.member("stopped", std::string(stop_word(s.stop)));
    json_.member("stop_offset", as_number(s.stop_offset));
    // The reverse of cut_short, so it can be false even when "stopped" is not "cut_record".
    json_.flag("read_to_end", !s.cut_short);
    json_.end_object();
}
