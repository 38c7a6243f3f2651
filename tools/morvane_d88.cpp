// morvane-d88: the D88 file as a container of disks. Lists its disks with their headers; sets or
// clears a disk's write-protect flag (header byte 0x1A) and its name (bytes 0x00-0x10); takes one
// disk out as a D88 file of its own; puts the disks of another D88 file in at a position.
//
// A header change is one write of the bytes it changes and a barrier, under the lock every writer
// takes. A disk is put in by writing the whole file anew beside it and renaming it into place,
// under the same lock, so that a stop at any moment leaves the old file or the new one whole; a
// tool that was waiting for the lock opens the new file (FileStore::open). Nothing but these bytes
// is ever written, and a taken-out disk goes to a new file, never over one.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/file_store.h"
#include "common/little_endian.h"
#include "common/text/names.h"
#include "common/version.h"
#include "disk/d88_format.h"
#include "disk/d88_image.h"
#include "tools/command_line.h"
#include "tools/json_writer.h"
#include "tools/output_file.h"

namespace {

constexpr const char* PROGRAM = "morvane-d88";
constexpr long long JSON_VERSION = 1;
// Only this value is written; in reading, list() takes any flag other than zero as protected.
constexpr std::uint8_t WRITE_PROTECTED = 0x10;  // the value the header's flag takes when set
// The field is 17 bytes (0x00-0x10), which leaves 16 for the characters.
constexpr std::size_t MAX_NAME = D88_NAME_SIZE - 1;  // a zero byte after the name ends it

constexpr const char* USAGE[] = {"[--json] IMAGE", "[--disk N] [--protect | --unprotect] [--name TEXT] IMAGE",
                                 "--disk N --extract OUTPUT IMAGE", "[--disk N] --insert FILE IMAGE"};

void print_details()
{
    std::printf("\n"
                "Lists the disks of the D88 file IMAGE (a file may hold several, one after\n"
                "another), or changes one disk's D88 header, or takes a disk out, or puts disks\n"
                "in.\n"
                "\n"
                "  --json           the list as one JSON document\n"
                "  --disk N         the Nth disk (from 1; default 1, for --insert the end)\n"
                "  --protect        set the disk's write-protect flag (header byte 0x1A), which\n"
                "                   every morvane tool honours\n"
                "  --unprotect      clear it\n"
                "  --name TEXT      the disk's name in its header: up to 16 printable ASCII\n"
                "                   characters (an empty TEXT clears it)\n"
                "  --extract OUTPUT write disk N alone to the new D88 file OUTPUT\n"
                "  --insert FILE    put the disks of the D88 file FILE in, so that the first of\n"
                "                   them is disk N; IMAGE is written anew and renamed into place\n"
                "  -h, --help       show this help and exit\n"
                "  -V, --version    show the version and exit\n"
                "\n"
                "Exit status: 0 when it was done, 1 when it was not (IMAGE or FILE is no D88\n"
                "file, no such disk, OUTPUT exists, a write failed), 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

// One disk of the file, as its header describes it.
struct DiskInfo {
    // The part of the file that belongs to this disk; `end` is the offset just past its last byte,
    // so end - start is its length.
    DiskExtent extent;
    std::uint32_t size_field = 0;
    std::uint8_t media_type = 0;
    std::uint8_t write_protect = 0;
    std::vector<std::uint8_t> name;  // up to its first zero byte
    // False when the extent is shorter than a header or the header could not be read in full. The
    // fields above then keep their zeros, which say nothing about the disk, so test this before
    // relying on them.
    bool whole_header = false;
};

// Gives one entry for each extent, in the order of disk_extents(), so that index 0 is disk 1. A
// piece too short for a header keeps its entry and its number; the functions that change or copy a
// disk turn it down later.
std::vector<DiskInfo> disks_of(const ByteStore& store)
{
    std::vector<DiskInfo> disks;
    for (const DiskExtent& e : disk_extents(store)) {
        DiskInfo d;
        d.extent = e;
        std::vector<std::uint8_t> header(D88_HEADER_SIZE, 0);
        // The length is tested before the read, so that a short extent never takes bytes from
        // beyond its end as its header.
        d.whole_header = e.end - e.start >= D88_HEADER_SIZE && store.read_at(e.start, header) == header.size();
        if (d.whole_header) {
            d.size_field = read_le32(&header[D88_DISK_SIZE_AT]);
            d.media_type = header[D88_MEDIA_TYPE_AT];
            d.write_protect = header[D88_WRITE_PROTECT_AT];
            const auto name = header.begin() + D88_NAME_AT;
            // A name that fills the whole field without a zero byte ends at the field's end, since
            // the search goes no further.
            d.name.assign(name, std::find(name, name + D88_NAME_SIZE, 0));
        }
        disks.push_back(std::move(d));
    }
    return disks;
}

// The bytes of the disk alone: up to the size its header gives, when the file holds that much.
std::uint64_t disk_length(const DiskInfo& d)
{
    const std::uint64_t held = d.extent.end - d.extent.start;
    // A size field smaller than a header or larger than what the file holds is not believed, and
    // the whole extent counts. With 350,000 bytes held, a field of 348,848 gives 348,848, while
    // 400,000 or 0 gives 350,000.
    return d.size_field >= D88_HEADER_SIZE && d.size_field < held ? d.size_field : held;
}

// Returns null for a type without a name here; list() then shows the number in hex in the table,
// or null beside the raw "media_type" in the JSON.
const char* media_text(std::uint8_t media_type)
{
    switch (media_type) {
    case MEDIA_2D: return "2D";
    case MEDIA_2HD: return "2HD";
    case 0x10: return "2DD";
    case D88_MEDIA_1DD: return "1DD";
    default: return nullptr;
    }
}

// Opens a path for the rest of this tool, or prints why not and returns nothing, so callers only
// pass the failure on. The lock goes with the returned store: it is held as long as the store
// lives, which extract() and insert() rely on.
std::optional<std::unique_ptr<ByteStore>> open_store(const char* path, Access access)
{
    StoreOpener files;
    // Has to come before the open, because that is where a wait for the lock would happen, with
    // nothing on the screen to explain it.
    tools::say_when_waiting_for_lock(COMMAND_LINE, path, access);
    OpenedStore opened = files.open_image(path, access);
    if (!opened.store) {
        if (opened.error == StoreError::IsDirectory)
            tools::fail(COMMAND_LINE, "%s: is a directory, not a D88 file", path);
        else
            tools::fail(COMMAND_LINE, "%s: cannot open: %s", path, std::strerror(opened.system_error));
        return std::nullopt;
    }
    if (!opened.store->regular_file()) {
        tools::fail(COMMAND_LINE, "%s: not a regular file, so no D88 file", path);
        return std::nullopt;
    }
    // Only the length is tested here: any regular file at least as long as one header passes, and
    // its contents are judged by the functions that read the headers.
    if (opened.store->size() < D88_HEADER_SIZE) {
        tools::fail(COMMAND_LINE, "%s: not a D88 file: shorter than the %zu-byte D88 header", path, D88_HEADER_SIZE);
        return std::nullopt;
    }
    return std::move(opened.store);
}

int list(const char* path, bool json)
{
    const std::optional<std::unique_ptr<ByteStore>> store = open_store(path, Access::ReadOnly);
    if (!store) return tools::EXIT_FAILED;
    const std::vector<DiskInfo> disks = disks_of(**store);
    if (json) {
        tools::JsonWriter out(stdout);
        out.begin_object();
        out.member("version", JSON_VERSION);
        out.member("image", std::string(path));
        out.member("file_bytes", static_cast<long long>((*store)->size()));
        out.key("disks");
        out.begin_array();
        // Disks are numbered from 1 as --disk takes them, so index 0 is printed as 1, here and in
        // the table below.
        for (std::size_t i = 0; i < disks.size(); ++i) {
            const DiskInfo& d = disks[i];
            out.begin_object();
            out.member("number", static_cast<long long>(i + 1));
            out.member("offset", static_cast<long long>(d.extent.start));
            // "bytes" is the length that --extract would copy and "size_field" the header's raw
            // number; they differ when the header gives a size that disk_length() does not accept.
            out.member("bytes", static_cast<long long>(disk_length(d)));
            out.member("size_field", static_cast<long long>(d.size_field));
            out.member("media_type", d.media_type);
            out.key("media");
            if (media_text(d.media_type)) out.string(media_text(d.media_type));
            else out.null();
            out.flag("write_protected", d.write_protect != 0);
            out.member("name", name_text(d.name.data(), d.name.size()));
            out.end_object();
        }
        out.end_array();
        out.end_object();
        std::fputc('\n', stdout);
        return 0;
    }
    std::printf("DISK     OFFSET      BYTES  MEDIA  PROTECTED  NAME\n");
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const DiskInfo& d = disks[i];
        // Room for the longest text: "0x" and two hex digits take five bytes with the final zero.
        char media[8];
        if (media_text(d.media_type)) std::snprintf(media, sizeof media, "%s", media_text(d.media_type));
        else std::snprintf(media, sizeof media, "0x%02X", d.media_type);
        std::printf("%4zu %10llu %10llu  %-5s  %-9s  %s\n", i + 1, static_cast<unsigned long long>(d.extent.start),
                    static_cast<unsigned long long>(disk_length(d)), media, d.write_protect ? "yes" : "no",
                    name_text(d.name.data(), d.name.size()).c_str());
    }
    return 0;
}

// The disk numbered `number` of the file, or a message and nothing.
const DiskInfo* disk_numbered(const char* path, const std::vector<DiskInfo>& disks, int number)
{
    if (number < 1 || static_cast<std::size_t>(number) > disks.size()) {
        tools::fail(COMMAND_LINE, "%s: the file holds no disk %d (it holds %zu)", path, number, disks.size());
        return nullptr;
    }
    // The result points into the caller's vector, so `disks` must outlive it and must not be
    // changed while it is in use.
    const DiskInfo& d = disks[static_cast<std::size_t>(number - 1)];
    if (!d.whole_header) {
        tools::fail(COMMAND_LINE, "%s: disk %d is shorter than the %zu-byte D88 header", path, number, D88_HEADER_SIZE);
        return nullptr;
    }
    return &d;
}

// What to change in one header. An empty `protect` and a null `name` each leave their field as it
// is, while a `protect` that holds false clears the flag and an empty `name` clears the name.
struct HeaderChange {
    std::optional<bool> protect;
    const char* name = nullptr;
};

int change_header(const char* path, int number, const HeaderChange& change)
{
    // The name is checked and padded before the file is opened, so a bad one is turned down
    // without waiting for the lock and before the flag is touched.
    std::vector<std::uint8_t> name;
    if (change.name) {
        // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they are
        // below 0x20, as positive ones above 0x7E.
        for (const char* p = change.name; *p; ++p)
            if (*p < 0x20 || *p > 0x7E)
                return tools::fail(COMMAND_LINE, "'%s': a disk name here is printable ASCII (0x20-0x7E) alone",
                                   change.name);
        name.assign(change.name, change.name + std::strlen(change.name));
        if (name.size() > MAX_NAME)
            return tools::fail(COMMAND_LINE, "'%s': a disk name holds at most %zu characters", change.name, MAX_NAME);
        // Filled up to the whole field, so that nothing of a longer old name stays behind: "GAMES"
        // is written as 5 letters and 12 zero bytes. An empty name becomes 17 zero bytes.
        name.resize(D88_NAME_SIZE, 0);
    }
    std::optional<std::unique_ptr<ByteStore>> store = open_store(path, Access::ReadWrite);
    if (!store) return tools::EXIT_FAILED;
    const std::vector<DiskInfo> disks = disks_of(**store);
    const DiskInfo* d = disk_numbered(path, disks, number);
    if (!d) return tools::EXIT_FAILED;
    bool written = true;
    // Tests whether a change was asked for, not its direction; the value inside is read on the
    // next line. Mixing the two up would make --unprotect do nothing.
    if (change.protect) {
        const std::uint8_t flag = *change.protect ? WRITE_PROTECTED : 0x00;
        written = (*store)->write_at(d->extent.start + D88_WRITE_PROTECT_AT, {&flag, 1});
    }
    // Skipped when the flag could not be written, so that errno still belongs to the write that
    // failed. One sync() below covers both writes.
    if (written && change.name) written = (*store)->write_at(d->extent.start + D88_NAME_AT, name);
    if (!written || !(*store)->sync())
        return tools::fail(COMMAND_LINE, "%s: the write of disk %d's header failed: %s", path, number, std::strerror(errno));
    return 0;
}

// Reads a range into memory in full or gives nothing; a short read counts as a failure, so no
// caller can pass on a truncated disk. Reaching the end of the file early need not set errno, and
// EIO is then reported.
std::optional<std::vector<std::uint8_t>> read_bytes(const ByteStore& store, std::uint64_t from, std::uint64_t length,
                                                    const char* path)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (store.read_at(from, bytes) != bytes.size()) {
        tools::fail(COMMAND_LINE, "%s: cannot read: %s", path, std::strerror(errno ? errno : EIO));
        return std::nullopt;
    }
    return bytes;
}

int extract(const char* path, int number, const char* output)
{
    // Declared outside the block because the bytes must outlive the store they are read from.
    std::vector<std::uint8_t> bytes;
    {
        const std::optional<std::unique_ptr<ByteStore>> store = open_store(path, Access::ReadOnly);
        if (!store) return tools::EXIT_FAILED;
        const std::vector<DiskInfo> disks = disks_of(**store);
        const DiskInfo* d = disk_numbered(path, disks, number);
        if (!d) return tools::EXIT_FAILED;
        // Copies disk_length() bytes and not the whole extent, so bytes after the size that the
        // header gives do not end up in the new file.
        std::optional<std::vector<std::uint8_t>> read = read_bytes(**store, d->extent.start, disk_length(*d), path);
        if (!read) return tools::EXIT_FAILED;
        bytes = std::move(*read);
    }  // the lock is released before the output is written
    std::string base;
    const UniqueFd folder = tools::open_folder_of(output, &base);
    if (!folder) return tools::fail(COMMAND_LINE, "%s: cannot open its folder: %s", output, std::strerror(errno));
    // The bytes are written in full to a staged file in the output's own folder and get the name
    // OUTPUT only in place_new(). No one can meet a half-written file under that name.
    tools::StagedFile staged(folder.get(), base);
    if (!staged.ok()) return tools::fail(COMMAND_LINE, "%s: cannot create: %s", output, std::strerror(errno));
    if (!staged.write(bytes)) return tools::fail(COMMAND_LINE, "%s: write failed: %s; nothing was left", output, std::strerror(errno));
    // An existing OUTPUT is told apart from a failed write, because only the latter has a system
    // error worth printing.
    switch (staged.place_new(base)) {
    case tools::StagedFile::Placed::Done: return 0;
    case tools::StagedFile::Placed::Exists:
        return tools::fail(COMMAND_LINE, "%s: exists; it was left untouched", output);
    case tools::StagedFile::Placed::Failed: break;
    }
    return tools::fail(COMMAND_LINE, "%s: write failed: %s; nothing was left", output, std::strerror(errno));
}

// True when every disk of the file ends where its header says, so that the disks chain exactly
// and a disk put after the last is found; otherwise says why not.
bool chains_exactly(const char* path, const std::vector<DiskInfo>& disks, std::size_t upto)
{
    // Only the first `upto` disks matter: to put one in as disk 3, insert() passes 2 and so checks
    // disks 1 and 2. With 0, for a new first disk, nothing is checked.
    for (std::size_t i = 0; i < upto && i < disks.size(); ++i) {
        const DiskInfo& d = disks[i];
        // The header must be whole as well, since without it the size field is just the default
        // zero. Extra bytes after a disk fail here too, although disk_length() would simply leave
        // them out.
        if (!d.whole_header || d.size_field != d.extent.end - d.extent.start) {
            tools::fail(COMMAND_LINE, "%s: disk %zu's header gives %u bytes, the file holds %llu for it; a disk cannot "
                                      "be put after it",
                        path, i + 1, d.size_field, static_cast<unsigned long long>(d.extent.end - d.extent.start));
            return false;
        }
    }
    return true;
}

int insert(const char* path, std::optional<int> position, const char* file)
{
    // FILE is read into memory and closed before IMAGE is opened for writing, so the two are never
    // held at once, even when both names lead to the same file. Its disks must all chain exactly,
    // as other disks may come to stand behind the last of them.
    std::vector<std::uint8_t> added;
    {
        const std::optional<std::unique_ptr<ByteStore>> store = open_store(file, Access::ReadOnly);
        if (!store) return tools::EXIT_FAILED;
        const std::vector<DiskInfo> disks = disks_of(**store);
        if (!chains_exactly(file, disks, disks.size())) return tools::EXIT_FAILED;
        std::optional<std::vector<std::uint8_t>> read = read_bytes(**store, 0, (*store)->size(), file);
        if (!read) return tools::EXIT_FAILED;
        added = std::move(*read);
    }

    // The new file is written beside the one the name leads to (through a link), under its lock.
    char* real = ::realpath(path, nullptr);
    if (!real) return tools::fail(COMMAND_LINE, "%s: cannot open: %s", path, std::strerror(errno));
    // realpath() allocates the string it returns, so it is copied and freed at once, before any of
    // the returns below. Renaming over the resolved path replaces the file itself; over a link it
    // would replace the link.
    const std::string target = real;
    std::free(real);
    // Kept open to the end of the function: its lock must cover the reading of the old bytes as
    // well as the rename, or another writer's change in between would be lost.
    std::optional<std::unique_ptr<ByteStore>> store = open_store(target.c_str(), Access::ReadWrite);
    if (!store) return tools::EXIT_FAILED;
    const std::vector<DiskInfo> disks = disks_of(**store);
    const std::size_t count = disks.size();
    // Without --disk the new disks go behind the last one. Position count + 1 is therefore valid
    // here, although disk_numbered() would turn it down.
    const int at = position.value_or(static_cast<int>(count + 1));
    if (at < 1 || static_cast<std::size_t>(at) > count + 1)
        return tools::fail(COMMAND_LINE, "%s: the file holds %zu disk%s: --disk for --insert is 1 to %zu", path, count,
                           count == 1 ? "" : "s", count + 1);
    // The disks before the new ones must end where their headers say, or the new ones are not
    // found behind them.
    if (!chains_exactly(path, disks, static_cast<std::size_t>(at - 1))) return tools::EXIT_FAILED;
    // The offset where the file is cut. With two disks of 348,848 bytes each, position 1 gives 0,
    // position 2 gives 348,848 and position 3 the file's size; the last has no entry in `disks`,
    // hence the separate case.
    const std::uint64_t split = static_cast<std::size_t>(at) <= count ? disks[static_cast<std::size_t>(at - 1)].extent.start
                                                                      : (*store)->size();
    // Either part may be empty: this one when the new disks go first, the other when they go last.
    std::optional<std::vector<std::uint8_t>> before = read_bytes(**store, 0, split, path);
    // Not read when the first part failed, so that the one test below covers both and only one
    // message is printed.
    std::optional<std::vector<std::uint8_t>> after =
        before ? read_bytes(**store, split, (*store)->size() - split, path) : std::nullopt;
    if (!after) return tools::EXIT_FAILED;

    // The new file takes the place of the old one under its name, so the old mode has to be
    // carried over, or the file would change its permissions with each insert.
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return tools::fail(COMMAND_LINE, "%s: cannot open: %s", path, std::strerror(errno));
    std::string base;
    const UniqueFd folder = tools::open_folder_of(target, &base);
    if (!folder) return tools::fail(COMMAND_LINE, "%s: cannot open its folder: %s", path, std::strerror(errno));
    tools::StagedFile staged(folder.get(), base);
    if (!staged.ok()) return tools::fail(COMMAND_LINE, "%s: cannot create a file beside it: %s", path, std::strerror(errno));
    // The order of the writes is the order of the disks in the new file, and the first failure
    // stops the rest. IMAGE itself has not been touched yet, which the message depends on.
    if (!staged.set_mode(st.st_mode & 07777) || !staged.write(*before) || !staged.write(added) || !staged.write(*after))
        return tools::fail(COMMAND_LINE, "%s: write failed: %s; it was left as it was", path, std::strerror(errno));
    // The one step that changes what IMAGE's name leads to; the store opened above still refers to
    // the old file and must not be used for the new one.
    if (!staged.place_over(base))
        return tools::fail(COMMAND_LINE, "%s: cannot replace: %s; it was left as it was", path, std::strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::optional<int> disk;
    bool json = false;
    bool protect = false;
    bool unprotect = false;
    const char* name = nullptr;
    const char* extract_to = nullptr;
    const char* insert_from = nullptr;
    const tools::Option options[] = {
        tools::disk_option(disk),
        tools::flag("json", 0, json),
        tools::flag("protect", 0, protect),
        tools::flag("unprotect", 0, unprotect),
        {"name", 0, true,
         [&](const char* value) {
             // Any text is accepted here, an empty one too; change_header() checks the characters
             // and the length.
             name = value;
             return true;
         }},
        tools::path_option("extract", extract_to),
        tools::path_option("insert", insert_from),
    };
    std::vector<const char*> operands;
    int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    // `name` is tested for null and not for being empty, so that --name "" counts as a change and
    // clears the name.
    const bool changes = protect || unprotect || name;
    // Flag and name together are one job, as one call of change_header() does both; --extract and
    // --insert count one each. Zero jobs means the list.
    const int jobs = (changes ? 1 : 0) + (extract_to ? 1 : 0) + (insert_from ? 1 : 0);
    // The tests run from the operands to the combinations of options, and each needs a status that
    // is still negative, so only the first error is shown.
    if (status < 0 && operands.empty()) status = tools::usage_error(COMMAND_LINE, "no image given", "");
    if (status < 0 && operands.size() > 1) status = tools::usage_error(COMMAND_LINE, "more than one image given: ", operands[1]);
    if (status < 0 && protect && unprotect) status = tools::usage_error(COMMAND_LINE, "choose one of --protect and --unprotect", "");
    if (status < 0 && jobs > 1)
        status = tools::usage_error(COMMAND_LINE, "choose one of a header change, --extract and --insert", "");
    if (status < 0 && json && jobs > 0) status = tools::usage_error(COMMAND_LINE, "--json goes with the list alone", "");
    // There is no default here, unlike for a header change, so extract() below can take the number
    // from `disk` without a test.
    if (status < 0 && extract_to && !disk) status = tools::usage_error(COMMAND_LINE, "--extract needs --disk N", "");
    if (status < 0 && disk && jobs == 0) status = tools::usage_error(COMMAND_LINE, "--disk goes with a change", "");
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    const char* image = operands[0];
    int result = 0;
    // At most one job is left at this point, so the order of these branches decides nothing.
    // insert() gets `disk` as it is, because no number means the end there, while a header change
    // takes disk 1. The flag's change has three states: set, clear, or left alone when only --name
    // was given.
    if (extract_to) result = extract(image, *disk, extract_to);
    else if (insert_from) result = insert(image, disk, insert_from);
    else if (changes) result = change_header(image, disk.value_or(1), {protect ? std::optional(true) : unprotect ? std::optional(false) : std::nullopt, name});
    else result = list(image, json);
    // The result goes through finish_output() on this path too, so the state of standard output is
    // taken into account before the tool ends.
    return tools::finish_output(COMMAND_LINE, result);
}
