// morvane-list: prints one BASIC program as UTF-8 text, as the machine's LIST shows it: a file of
// an N88-BASIC disk in a D88 image, or a tokenised program held in a host file.
//
// The image is opened read-only. A tokenised file (attribute 0x80) goes through the lister of
// tokenised programs, a text file (attribute 0x00) through the text lister; machine code (0x01)
// and encrypted programs (0x20) are refused. A damaged program is listed as far as it can be, its
// damage shown in braces, and the run then fails.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "basic/listing.h"
#include "basic/tokens.h"
#include "common/little_endian.h"
#include "common/n88_file.h"
#include "common/version.h"
#include "disk/disk.h"
#include "common/text/names.h"
#include "disk/names.h"
#include "common/unique_fd.h"
#include "tape/t88_format.h"
#include "tape/tape_file.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_selection.h"
#include "tools/file_contents.h"

namespace {

constexpr const char* PROGRAM = "morvane-list";
constexpr int EXIT_OK = 0;
using tools::STANDARD_INPUT;

constexpr const char* USAGE[] = {"[--disk N] [--crlf] [--dialect n|n88] IMAGE NAME...",
                                 "[--crlf] [--dialect n|n88] --file FILE|-"};

void print_details()
{
    std::printf("\n"
                "Prints the BASIC program NAME of the N88-BASIC disk in the D88 image IMAGE as\n"
                "UTF-8 text, one line per program line, as the machine's LIST shows it. NAME is\n"
                "written as morvane-ls shows it (HELLO, HELLO.001), or is a quoted shell\n"
                "pattern ('*.BAS', '*' for every one). Several programs are each headed by\n"
                "\"==> NAME <==\". Tokenised and text (ASCII) programs are\n"
                "listed; machine code and encrypted (\",P\") files are refused (passed over by\n"
                "a pattern). The image is only read.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (default 1)\n"
                "  --crlf         end the lines with CR LF instead of LF\n"
                "  --dialect n|n88\n"
                "                 list a tokenised program with N-BASIC's keywords (n: the\n"
                "                 PC-8001's, and the PC-8801's N mode) or N88-BASIC's (n88);\n"
                "                 by default its first link tells (0x8000 or more: N-BASIC),\n"
                "                 and an N-BASIC program is said so on standard error\n"
                "  --file FILE    list the program held in FILE (- for standard input):\n"
                "                 tokenised, or an ASCII save, such as one taken off a tape\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when the program was listed whole, 1 when it is damaged (it is\n"
                "listed as far as it can be), not on the disk, not a BASIC program, or cannot\n"
                "be read (or when standard output cannot be written), 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details, tools::ClosedPipe::Stop};

struct Request {
    std::optional<int> disk;  // --disk: none goes with --file
    LineEnd end = LineEnd::Lf;
    std::optional<Dialect> dialect;  // none: by the program's first link
    const char* file = nullptr;  // --file: the host file, or "-"
    const char* image = nullptr;
    std::vector<const char*> names;
};

// The listing goes to standard output in the pieces the lister hands on, as it makes them. The
// pieces are large, so standard output is left unbuffered: each is one write, and a write error
// still marks the stream for finish_output.
class StandardOutput final : public TextSink {
public:
    StandardOutput() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
    void put(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

// Says on standard error what damage the listing printed shows; `where` names the program in
// that message. The exit status.
int report_damage(const ListingResult& listed, const std::string& where)
{
    if (!listed.damaged()) return EXIT_OK;
    // The listing comes first where both streams go to one place.
    std::fflush(stdout);
    switch (listed.damage) {
    case Damage::None: break;
    case Damage::Escape:
        return tools::fail(COMMAND_LINE, "%s: damaged program: the byte at offset %zu has no meaning there; it is "
                           "shown in braces",
                           where.c_str(), listed.damage_at);
    case Damage::CutLine:
        return tools::fail(COMMAND_LINE, "%s: damaged program: the data ends inside the line at offset %zu",
                           where.c_str(), listed.damage_at);
    case Damage::NoEndMark:
        return tools::fail(COMMAND_LINE, "%s: damaged program: the text has no end mark (0x1A)", where.c_str());
    }
    return tools::EXIT_FAILED;
}

// The whole of a host file, or of standard input for "-".
std::optional<std::vector<std::uint8_t>> read_host_file(const char* path, int& error)
{
    const bool stdin_wanted = std::strcmp(path, STANDARD_INPUT) == 0;
    UniqueFd owned;
    if (!stdin_wanted) {
        owned = UniqueFd(::open(path, O_RDONLY | O_CLOEXEC));
        if (!owned) {
            error = errno;
            return std::nullopt;
        }
    }
    const int fd = stdin_wanted ? STDIN_FILENO : owned.get();
    // Room for a regular file whole and the read that finds its end, so that it is read once.
    constexpr std::size_t FIRST_ROOM = 65536;
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<std::uint8_t> bytes(sized ? static_cast<std::size_t>(st.st_size) + 1 : FIRST_ROOM);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// The dialect asked for, or the one the program's first link shows: N-BASIC keeps its text from
// 0x8021, N88-BASIC from 0x0001. A guess of N-BASIC is said on standard error, which an N88
// listing leaves as it was.
Dialect listing_dialect(const Request& r, std::span<const std::uint8_t> program, const std::string& where)
{
    if (r.dialect) return *r.dialect;
    const Dialect guessed = dialect_of(program);
    if (guessed == Dialect::N)
        std::fprintf(stderr,
                     "%s: %s: listed as N-BASIC, as its first line link 0x%04X (0x8000 or more) shows; "
                     "--dialect n88 lists it as N88-BASIC\n",
                     PROGRAM, where.c_str(), read_le16(program.data()));
    return guessed;
}

int list_host_file(const Request& r)
{
    int error = 0;
    const std::optional<std::vector<std::uint8_t>> bytes = read_host_file(r.file, error);
    const std::string where = std::strcmp(r.file, STANDARD_INPUT) == 0 ? "standard input" : r.file;
    if (!bytes) return tools::fail(COMMAND_LINE, "%s: cannot read: %s", where.c_str(), std::strerror(error));
    StandardOutput out;
    // An ASCII save (a text save taken off a tape or a disk) is listed as the disk's text files
    // are; so are its lines without the 0x1A, as get --trim leaves them, the end mark given back.
    if (tools::is_ascii_save(*bytes)) return report_damage(list_ascii(*bytes, out, r.end), where);
    if (tools::is_ascii_text(*bytes)) {
        std::vector<std::uint8_t> save = *bytes;
        save.push_back(END_MARK);
        return report_damage(list_ascii(save, out, r.end), where);
    }
    const Dialect dialect = listing_dialect(r, *bytes, where);
    return report_damage(list_tokenised(*bytes, out, r.end, dialect), where);
}

bool holds_tape_header(std::span<const std::uint8_t> bytes)
{
    for (std::size_t at = 0; at + TAPE_HEADER_SIZE <= bytes.size(); ++at)
        if (is_tape_header(bytes.data() + at)) return true;
    return false;
}

// The BASIC disk of the image, or a message on standard error and nothing.
std::optional<BasicDisk> open_disk(const Request& r)
{
    StoreOpener files;
    std::optional<DiskImage> image = tools::open_image(COMMAND_LINE, files, r.image, r.disk.value_or(1), Access::ReadOnly);
    if (!image) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(image->file_size(), D88_HEADER_SIZE));
    if (has_t88_signature({image->header().data(), start})) {
        tools::fail(COMMAND_LINE, "%s: is a T88 tape image, not a D88 disk image", r.image);
        return std::nullopt;
    }
    // A file that is no BASIC disk but holds a tape header block near its start is a raw CMT stream.
    const std::uint8_t media = image->file_size() < D88_HEADER_SIZE ? 0xFF : image->media_type();
    if (media != MEDIA_2D && media != MEDIA_2HD && holds_tape_header({image->header().data(), start})) {
        tools::fail(COMMAND_LINE, "%s: is a raw CMT tape stream, not a D88 disk image (morvane-tape lists it)", r.image);
        return std::nullopt;
    }
    if (image->file_size() < D88_HEADER_SIZE) {
        tools::fail(COMMAND_LINE, "%s: not a D88 disk image: shorter than the %zu-byte D88 header", r.image,
                    D88_HEADER_SIZE);
        return std::nullopt;
    }
    std::optional<BasicDisk> disk = tools::basic_disk_for_reading(COMMAND_LINE, r.image, std::move(*image));
    if (!disk) return std::nullopt;
    // BasicDisk::open leaves an unreadable FAT all zero, which would read as chains into cluster 0.
    if (!disk->load_fat()) {
        const FatPlace place = disk->fat_place();
        tools::fail(COMMAND_LINE, "%s: the FAT cannot be read (cylinder %d head %d sector %d)", r.image,
                          place.cylinder, place.head, place.sectors[0]);
        return std::nullopt;
    }
    return disk;
}

// The live entry NAME means, as every command looks a name up; reported when there is none.
std::optional<DirectoryEntry> find_entry(BasicDisk& disk, const Request& r, const char* name, const std::string& where)
{
    const std::optional<NameKey> key = parse_display_name(name);
    if (!key) {
        tools::fail(COMMAND_LINE, "%s: no such file on the disk: not a name as morvane-ls shows one: %s", where.c_str(),
                    display_name_fault(name).c_str());
        return std::nullopt;
    }
    const std::optional<NameKey> on_disk = tools::file_name_on_disk(COMMAND_LINE, r.image, disk, *key);
    if (!on_disk) return std::nullopt;
    const FileLookup found = disk.lookup_file(*on_disk);
    switch (found.result) {
    case DiskResult::Ok: return found.entry;
    case DiskResult::NotFound:
        tools::fail(COMMAND_LINE, "%s: %s", where.c_str(), tools::lookup_text(disk, *on_disk, found.result).c_str());
        break;
    default:
        tools::fail(COMMAND_LINE, "%s: a directory sector cannot be read before the name is found", where.c_str());
        break;
    }
    return std::nullopt;
}

// Lists the program of one entry; `where` names it in messages.
int list_entry(BasicDisk& disk, const Request& r, const DirectoryEntry& entry, const std::string& where)
{
    if (entry.attribute & ATTR_MACHINE)
        return tools::fail(COMMAND_LINE, "%s: is a machine-code file (attribute 0x%02X), not a BASIC program",
                           where.c_str(), entry.attribute);
    if (entry.attribute & ATTR_ENCRYPTED)
        return tools::fail(COMMAND_LINE, "%s: is saved encrypted (\",P\", attribute 0x%02X) and cannot be listed",
                           where.c_str(), entry.attribute);

    const FileBytes file = disk.read_file(entry);
    switch (file.result) {
    case DiskResult::Ok: break;
    case DiskResult::BadChain:
        return tools::fail(COMMAND_LINE,
                           "%s: its cluster chain from cluster %d is broken (a free or reserved cluster, a loop, "
                           "a cluster off the disk or a bad last-cluster value)",
                           where.c_str(), entry.first_cluster);
    default:
        return tools::fail(COMMAND_LINE, "%s: a data sector of the file is not in the image", where.c_str());
    }
    StandardOutput out;
    const ListingResult listed = entry.attribute & ATTR_TOKENISED
                                     ? list_tokenised(file.bytes, out, r.end, listing_dialect(r, file.bytes, where))
                                     : list_ascii(file.bytes, out, r.end);
    return report_damage(listed, where);
}

bool is_program(const DirectoryEntry& entry) { return !(entry.attribute & (ATTR_MACHINE | ATTR_ENCRYPTED)); }

int list_disk_file(const Request& r)
{
    std::optional<BasicDisk> disk = open_disk(r);
    if (!disk) return tools::EXIT_FAILED;
    if (r.names.size() == 1 && !tools::is_pattern(r.names[0])) {
        const std::string where = std::string(r.image) + ": " + r.names[0];
        const std::optional<DirectoryEntry> entry = find_entry(*disk, r, r.names[0], where);
        return entry ? list_entry(*disk, r, *entry, where) : tools::EXIT_FAILED;
    }

    // Several programs: each NAME looked up as above, each pattern matched against every file (the
    // machine code and encrypted files it matches are passed over). A program that cannot be
    // listed is reported, and the rest listed.
    int status = 0;
    std::vector<DirectoryEntry> entries;
    const auto add_matching = [&](const char* pattern) {
        const std::optional<std::vector<NameKey>> matched = tools::files_matching(*disk, pattern);
        if (!matched) {
            status = tools::fail(COMMAND_LINE, "%s: a directory sector cannot be read", r.image);
            return;
        }
        std::size_t programs = 0;
        for (const NameKey& key : *matched) {
            const FileLookup found = disk->lookup_file(key);
            if (!found.slot || !is_program(found.entry)) continue;
            entries.push_back(found.entry);
            ++programs;
        }
        if (programs == 0) status = tools::fail(COMMAND_LINE, "%s: no BASIC program matches '%s'", r.image, pattern);
    };
    for (const char* name : r.names) {
        if (tools::is_pattern(name)) {
            add_matching(name);
            continue;
        }
        const std::optional<DirectoryEntry> entry = find_entry(*disk, r, name, std::string(r.image) + ": " + name);
        if (entry) entries.push_back(*entry);
        else status = tools::EXIT_FAILED;
    }
    const bool headed = entries.size() > 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = display_name(entries[i].name);
        // Headed as head(1) heads each of several files, an empty line between them.
        if (headed) std::printf("%s==> %s <==%s", i > 0 ? (r.end == LineEnd::CrLf ? "\r\n" : "\n") : "", name.c_str(),
                                r.end == LineEnd::CrLf ? "\r\n" : "\n");
        if (list_entry(*disk, r, entries[i], std::string(r.image) + ": " + name) != 0) status = tools::EXIT_FAILED;
    }
    return status;
}

// Reads the command line into r: -1 when the run is to go on, otherwise the exit status.
int read_request(int argc, char* argv[], Request& r)
{
    const tools::Option options[] = {
        tools::disk_option(r.disk),
        {"crlf", 0, false,
         [&](const char*) {
             r.end = LineEnd::CrLf;
             return true;
         }},
        tools::path_option("file", r.file),
        {"dialect", 0, true,
         [&](const char* value) {
             r.dialect = dialect_named(value);
             return r.dialect.has_value();
         }},
    };
    std::vector<const char*> operands;
    const int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return status;
    if (r.file) {
        if (r.disk) return tools::usage_error(COMMAND_LINE, "--disk does not go with --file", "");
        if (!operands.empty()) return tools::usage_error(COMMAND_LINE, "no operand goes with --file: ", operands[0]);
        return -1;
    }
    if (operands.size() < 2) return tools::usage_error(COMMAND_LINE, operands.empty() ? "no image given" : "no name given", "");
    r.image = operands[0];
    r.names.assign(operands.begin() + 1, operands.end());
    return -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    Request request;
    const int status = read_request(argc, argv, request);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    return tools::finish_output(COMMAND_LINE, request.file ? list_host_file(request) : list_disk_file(request));
}
