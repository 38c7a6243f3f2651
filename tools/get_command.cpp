// morvane-get: writes the bytes of a file of a BASIC disk to a host file or to standard output,
// or of every file its NAME operands mean (names, or shell patterns) into a folder; with --list
// each BASIC program as its text listing instead.
//
// The disk is opened read-only, under a shared lock, and released before the output is written.
// By default the output holds every byte the file's clusters hold (its last cluster up to the
// sector count its FAT byte gives): nothing of the disk is lost. An existing OUTPUT is never
// touched without --force. A file, new or replaced (a link to one too), is written whole beside
// its place and then renamed into it, so that a failure or a stop leaves it as it was; a FIFO or
// a device is written into.

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "basic/listing.h"
#include "basic/tokens.h"
#include "common/n88_file.h"
#include "common/text/names.h"
#include "common/version.h"
#include "disk/basic_disk.h"
#include "common/unique_fd.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"
#include "tools/file_contents.h"
#include "tools/file_selection.h"
#include "tools/output_file.h"

namespace tools {

namespace {

constexpr const char* PROGRAM = "morvane-get";

constexpr const char* USAGE[] = {"[--disk N] [--trim | --list] [--force] IMAGE NAME [OUTPUT]",
                                 "[--disk N] [--trim | --list] [--force] IMAGE NAME... DIR"};

void print_details()
{
    std::printf("\n"
                "Writes the bytes of the file NAME of the N88-BASIC disk in the D88 image IMAGE\n"
                "to OUTPUT, or to standard output when OUTPUT is missing or '-'; or, when the\n"
                "last operand is a folder (one that exists, or any path ending in '/'), every\n"
                "file the NAMEs mean into DIR, each under its own name (HELLO, HELLO.001).\n"
                "NAME is written as morvane-ls shows it, or is a quoted shell pattern ('*',\n"
                "'*.BAS', 'GAME?'). IMAGE is only read.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (from 1;\n"
                "                 default 1)\n"
                "  --trim         only the file's contents: an ASCII file up to its 0x1A end\n"
                "                 mark, a tokenised file through its zero link; other files whole\n"
                "  --list         a BASIC program's text listing in UTF-8, as morvane-list\n"
                "                 prints it; into DIR as NAME.bas, other files skipped\n"
                "  -f, --force    replace OUTPUT (or a file in DIR) when it exists\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Without --trim or --list the output holds every byte of the file's sectors.\n"
                "Every file is looked up and read before anything is written.\n"
                "\n"
                "Exit status: 0 when every file was written, 1 when one was not (no such file,\n"
                "a damaged chain or program, OUTPUT exists, a read or write failed), 2 for bad\n"
                "usage.\n");
}

const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

// What the output of a file holds.
enum class Form {
    Whole,    // every byte of its sectors
    Trimmed,  // its contents (--trim)
    Listing,  // its text listing as UTF-8 (--list)
};

// A file of the disk as its output is to hold it.
struct Taken {
    NameKey key;
    std::vector<std::uint8_t> bytes;
};

// What taking one file came to.
enum class Take { Ok, Failed, Damaged, NotListable };

Take take_file(BasicDisk& disk, const char* image, const NameKey& key, Form form, std::vector<std::uint8_t>& out)
{
    const FileLookup found = disk.lookup_file(key);
    if (!found.slot) {
        fail(COMMAND_LINE, "%s: %s: %s", image, quoted(key).c_str(), lookup_text(disk, key, found.result).c_str());
        return Take::Failed;
    }
    const std::uint8_t attribute = found.entry.attribute;
    // As morvane-list refuses them: machine code, and a program saved encrypted.
    if (form == Form::Listing && (attribute & (ATTR_MACHINE | ATTR_ENCRYPTED))) return Take::NotListable;
    FileBytes file = disk.read_file(found.entry);
    if (file.result != DiskResult::Ok) {
        fail(COMMAND_LINE, "%s: %s: %s", image, quoted(key).c_str(), result_text(file.result));
        return Take::Failed;
    }
    if (form == Form::Trimmed) file.bytes.resize(trimmed_contents(attribute, file.bytes).size());
    if (form != Form::Listing) {
        out = std::move(file.bytes);
        return Take::Ok;
    }
    std::string text;
    // The dialect as morvane-list reads it from the first line link: N-BASIC keeps its text from
    // 0x8021.
    const ListingResult listed = attribute & ATTR_TOKENISED
                                     ? list_tokenised(file.bytes, text, LineEnd::Lf, dialect_of(file.bytes))
                                     : list_ascii(file.bytes, text);
    out.assign(text.begin(), text.end());
    if (!listed.damaged()) return Take::Ok;
    fail(COMMAND_LINE, "%s: %s: damaged program (at offset %zu); listed as far as it can be, the damage in braces", image,
         quoted(key).c_str(), listed.damage_at);
    return Take::Damaged;
}

// Says why a file is not listed: it is no BASIC program.
void not_listable(const char* image, const NameKey& key, BasicDisk& disk, bool skipped)
{
    const std::uint8_t attribute = disk.lookup_file(key).entry.attribute;
    const char* what = attribute & ATTR_MACHINE ? "a machine-code file" : "saved encrypted (\",P\")";
    fail(COMMAND_LINE, "%s: %s is %s (attribute 0x%02X), not a BASIC program that can be listed%s", image,
         quoted(key).c_str(), what, attribute, skipped ? "; skipped" : "");
}

// True when a path names the disk image: --force replaces an output file, never the image the
// file comes from, under any path.
bool is_image_file(const std::optional<FileIdentity>& image, const struct stat& s)
{
    return image && *image == FileIdentity{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

struct Request {
    const char* image = nullptr;
    int disk_number = 1;
    Form form = Form::Whole;
    bool force = false;
};

// One file to OUTPUT or standard output. NAME may be a pattern, which must match one file.
int get_one(StoreOpener& files, const Request& r, const char* name, const char* output)
{
    const bool pattern = is_pattern(name);
    std::optional<NameKey> key;
    if (!pattern) {
        key = name_operand(COMMAND_LINE, name);
        if (!key) return EXIT_FAILED;
    }
    const bool to_stdout = !output || std::strcmp(output, "-") == 0;
    struct stat st {};
    if (!to_stdout && !r.force && ::lstat(output, &st) == 0)
        return fail(COMMAND_LINE, "%s: exists; it was left untouched (--force replaces it)", output);

    std::vector<std::uint8_t> bytes;
    Take taken = Take::Ok;
    {
        std::optional<BasicDisk> disk = open_for_reading(COMMAND_LINE, files, r.image, r.disk_number);
        if (!disk) return EXIT_FAILED;
        // Nor is the image written through a standard output that was opened on it.
        const std::optional<FileIdentity> image_file = disk->image().store().file_identity();
        if (!to_stdout && ::stat(output, &st) == 0 && is_image_file(image_file, st))
            return fail(COMMAND_LINE, "%s: is the disk image itself; it was left untouched", output);
        if (to_stdout && ::fstat(STDOUT_FILENO, &st) == 0 && is_image_file(image_file, st))
            return fail(COMMAND_LINE, "standard output is the disk image %s itself; nothing was written", r.image);
        if (pattern) {
            const std::optional<std::vector<NameKey>> matched = files_matching(*disk, name);
            if (!matched) return fail(COMMAND_LINE, "%s: a directory sector cannot be read", r.image);
            if (matched->empty()) return fail(COMMAND_LINE, "%s: no file matches '%s'", r.image, name);
            if (matched->size() > 1)
                return fail(COMMAND_LINE, "%s: '%s' matches %zu files; give a folder as the last operand to take them all",
                            r.image, name, matched->size());
            key = matched->front();
        } else {
            key = file_name_on_disk(COMMAND_LINE, r.image, *disk, *key);
            if (!key) return EXIT_FAILED;
        }
        taken = take_file(*disk, r.image, *key, r.form, bytes);
        if (taken == Take::NotListable) not_listable(r.image, *key, *disk, false);
    }  // the disk's lock is released before the output is written
    if (taken == Take::Failed || taken == Take::NotListable) return EXIT_FAILED;

    int status = 0;
    if (!to_stdout) status = write_host_file(COMMAND_LINE, output, bytes, r.force);
    else if (!bytes.empty()) static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), stdout));
    return taken == Take::Damaged ? EXIT_FAILED : status;
}

// The host file a disk file goes to in a folder: its name as a host file name, and for a listing
// ".bas" after it.
std::string output_name(const NameKey& key, Form form)
{
    return host_file_name(key) + (form == Form::Listing ? ".bas" : "");
}

// Every file the operands mean, each into the folder under its own name. Every name is looked up
// and every file read before anything is written; without --force no file is written when one of
// them exists.
int get_into_folder(StoreOpener& files, const Request& r, const std::vector<const char*>& names, std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return fail(COMMAND_LINE, "%s: cannot write into it: %s", folder.c_str(), std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(COMMAND_LINE, "%s: is not a folder; several files go into an existing folder", folder.c_str());

    std::vector<Taken> taken;
    bool damaged = false;
    {
        std::optional<BasicDisk> disk = open_for_reading(COMMAND_LINE, files, r.image, r.disk_number);
        if (!disk) return EXIT_FAILED;
        const std::optional<std::vector<NameKey>> keys = select_files(COMMAND_LINE, r.image, *disk, names);
        if (!keys) return fail(COMMAND_LINE, "%s: nothing was written", r.image);
        const std::optional<FileIdentity> image_file = disk->image().store().file_identity();
        bool failed = false;
        for (const NameKey& key : *keys) {
            const std::string path = folder + "/" + output_name(key, r.form);
            if (::stat(path.c_str(), &st) == 0 && is_image_file(image_file, st)) {
                fail(COMMAND_LINE, "%s: is the disk image itself; it is left untouched", path.c_str());
                failed = true;
                continue;
            }
            if (!r.force && ::lstat(path.c_str(), &st) == 0) {
                fail(COMMAND_LINE, "%s: exists (--force replaces it)", path.c_str());
                failed = true;
                continue;
            }
            Taken t{key, {}};
            switch (take_file(*disk, r.image, key, r.form, t.bytes)) {
            case Take::Ok: taken.push_back(std::move(t)); break;
            case Take::Damaged:
                damaged = true;
                taken.push_back(std::move(t));
                break;
            case Take::NotListable: not_listable(r.image, key, *disk, true); break;
            case Take::Failed: failed = true; break;
            }
        }
        if (failed) return fail(COMMAND_LINE, "%s: nothing was written", r.image);
    }  // the disk's lock is released before the outputs are written

    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string path = folder + "/" + output_name(taken[i].key, r.form);
        if (write_host_file(COMMAND_LINE, path.c_str(), taken[i].bytes, r.force) != 0) {
            if (i + 1 < taken.size()) fail(COMMAND_LINE, "%s: the files after it were not written", path.c_str());
            return EXIT_FAILED;
        }
    }
    return damaged ? EXIT_FAILED : 0;
}

// True when an operand names a folder: one that exists, or any path that ends in '/'.
bool names_folder(const char* operand)
{
    const std::size_t length = std::strlen(operand);
    if (length > 0 && operand[length - 1] == '/') return true;
    struct stat st {};
    return ::stat(operand, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int run_get(int argc, char* argv[])
{
    StoreOpener files;
    return run_get(argc, argv, files);
}

int run_get(int argc, char* argv[], StoreOpener& files)
{
    std::optional<int> disk;
    bool trim = false;
    bool list = false;
    Request r;
    const Option options[] = {disk_option(disk), flag("trim", 0, trim), flag("list", 0, list), flag("force", 'f', r.force)};
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (operands.size() < 2) return usage_error(COMMAND_LINE, "expected IMAGE and NAME", "");
    if (trim && list) return usage_error(COMMAND_LINE, "choose one of --trim and --list", "");
    r.image = operands[0];
    r.disk_number = disk.value_or(1);
    r.form = list ? Form::Listing : trim ? Form::Trimmed : Form::Whole;
    const std::vector<const char*> rest(operands.begin() + 1, operands.end());
    // A folder as the last operand takes every file the others mean; a single NAME and OUTPUT
    // are as they always were.
    int result = 0;
    if (rest.size() >= 2 && names_folder(rest.back()))
        result = get_into_folder(files, r, {rest.begin(), rest.end() - 1}, rest.back());
    else if (rest.size() > 2)
        result = fail(COMMAND_LINE, "%s: is not a folder; several files go into an existing folder", rest.back());
    else
        result = get_one(files, r, rest[0], rest.size() > 1 ? rest[1] : nullptr);
    return finish_output(COMMAND_LINE, result);
}

}  // namespace tools
