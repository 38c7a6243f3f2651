// The text and JSON forms of a tape's inventory.

#include "tools/tape_listing.h"

#include <cstring>

#include "common/n88_file.h"
#include "disk/basic_disk.h"
#include "disk/listing_text.h"
#include "tape/t88_format.h"

namespace {

constexpr std::size_t NAME_COLUMNS = 8;
constexpr char SAFE_PUNCTUATION[] = "-_+=@#!$&(),;~^[]{}'";

using ull = unsigned long long;

std::size_t name_length(const TapeFileName& name) { return std::strlen(name.data()); }

const auto* name_bytes(const TapeFileName& name) { return reinterpret_cast<const std::uint8_t*>(name.data()); }

std::string shown_name(const TapeFileName& name) { return name_text(name_bytes(name), name_length(name)); }

std::string shown_disk_name(const DiskName& name) { return display_name(make_name_key(name.data())); }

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

const char* plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// Seconds as a JSON number with four decimals, from whole ticks.
std::string seconds_number(std::uint64_t ticks)
{
    return format_text("%llu.%04llu", static_cast<ull>(ticks / T88_TICKS_PER_SECOND),
                       static_cast<ull>(ticks % T88_TICKS_PER_SECOND * 10000 / T88_TICKS_PER_SECOND));
}

std::string quoted(const std::string& utf8)
{
    std::string out(1, '"');
    out += json_escape(utf8);
    out += '"';
    return out;
}

}  // namespace

std::string tape_name_text(const TapeFileName& name)
{
    return name_length(name) == 0 ? "\"\"" : shown_name(name);
}

std::string tape_time(std::uint64_t ticks)
{
    const std::uint64_t hundredths = ticks * 100 / T88_TICKS_PER_SECOND;
    return format_text("%llu:%02llu.%02llu", static_cast<ull>(hundredths / 6000), static_cast<ull>(hundredths / 100 % 60),
                       static_cast<ull>(hundredths % 100));
}

std::string place_text(TapeKind kind, const TapePlace& place)
{
    if (kind == TapeKind::T88)
        return format_text("record %lu (%s)", static_cast<unsigned long>(place.record), tape_time(place.ticks).c_str());
    return format_text("offset %llu", static_cast<ull>(place.offset));
}

std::string basic_detail(const BasicEntry& entry)
{
    const std::string as = entry.disk_name ? shown_disk_name(*entry.disk_name) : "";
    switch (entry.outcome) {
    case BasicOutcome::Stored:
        return format_text("%s, stored %sas %s", entry.attribute & ATTR_TOKENISED ? "tokenised" : "text",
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
    std::string out = file.size == 0 ? format_text("load %04X, no data", file.load_address)
                                     : format_text("load %04X-%04llX", file.load_address,
                                                   static_cast<ull>(file.load_address + file.size - 1));
    out += format_text(", %lu block%s", static_cast<unsigned long>(file.blocks), plural(file.blocks));
    if (!file.first_bad_block)
        out += ", checksums hold";
    else if (*file.first_bad_block > file.blocks)
        out += ", the end block fails its checksum";
    else
        out += format_text(", block %lu fails its checksum", static_cast<unsigned long>(*file.first_bad_block));
    switch (file.ending) {
    case MachineEnding::Complete: break;
    case MachineEnding::NoEndBlock: out += ", no end block"; break;
    case MachineEnding::CutByHeader: out += ", cut short by a header"; break;
    case MachineEnding::CutByEnd: out += ", cut short by the end of the tape"; break;
    }
    return out;
}

std::string safe_file_stem(const TapeFileName& name)
{
    std::string out;
    const std::uint8_t* bytes = name_bytes(name);
    for (std::size_t i = 0; i < name_length(name); ++i) {
        const std::uint8_t b = bytes[i];
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b != 0 && std::strchr(SAFE_PUNCTUATION, b) != nullptr);
        // The names' text shows the half-width katakana, and only them, as characters beyond ASCII.
        const std::string shown = name_text(&b, 1);
        if (plain)
            out += static_cast<char>(b);
        else if (static_cast<unsigned char>(shown[0]) >= 0x80)
            out += shown;
        else
            out += format_text("%%%02X", b);
    }
    return out;
}

// ---- Text -------------------------------------------------------------------------------------

TextListing::TextListing(std::FILE* out, TapeKind kind, const char* tape_path) : out_(out), kind_(kind)
{
    std::fprintf(out_, "%s: %s\n", tape_path, kind == TapeKind::T88 ? "T88 tape image" : "raw CMT stream");
    if (kind == TapeKind::T88)
        std::fprintf(out_, "RECORD      TIME  KIND     NAME       BYTES  WHAT MORVANE DOES\n");
    else
        std::fprintf(out_, "    OFFSET  KIND     NAME       BYTES  WHAT MORVANE DOES\n");
}

void TextListing::line(const TapePlace& place, const char* kind, const std::string& name, const std::string& size,
                       const std::string& detail)
{
    if (kind_ == TapeKind::T88)
        std::fprintf(out_, "%6lu  %8s  ", static_cast<unsigned long>(place.record), tape_time(place.ticks).c_str());
    else
        std::fprintf(out_, "%10llu  ", static_cast<ull>(place.offset));
    const std::size_t columns = text_columns(name);
    std::fprintf(out_, "%-7s  %s%*s %7s  %s\n", kind, name.c_str(),
                 static_cast<int>(columns < NAME_COLUMNS ? NAME_COLUMNS - columns : 0), "", size.c_str(), detail.c_str());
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
    if (s.cut_short && s.stop != TapeStop::CutRecord) std::fprintf(out_, "; the tape ends inside a file");
    std::fprintf(out_, "\n");
}

// ---- JSON -------------------------------------------------------------------------------------

JsonListing::JsonListing(std::FILE* out, TapeKind kind) : out_(out), kind_(kind)
{
    std::fprintf(out_, "{\n  \"version\": %d,\n  \"format\": \"%s\",\n  \"files\": [", TAPE_JSON_VERSION,
                 kind == TapeKind::T88 ? "t88" : "cmt");
}

void JsonListing::open_entry(const char* kind, const TapePlace& place)
{
    std::fprintf(out_, "%s\n    {\"kind\": \"%s\", ", first_ ? "" : ",", kind);
    first_ = false;
    if (kind_ == TapeKind::T88)
        std::fprintf(out_, "\"record\": %lu, \"offset\": %llu, \"ticks\": %llu, \"seconds\": %s, ",
                     static_cast<unsigned long>(place.record), static_cast<ull>(place.offset),
                     static_cast<ull>(place.ticks), seconds_number(place.ticks).c_str());
    else
        std::fprintf(out_, "\"offset\": %llu, ", static_cast<ull>(place.offset));
}

void JsonListing::version(const VersionEntry& entry)
{
    open_entry("version", entry.place);
    std::fprintf(out_, "\"major\": %d, \"minor\": %d}", entry.major, entry.minor);
}

void JsonListing::basic(const BasicEntry& entry)
{
    open_entry("basic", entry.place);
    std::fprintf(out_, "\"name\": %s, \"name_hex\": \"%s\", ", quoted(shown_name(entry.name)).c_str(),
                 hex_bytes(name_bytes(entry.name), name_length(entry.name)).c_str());
    std::fprintf(out_, "\"attribute\": %u, \"tokenised\": %s, \"size\": %llu, \"whole\": %s, \"again\": %s, ",
                 entry.attribute, entry.attribute & ATTR_TOKENISED ? "true" : "false", static_cast<ull>(entry.size),
                 is_whole(entry.outcome) ? "true" : "false", entry.again ? "true" : "false");
    std::fprintf(out_, "\"outcome\": \"%s\", \"stored\": %s, ", outcome_word(entry.outcome),
                 entry.outcome == BasicOutcome::Stored ? "true" : "false");
    if (entry.disk_name) {
        const DiskName& d = *entry.disk_name;
        std::fprintf(out_, "\"disk_name\": %s, \"disk_name_hex\": \"%s\"}", quoted(shown_disk_name(d)).c_str(),
                     hex_bytes(reinterpret_cast<const std::uint8_t*>(d.data()), std::strlen(d.data())).c_str());
    } else {
        std::fprintf(out_, "\"disk_name\": null, \"disk_name_hex\": null}");
    }
}

void JsonListing::machine(const MachineEntry& entry)
{
    const MachineCodeFile& f = entry.file;
    open_entry("machine_code", entry.place);
    std::fprintf(out_, "\"load_address\": %u, \"end_address\": ", f.load_address);
    if (f.size == 0)
        std::fprintf(out_, "null");
    else
        std::fprintf(out_, "%llu", static_cast<ull>(f.load_address + f.size - 1));
    std::fprintf(out_, ", \"size\": %llu, \"blocks\": %lu, \"checksums_hold\": %s, \"first_bad_block\": ",
                 static_cast<ull>(f.size), static_cast<unsigned long>(f.blocks), f.first_bad_block ? "false" : "true");
    if (f.first_bad_block)
        std::fprintf(out_, "%lu", static_cast<unsigned long>(*f.first_bad_block));
    else
        std::fprintf(out_, "null");
    std::fprintf(out_, ", \"ending\": \"%s\"}", ending_word(f.ending));
}

void JsonListing::other(const OtherEntry& entry)
{
    open_entry("other", entry.place);
    std::fprintf(out_, "\"size\": %llu}", static_cast<ull>(entry.size));
}

void JsonListing::finished(const TapeSummary& s)
{
    std::fprintf(out_, "%s],\n", first_ ? "" : "\n  ");
    std::fprintf(out_,
                 "  \"summary\": {\"basic_files\": %llu, \"stored\": %llu, \"machine_code_files\": %llu, "
                 "\"other_entries\": %llu, \"other_bytes\": %llu, \"records\": %llu, \"empty_data_records\": %llu},\n",
                 static_cast<ull>(s.basic_files), static_cast<ull>(s.stored), static_cast<ull>(s.machine_files),
                 static_cast<ull>(s.other_entries), static_cast<ull>(s.other_bytes), static_cast<ull>(s.records),
                 static_cast<ull>(s.empty_data_records));
    std::fprintf(out_, "  \"stopped\": \"%s\",\n  \"stop_offset\": %llu,\n  \"read_to_end\": %s\n}\n", stop_word(s.stop),
                 static_cast<ull>(s.stop_offset), s.cut_short ? "false" : "true");
}
