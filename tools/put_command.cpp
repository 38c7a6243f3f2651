// morvane-put: stores a host file on a BASIC disk as a new file, as morvane stores a program: the
// same lock, the same refusals, the lowest free clusters first, and the data, the FAT copies and
// then the directory entry, so that a stop at any point leaves at worst lost clusters.
//
// The host file is read whole and converted before the disk is opened, so that the disk's lock is
// never held while a host file is waited on and a conversion error leaves the disk unopened.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "basic/text_file.h"
#include "common/n88_file.h"
#include "common/version.h"
#include "disk/basic_disk.h"
#include "common/text/format.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"
#include "tools/file_contents.h"
#include "tools/output_file.h"
#include "tools/program_text.h"

namespace tools {

namespace {

constexpr const char* PROGRAM = "morvane-put";
// A text file shrinks by up to four bytes to one (an escape \xNN) as it is converted.
constexpr std::size_t MAX_HOST_FILE = 4 * static_cast<std::size_t>(MAX_FILE_SIZE);

constexpr const char* USAGE[] = {
    "[--disk N] [--text | --tokenised | --ascii | --machine ADDR] [--force] IMAGE FILE [NAME]",
    "[--disk N] [--text | --tokenised | --ascii | --machine ADDR] [--force] IMAGE FILE...",
    "--tokenise [--dialect n|n88] [--keep-as-names] [--disk N] [--force] IMAGE FILE [NAME]"};

void print_details()
{
    std::printf("\n"
                "Stores the host file FILE as a new file on the N88-BASIC disk in the D88 image\n"
                "IMAGE, in the lowest free clusters, as morvane stores a program. NAME is written\n"
                "as morvane-ls shows names (HELLO, HELLO.BAS); it defaults to FILE's base name\n"
                "without its extension, in upper case, cut to six bytes. FILE - is standard\n"
                "input, and then NAME must be given. Several FILEs are each stored under the\n"
                "name made from their own; a NAME that is the path of a host file is taken as\n"
                "a FILE (write a character of it as \\xNN to keep it a NAME).\n"
                "\n"
                "Without an option the bytes tell the kind: an ASCII save (CR LF lines, 0x1A),\n"
                "a tokenised program and a machine-code file are stored as they are, UTF-8\n"
                "text as --text converts it. Where the bytes and the extension (.bas, .asc,\n"
                ".txt, .bin) disagree, the bytes win, and a line on standard error says so.\n"
                "\n"
                "  --disk N        the Nth disk of a D88 file that holds several (default 1)\n"
                "  --text          UTF-8 text as an ASCII BASIC file (attribute 0x00): each\n"
                "                  line in the machine's character set, CR LF after it, 0x1A\n"
                "                  at the end\n"
                "  --tokenised     the bytes as they are, a tokenised BASIC file (attribute\n"
                "                  0x80)\n"
                "  --ascii         the bytes as they are, an ASCII BASIC file (attribute 0x00):\n"
                "                  the machine's own bytes, such as a text save off a tape\n"
                "  --machine ADDR  a machine-code file (attribute 0x01) loaded at ADDR\n"
                "                  (decimal, or hexadecimal after 0x or &H): its start and end\n"
                "                  addresses, then the bytes\n"
                "  --tokenise      program text (UTF-8, as morvane-list prints it) tokenised as\n"
                "                  the machine's line input does, a tokenised file (0x80); a\n"
                "                  line that cannot be is an error naming line and column\n"
                "  --dialect n|n88 with --tokenise: N-BASIC's keywords (n) or N88-BASIC's (n88,\n"
                "                  the default)\n"
                "  --keep-as-names with --tokenise: keep the other dialect's keywords, which\n"
                "                  this one lacks, as names (each said), not an error\n"
                "  -f, --force     replace a file of that name, a write-protected one too (the\n"
                "                  new one keeps the bit); the old one stays until the new one\n"
                "                  is stored whole\n"
                "  -h, --help      show this help and exit\n"
                "  -V, --version   show the version and exit\n"
                "\n"
                "A write-protected disk, one that is not an N88-BASIC disk and a damaged one are\n"
                "refused with nothing written.\n"
                "\n"
                "Exit status: 0 when the file was stored, 1 when it was not (the disk as it was,\n"
                "or at worst with lost clusters), 2 for bad usage.\n");
}

const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

struct Request {
    const char* image = nullptr;
    const char* file = nullptr;
    const char* name = nullptr;  // null: made from the file's name
    int disk_number = 1;
    std::optional<FileKind> kind;
    std::uint16_t address = 0;
    bool force = false;
    bool tokenise = false;  // --tokenise: program text into a tokenised program
    TokeniseOptions tokenising;

    bool from_standard_input() const { return std::strcmp(file, STANDARD_INPUT) == 0; }
    const char* where() const { return from_standard_input() ? "standard input" : file; }
};

// The host file a request names, or standard input.
std::optional<std::vector<std::uint8_t>> read_request_file(const Request& r)
{
    return tools::read_host_file(COMMAND_LINE, r.file, r.from_standard_input(), r.where(), MAX_HOST_FILE,
                          "no file of the machine holds it");
}

// The file as the disk is to hold it, and its attribute.
struct Contents {
    std::vector<std::uint8_t> bytes;
    std::uint8_t attribute = 0;
    std::string note;  // what put chose, when the bytes overrule the name or are no kind it knows
    std::vector<std::string> warnings;  // what the tokeniser did that the text does not show
};

const char* kind_text(FileKind kind)
{
    switch (kind) {
    case FileKind::Text: return "text";
    case FileKind::Ascii: return "an ASCII file";
    case FileKind::AsciiUnended: return "an ASCII file, 0x1A after it";
    case FileKind::Tokenised: return "a tokenised program";
    case FileKind::Machine:
    case FileKind::MachineCode: return "a machine-code file";
    }
    return "a file";
}

// The kind the options give, or the one the bytes and the name give, and the note that says so
// when the bytes overrule the name or are none of the kinds.
std::optional<FileKind> kind_of(const Request& r, std::span<const std::uint8_t> host, std::string& note)
{
    if (r.kind) return r.kind;
    // An empty file is text of no lines to choose_kind, but nothing to store to a user.
    if (host.empty()) {
        fail(COMMAND_LINE, "%s: is empty; there is nothing to store", r.where());
        return std::nullopt;
    }
    const KindChoice choice = choose_kind(r.file, host);
    const std::string stored = std::string(PROGRAM) + ": " + r.where() + ": stored as " + kind_text(choice.kind) +
                               format_text(" (attribute 0x%02X)", attribute_of(choice.kind));
    if (!choice.content && choice.kind == FileKind::Tokenised)
        note = stored + ", the bytes as they are: they are no program that walks to its zero link, ASCII save, "
                        "UTF-8 text or machine-code file";
    else if (choice.overruled)
        note = stored + ": its bytes are " + choice.content + ", not " + kind_text(*choice.overruled) +
               " as its name says";
    return choice.kind;
}

std::optional<Contents> convert(const Request& r, std::vector<std::uint8_t> host)
{
    Contents c;
    if (r.tokenise) {
        std::optional<TokenisedText> program = tokenise_text(COMMAND_LINE, r.where(), host, r.tokenising);
        if (!program) return std::nullopt;
        c.bytes = std::move(program->bytes);
        c.attribute = ATTR_TOKENISED;
        c.warnings = std::move(program->warnings);
        if (c.bytes.size() > static_cast<std::size_t>(MAX_FILE_SIZE)) {
            fail(COMMAND_LINE, "%s: the file would take %zu bytes; a file of the machine holds at most %d", r.where(),
                 c.bytes.size(), MAX_FILE_SIZE);
            return std::nullopt;
        }
        return c;
    }
    const std::optional<FileKind> kind = kind_of(r, host, c.note);
    if (!kind) return std::nullopt;
    c.attribute = attribute_of(*kind);
    switch (*kind) {
    case FileKind::Text: {
        AsciiFile text = ascii_file_of_text(host);
        const char* why = nullptr;
        switch (text.status) {
        case TextFileStatus::Ok: break;
        case TextFileStatus::NotInCharacterSet: why = "a character the machine's character set does not hold"; break;
        case TextFileStatus::InvalidUtf8:
            why = "bytes that are not UTF-8 (--ascii stores the machine's own bytes as they are)";
            break;
        case TextFileStatus::EndMarkInLine: why = "\\x1A, the byte that ends the text, cannot stand in a line"; break;
        }
        if (why) {
            fail(COMMAND_LINE, "%s:%zu:%zu: %s", r.where(), text.line, text.column, why);
            return std::nullopt;
        }
        c.bytes = std::move(text.bytes);
        break;
    }
    case FileKind::Tokenised:
    case FileKind::Ascii:
    case FileKind::Machine: c.bytes = std::move(host); break;
    case FileKind::AsciiUnended:
        c.bytes = std::move(host);
        c.bytes.push_back(END_MARK);
        break;
    case FileKind::MachineCode:
        if (!host.empty() && r.address + host.size() > ADDRESS_SPACE) {
            fail(COMMAND_LINE, "%s: %zu bytes loaded at 0x%04X would run past 0xFFFF", r.where(), host.size(), r.address);
            return std::nullopt;
        }
        if (!host.empty()) c.bytes = machine_code_file(r.address, host);
        break;
    }
    if (c.bytes.empty()) {
        fail(COMMAND_LINE, "%s: is empty; there is nothing to store", r.where());
        return std::nullopt;
    }
    if (c.bytes.size() > static_cast<std::size_t>(MAX_FILE_SIZE)) {
        fail(COMMAND_LINE, "%s: the file would take %zu bytes; a file of the machine holds at most %d", r.where(),
             c.bytes.size(), MAX_FILE_SIZE);
        return std::nullopt;
    }
    return c;
}

std::optional<NameKey> name_of(const Request& r)
{
    if (r.name) return new_name_operand(COMMAND_LINE, r.name);
    const std::optional<NameKey> key = default_file_name(r.file);
    if (!key) {
        fail(COMMAND_LINE, "%s: no file name can be made from this name; give NAME", r.file);
        return std::nullopt;
    }
    if (!accept_new_name(COMMAND_LINE, *key, "the name " + quoted(*key) + " made from " + r.file + " (give NAME)"))
        return std::nullopt;
    return key;
}

// Stores the file, or with `check_only` says only whether it may be stored under that name (0)
// or why not, writing nothing.
int store(BasicDisk& disk, const Request& r, const NameKey& typed, const Contents& c, bool check_only = false)
{
    // A file whose name matches but for case is the one NAME means: refused, or replaced with --force.
    const std::optional<NameKey> on_disk = file_name_on_disk(COMMAND_LINE, r.image, disk, typed);
    if (!on_disk) return EXIT_FAILED;
    const NameKey& key = *on_disk;
    const FileLookup existing = disk.lookup_file(key);
    const std::string name = quoted(key);
    // A file behind the directory's end mark is not replaced: the new one would stay hidden there.
    if (existing.slot && !disk.find_before_end_mark(key).slot)
        return fail(COMMAND_LINE,
                    "%s: a file %s stands behind the directory's end mark (morvane-ls shows it); nothing was written",
                    r.image, name.c_str());
    const bool protected_file = existing.slot && (existing.entry.attribute & ATTR_PROTECTED);
    if (existing.slot && !r.force)
        return fail(COMMAND_LINE, "%s: a file %s is on the disk%s; nothing was written (--force replaces it)", r.image,
                    name.c_str(), protected_file ? " and write-protected" : "");
    if (!existing.slot && existing.result != DiskResult::NotFound)
        return fail(COMMAND_LINE, "%s: the directory cannot be read: %s", r.image, result_text(existing.result));
    if (check_only) return 0;

    const std::int32_t need = disk.clusters_needed(static_cast<std::int32_t>(c.bytes.size()));
    const std::int32_t free = disk.count_free_clusters();
    // A write-protected file replaced with --force stays write-protected, as cp keeps the mode of
    // the file it writes over.
    const auto attribute = static_cast<std::uint8_t>(c.attribute | (protected_file ? ATTR_PROTECTED : 0));
    const DiskResult stored =
        existing.slot ? disk.replace_file(key, attribute, c.bytes) : disk.write_file(key, attribute, c.bytes);
    switch (stored) {
    case DiskResult::Ok: return 0;
    case DiskResult::DiskFull:
        return fail(COMMAND_LINE, "%s: not enough room for %s: it needs %d cluster%s, %d %s free%s", r.image, name.c_str(),
                    need, need == 1 ? "" : "s", free, free == 1 ? "is" : "are",
                    existing.slot ? " besides the old file's, kept until the new one is stored" : "");
    case DiskResult::SectorNotFound:
    case DiskResult::WriteFailed: break;
    default: return fail(COMMAND_LINE, "%s: %s was not stored: %s", r.image, name.c_str(), result_text(stored));
    }
    // The entry's write is the moment of the change: it tells which file the name now holds.
    const FileLookup now = disk.lookup_file(key);
    if (!existing.slot && now.slot)
        return fail(COMMAND_LINE, "%s: a write failed as the entry of %s was written; the disk holds it (morvane-ls "
                                  "shows it)",
                    r.image, name.c_str());
    // A sector the store needs is missing or may not be written: the store wrote nothing.
    const SlotLookup slot = existing.slot ? SlotLookup{DiskResult::Ok, existing.slot} : disk.find_free_entry();
    const std::optional<CylHeadSector> blocked =
        slot.slot ? disk.unwritable_for_store(static_cast<std::int32_t>(c.bytes.size()), *slot.slot) : std::nullopt;
    if (blocked && (!existing.slot || (now.slot && now.entry.first_cluster == existing.entry.first_cluster)))
        return fail(COMMAND_LINE, "%s: cylinder %d head %d sector %d, which storing %s needs, is missing from the image or "
                                  "shares its bytes with another record; nothing was written",
                    r.image, blocked->cylinder, blocked->head, blocked->sector, name.c_str());
    if (!existing.slot)
        return fail(COMMAND_LINE, "%s: a write failed; %s was not stored (morvane-ls reports any clusters left taken)",
                    r.image, name.c_str());
    if (now.slot && now.entry.first_cluster == existing.entry.first_cluster)
        return fail(COMMAND_LINE, "%s: a write failed; the old %s is still in place (morvane-ls reports any clusters "
                                  "left taken)",
                    r.image, name.c_str());
    return fail(COMMAND_LINE, "%s: %s was stored, but a write failed as the old file's clusters were freed: "
                              "morvane-ls reports them lost",
                r.image, name.c_str());
}

int put(const Request& r, StoreOpener& files)
{
    std::optional<std::vector<std::uint8_t>> host = read_request_file(r);
    if (!host) return EXIT_FAILED;
    const std::optional<NameKey> key = name_of(r);
    if (!key) return EXIT_FAILED;
    const std::optional<Contents> contents = convert(r, std::move(*host));
    if (!contents) return EXIT_FAILED;
    std::optional<BasicDisk> disk = open_for_writing(COMMAND_LINE, files, r.image, r.disk_number);
    if (!disk) return EXIT_FAILED;
    const int status = store(*disk, r, *key, *contents);
    if (status == 0 && !contents->note.empty()) std::fprintf(stderr, "%s\n", contents->note.c_str());
    if (status == 0) say_warnings(COMMAND_LINE, contents->warnings);
    return status;
}

// Several host files, each under the name made from its own. Every file is read and converted,
// and every name checked on the disk, before the first is stored; they are then stored one after
// another, each as put stores one, and the first that fails stops the rest.
int put_each(const Request& common, const std::vector<const char*>& paths, StoreOpener& files)
{
    struct Item {
        Request request;
        Contents contents;
        NameKey key;
    };
    std::vector<Item> items;
    bool refused = false;
    for (const char* path : paths) {
        Request r = common;
        r.file = path;
        r.name = nullptr;
        std::optional<std::vector<std::uint8_t>> host = read_request_file(r);
        const std::optional<NameKey> key = host ? name_of(r) : std::nullopt;
        std::optional<Contents> contents = key ? convert(r, std::move(*host)) : std::nullopt;
        if (!contents) {
            refused = true;
            continue;
        }
        for (const Item& other : items)
            if (other.key == *key) {
                fail(COMMAND_LINE, "%s and %s would both be stored as %s", other.request.file, path, quoted(*key).c_str());
                refused = true;
            }
        items.push_back({r, std::move(*contents), *key});
    }
    if (refused) return fail(COMMAND_LINE, "%s: nothing was written", common.image);

    std::optional<BasicDisk> disk = open_for_writing(COMMAND_LINE, files, common.image, common.disk_number);
    if (!disk) return EXIT_FAILED;
    for (const Item& item : items)
        if (store(*disk, item.request, item.key, item.contents, true) != 0) refused = true;
    if (refused) return fail(COMMAND_LINE, "%s: nothing was written", common.image);
    std::int32_t need = 0;
    bool replacing = false;
    for (const Item& item : items) {
        need += disk->clusters_needed(static_cast<std::int32_t>(item.contents.bytes.size()));
        if (disk->lookup_file(item.key).slot) replacing = true;
    }
    // Room for them all, when none replaces a file (whose clusters come back only after it).
    const std::int32_t free = disk->count_free_clusters();
    if (!replacing && need > free)
        return fail(COMMAND_LINE, "%s: not enough room for the %zu files: they need %d clusters, %d %s free; nothing "
                                  "was written",
                    common.image, items.size(), need, free, free == 1 ? "is" : "are");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (store(*disk, items[i].request, items[i].key, items[i].contents) == 0) {
            if (!items[i].contents.note.empty()) std::fprintf(stderr, "%s\n", items[i].contents.note.c_str());
            continue;
        }
        if (i + 1 < items.size())
            fail(COMMAND_LINE, "%s: %s and the files after it were not stored", common.image, items[i].request.file);
        return EXIT_FAILED;
    }
    return 0;
}

// True when a path names a file of the host (of any kind).
bool host_file_exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

}  // namespace

int run_put(int argc, char* argv[])
{
    StoreOpener files;
    return run_put(argc, argv, files);
}

int run_put(int argc, char* argv[], StoreOpener& files)
{
    Request r;
    bool conflicting = false;
    const auto choose = [&](FileKind kind) {
        if (r.kind && *r.kind != kind) conflicting = true;
        r.kind = kind;
        return true;
    };
    std::optional<int> disk;
    bool dialect_given = false;
    const Option options[] = {
        disk_option(disk),
        {"text", 0, false, [&](const char*) { return choose(FileKind::Text); }},
        {"tokenised", 0, false, [&](const char*) { return choose(FileKind::Tokenised); }},
        {"ascii", 0, false, [&](const char*) { return choose(FileKind::Ascii); }},
        {"machine", 0, true,
         [&](const char* value) {
             const std::optional<std::uint16_t> address = parse_address(value);
             if (!address) return false;
             r.address = *address;
             return choose(FileKind::MachineCode);
         }},
        flag("force", 'f', r.force),
        flag("tokenise", 0, r.tokenise),
        {"dialect", 0, true,
         [&](const char* value) {
             dialect_given = true;
             const std::optional<Dialect> dialect = dialect_named(value);
             if (dialect) r.tokenising.dialect = *dialect;
             return dialect.has_value();
         }},
        flag(KEEP_AS_NAMES_OPTION, 0, r.tokenising.keep_other_keywords),
    };
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (conflicting) return usage_error(COMMAND_LINE, "choose one of --text, --tokenised, --ascii and --machine", "");
    if (r.tokenise && r.kind)
        return usage_error(COMMAND_LINE, "--tokenise does not go with --text, --tokenised, --ascii or --machine", "");
    if (!r.tokenise && (dialect_given || r.tokenising.keep_other_keywords))
        return usage_error(COMMAND_LINE, "--dialect and --keep-as-names go with --tokenise", "");
    if (operands.size() < 2) return usage_error(COMMAND_LINE, "expected IMAGE and FILE", "");
    r.disk_number = disk.value_or(1);
    r.image = operands[0];
    // IMAGE FILE NAME as always, unless NAME is itself the path of a host file (as when a shell
    // pattern gave two files): then, as with three or more, every operand is a FILE.
    const bool each = operands.size() > 3 || (operands.size() == 3 && host_file_exists(operands[2]));
    if (each) {
        for (std::size_t i = 1; i < operands.size(); ++i)
            if (std::strcmp(operands[i], STANDARD_INPUT) == 0)
                return usage_error(COMMAND_LINE, "standard input (-) goes alone, with NAME", "");
        return finish_output(COMMAND_LINE, put_each(r, {operands.begin() + 1, operands.end()}, files));
    }
    r.file = operands[1];
    r.name = operands.size() > 2 ? operands[2] : nullptr;
    if (r.from_standard_input() && !r.name) return usage_error(COMMAND_LINE, "standard input (-) needs NAME", "");
    return finish_output(COMMAND_LINE, put(r, files));
}

}  // namespace tools
