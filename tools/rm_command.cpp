// morvane-rm: removes files from a BASIC disk as the machine's KILL does: the entry's first byte
// becomes 0x00, then the chain's clusters become free in all three FAT copies, so that a stop
// between the two leaves lost clusters only.
//
// Every NAME is looked up before anything is written: when one is missing or refused, none is
// removed.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/n88_file.h"
#include "common/version.h"
#include "disk/basic_disk.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"
#include "tools/file_selection.h"

namespace tools {

namespace {

// The files are handled in two passes over one list of keys: the first only looks and collects
// refusals, the second removes. The list comes from select_files, which turns plain names and
// patterns alike into keys. A refusal in the first pass leaves the disk untouched, while a failure
// in the second stops the loop and leaves earlier removals in place.
constexpr const char* PROGRAM = "morvane-rm";

constexpr const char* USAGE[] = {"[--disk N] [--force] IMAGE NAME..."};

void print_details()
{
    std::printf("\n"
                "Removes the files NAME... from the N88-BASIC disk in the D88 image IMAGE, as the\n"
                "machine's KILL does: the directory entry is marked deleted, then the file's\n"
                "clusters are freed in all three FAT copies. NAME is written as morvane-ls shows\n"
                "it (HELLO, HELLO.001), or is a quoted shell pattern ('*.001', 'GAME?'). When\n"
                "any NAME is missing or matches no file, or a file is refused, none is removed.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (default 1)\n"
                "  -f, --force    remove write-protected files (attribute bit 0x10) too\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "A write-protected disk, one that is not an N88-BASIC disk and a damaged one are\n"
                "refused with nothing written.\n"
                "\n"
                "Exit status: 0 when every file was removed, 1 when any was not (the disk as it\n"
                "was, or at worst with lost clusters), 2 for bad usage.\n");
}

const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

int remove_files(StoreOpener& files, const char* image, const std::vector<const char*>& names, int disk_number,
                 bool force)
{
    // A name no file could have is refused before the disk is opened.
    bool refused = false;
    // The loop runs on after a bad name, so each plain name is checked in one run. Patterns are
    // skipped, since they are not names themselves; select_files matches them against the disk
    // later.
    for (const char* name : names)
        if (!is_pattern(name) && !name_operand(COMMAND_LINE, name)) refused = true;
    if (refused) return EXIT_FAILED;

    std::optional<BasicDisk> disk = open_for_writing(COMMAND_LINE, files, image, disk_number);
    if (!disk) return EXIT_FAILED;
    // A file named twice (in any case, or by a pattern too) is removed once.
    const std::optional<std::vector<NameKey>> selected = select_files(COMMAND_LINE, image, *disk, names);
    if (!selected) return fail(COMMAND_LINE, "%s: nothing was removed", image);
    const std::vector<NameKey>& keys = *selected;
    // Nothing is written in this pass, and it does not stop at the first refusal: with one file
    // missing and another protected, both are reported before the run ends.
    for (const NameKey& key : keys) {
        const FileLookup found = disk->lookup_file(key);
        if (!found.slot) {
            refused = true;
            fail(COMMAND_LINE, "%s: %s: %s", image, quoted(key).c_str(), lookup_text(*disk, key, found.result).c_str());
        } else if ((found.entry.attribute & ATTR_PROTECTED) && !force) {
            // The flag carries the refusal past the loop, because the value fail returns is not
            // used here.
            refused = true;
            fail(COMMAND_LINE, "%s: %s is write-protected (attribute 0x%02X); --force removes it", image,
                 quoted(key).c_str(), found.entry.attribute);
        }
    }
    if (refused) return fail(COMMAND_LINE, "%s: nothing was removed", image);

    // Files go one at a time in list order, and nothing is rolled back. For A, B and C with a
    // failure at B, A stays removed, B is reported and C is not tried.
    for (const NameKey& key : keys) {
        const DiskResult removed = disk->remove_file(key);
        if (removed == DiskResult::Ok) continue;
        // Removal takes two steps, so a failed write alone does not tell which one failed. Looking
        // the file up again does: NotFound means the entry is already gone and the failure came
        // while its clusters were being freed.
        const bool entry_gone = disk->lookup_file(key).result == DiskResult::NotFound;
        if (removed == DiskResult::WriteFailed && entry_gone)
            return fail(COMMAND_LINE, "%s: %s was removed, but a write failed as its clusters were freed: morvane-ls "
                                      "reports them lost; the files after it were not removed",
                        image, quoted(key).c_str());
        // This covers a failed write that left the entry in place, and the other failures
        // remove_file reports.
        return fail(COMMAND_LINE, "%s: %s was not removed: %s; the files after it were not removed either", image,
                    quoted(key).c_str(), result_text(removed));
    }
    return 0;
}

}  // namespace

int run_rm(int argc, char* argv[])
{
    // The opener lives in this frame, so it outlasts the disk that remove_files opens through it.
    StoreOpener files;
    return run_rm(argc, argv, files);
}

int run_rm(int argc, char* argv[], StoreOpener& files)
{
    std::optional<int> disk;
    bool force = false;
    const Option options[] = {disk_option(disk), flag("force", 'f', force)};
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (operands.size() < 2) return usage_error(COMMAND_LINE, "expected IMAGE and at least one NAME", "");
    // The first operand is the image and the rest are names: IMAGE A B gives the list A, B. The
    // size test above keeps this range from being empty.
    const std::vector<const char*> names(operands.begin() + 1, operands.end());
    return finish_output(COMMAND_LINE, remove_files(files, operands[0], names, disk.value_or(1), force));
}

}  // namespace tools
