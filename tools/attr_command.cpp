// morvane-attr: shows, sets or clears the write-protect bit (0x10) of files of a BASIC disk, the
// bit that makes the machine refuse to KILL or overwrite a file and that morvane-rm, morvane-ren
// and morvane-put --force honour. Each change is one write of the entry's directory sector and a
// barrier; the name, the clusters and the slot stay.
//
// Every NAME is looked up before anything is written: when one is missing, nothing is changed.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/n88_file.h"
#include "common/text/names.h"
#include "common/version.h"
#include "disk/basic_disk.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"
#include "tools/file_selection.h"

namespace tools {

namespace {

constexpr const char* PROGRAM = "morvane-attr";
// Starts with '+', not '-', so getopt_long hands it back as an operand, and run_attr has to look
// for it there.
constexpr const char* PROTECT = "+P";
constexpr const char* UNPROTECT = "-P";

constexpr const char* USAGE[] = {"[--disk N] IMAGE +P|-P NAME...", "[--disk N] [-l] IMAGE [NAME...]"};

void print_details()
{
    std::printf("\n"
                "Sets (+P) or clears (-P) the write-protect bit (attribute 0x10) of the files\n"
                "NAME... of the N88-BASIC disk in the D88 image IMAGE, or shows it (-l, or\n"
                "neither +P nor -P): a line for each file, P or -, the attribute byte and the\n"
                "name; every file when no NAME is given. A NAME is written as morvane-ls shows\n"
                "it, or is a quoted shell pattern ('*.BAS', 'GAME?'). When any NAME is missing,\n"
                "nothing is changed.\n"
                "\n"
                "  --disk N        the Nth disk of a D88 file that holds several (default 1)\n"
                "  -l, --list      show the attributes (the default without +P or -P)\n"
                "  --protect       the same as +P\n"
                "  -P, --unprotect clear the bit\n"
                "  -h, --help      show this help and exit\n"
                "  -V, --version   show the version and exit\n"
                "\n"
                "A write-protected disk, one that is not an N88-BASIC disk and a damaged one are\n"
                "refused with nothing written. The D88 header's own write-protect flag is\n"
                "morvane-d88's.\n"
                "\n"
                "Exit status: 0 when every file was shown or changed, 1 when any was not (no\n"
                "such file, a write failed), 2 for bad usage.\n");
}

// The closed_pipe field keeps its default, Report: a reader that closes the pipe early does not
// kill the process, and finish_output turns the lost output into exit status 1.
const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

// Opens the disk for reading only, settles the list of keys, then looks each one up for its
// attribute byte.
int show(StoreOpener& files, const char* image, const std::vector<const char*>& names, int disk_number)
{
    std::optional<BasicDisk> disk = open_for_reading(COMMAND_LINE, files, image, disk_number);
    if (!disk) return EXIT_FAILED;
    std::optional<std::vector<NameKey>> keys;
    if (!names.empty()) {
        keys = select_files(COMMAND_LINE, image, *disk, names);
    } else {
        // Without names the pattern "*" stands for the whole directory. An empty optional here
        // means the directory could not be read, which is not the same as a disk with no files.
        keys = files_matching(*disk, "*");
        if (!keys) fail(COMMAND_LINE, "%s: a directory sector cannot be read", image);
    }
    if (!keys) return EXIT_FAILED;
    for (const NameKey& key : *keys) {
        const FileLookup found = disk->lookup_file(key);
        if (!found.slot) continue;
        const std::uint8_t a = found.entry.attribute;
        // Attribute 0x90 gives "P 0x90 NAME", and 0x80 gives "- 0x80 NAME".
        std::printf("%c 0x%02X %s\n", (a & ATTR_PROTECTED) ? 'P' : '-', a, display_name(key).c_str());
    }
    return 0;
}

// Works in two passes: every name is resolved to a key first, then the entries are written one at
// a time. There is no rollback, so when a later write fails, the files before it stay changed.
int change(StoreOpener& files, const char* image, const std::vector<const char*>& names, int disk_number, bool protect)
{
    std::optional<BasicDisk> disk = open_for_writing(COMMAND_LINE, files, image, disk_number);
    if (!disk) return EXIT_FAILED;
    const std::optional<std::vector<NameKey>> keys = select_files(COMMAND_LINE, image, *disk, names);
    if (!keys) return fail(COMMAND_LINE, "%s: nothing was changed", image);
    for (std::size_t i = 0; i < keys->size(); ++i) {
        const NameKey& key = (*keys)[i];
        const FileLookup found = disk->lookup_file(key);
        if (!found.slot) return fail(COMMAND_LINE, "%s: %s: %s", image, quoted(key).c_str(), result_text(found.result));
        const std::uint8_t old = found.entry.attribute;
        // Touches only the one bit: 0x80 becomes 0x90 with protect, and 0x90 goes back to 0x80
        // without it. The operators work on int, hence the cast back to a byte.
        const auto wanted = static_cast<std::uint8_t>(protect ? old | ATTR_PROTECTED : old & ~ATTR_PROTECTED);
        // A file already in the wanted state costs no write and counts as success, so running the
        // same command again is harmless.
        if (wanted == old) continue;
        const DiskResult written = disk->set_attribute(key, wanted);
        // Stops at the first failed write. With three keys, a failure at i = 1 adds the remark
        // about the files after it (2 < 3); one at i = 2 does not.
        if (written != DiskResult::Ok)
            return fail(COMMAND_LINE, "%s: %s was not changed: %s%s", image, quoted(key).c_str(), result_text(written),
                        i + 1 < keys->size() ? "; the files after it were not changed either" : "");
    }
    return 0;
}

}  // namespace

// Supplies a StoreOpener that lives for the whole run; the overload below uses its caller's
// instead.
int run_attr(int argc, char* argv[])
{
    StoreOpener files;
    return run_attr(argc, argv, files);
}

int run_attr(int argc, char* argv[], StoreOpener& files)
{
    std::optional<int> disk;
    bool list = false;
    bool unprotect = false;
    bool protect = false;
    // The options hold references to the locals above, which read_arguments sets through them.
    const Option options[] = {disk_option(disk), flag("list", 'l', list), flag("protect", 0, protect),
                              flag("unprotect", 'P', unprotect)};
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    // Any status but -1 ends the run here, after --help and --version too.
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (operands.empty()) return usage_error(COMMAND_LINE, "no image given", "");
    // Safe only after the check for an empty list. The pointers are argv's own.
    std::vector<const char*> names(operands.begin() + 1, operands.end());
    // +P, and -P where "--" has made it an operand, right after the image.
    if (!names.empty() && std::strcmp(names.front(), PROTECT) == 0) {
        // Only the operand right behind the image is tested; a "+P" further on is taken as a NAME.
        protect = true;
        names.erase(names.begin());
    } else if (!names.empty() && std::strcmp(names.front(), UNPROTECT) == 0) {
        unprotect = true;
        names.erase(names.begin());
    }
    // Checked only now because +P may come from an operand and -P from an option, as in "-P IMAGE
    // +P NAME".
    if (protect && unprotect) return usage_error(COMMAND_LINE, "choose one of +P and -P", "");
    if ((protect || unprotect) && list) return usage_error(COMMAND_LINE, "-l does not go with +P or -P", "");
    if (!protect && !unprotect) return finish_output(COMMAND_LINE, show(files, operands[0], names, disk.value_or(1)));
    // Only showing may go without names: a change never falls back to every file.
    if (names.empty()) return usage_error(COMMAND_LINE, "no NAME given", "");
    // Exactly one of the two flags is set by now, so protect alone tells the direction.
    return finish_output(COMMAND_LINE, change(files, operands[0], names, disk.value_or(1), protect));
}

}  // namespace tools
