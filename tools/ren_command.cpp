// morvane-ren: renames a file of a BASIC disk in place, in one write of its directory sector: its
// clusters, attribute and slot stay as they are.

#include <cstdio>
#include <string>
#include <vector>

#include "common/n88_file.h"
#include "common/version.h"
#include "disk/basic_disk.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"

namespace tools {

namespace {

// Both names are checked before the image is opened, then the disk is opened for writing, OLD is
// matched to a file on it, and only then is the rename asked for. A step that fails ends the run
// at once, so the one call that changes the disk comes last. The run_ren overloads parse the
// arguments and pass the resulting exit status through finish_output.
constexpr const char* PROGRAM = "morvane-ren";

constexpr const char* USAGE[] = {"[--disk N] [--force] IMAGE OLD NEW"};

// The protection bit, the default disk number and the exit statuses are plain text here, so a
// change to ATTR_PROTECTED, value_or(1) or a return value has to be repeated in it.
void print_details()
{
    std::printf("\n"
                "Renames the file OLD of the N88-BASIC disk in the D88 image IMAGE to NEW, in\n"
                "place. Both are written as morvane-ls shows names (HELLO, HELLO.BAS); NEW must\n"
                "be a valid N88-BASIC name that no file on the disk has.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (default 1)\n"
                "  -f, --force    rename a write-protected file (attribute bit 0x10) too\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "A write-protected disk, one that is not an N88-BASIC disk and a damaged one are\n"
                "refused with nothing written.\n"
                "\n"
                "Exit status: 0 when the file was renamed, 1 when it was not (the disk as it\n"
                "was), 2 for bad usage.\n");
}

const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

int rename(StoreOpener& files, const char* image, const char* old_name, const char* new_name, int disk_number,
           bool force)
{
    const std::optional<NameKey> from = name_operand(COMMAND_LINE, old_name);
    if (!from) return EXIT_FAILED;
    const std::optional<NameKey> to = new_name_operand(COMMAND_LINE, new_name);
    if (!to) return EXIT_FAILED;
    std::optional<BasicDisk> disk = open_for_writing(COMMAND_LINE, files, image, disk_number);
    if (!disk) return EXIT_FAILED;
    // From here on the key found on the disk, not the one typed, serves the lookup, the rename and
    // the messages.
    const std::optional<NameKey> on_disk = file_name_on_disk(COMMAND_LINE, image, *disk, *from);
    if (!on_disk) return EXIT_FAILED;
    // A write-protected file keeps its name as it keeps its contents, as morvane-rm keeps it.
    const FileLookup found = disk->lookup_file(*on_disk);
    // The slot is tested first because the entry counts only when one was found; without a slot,
    // rename_file's result decides. An attribute of 0x30 has bit 0x10 set, so it is refused unless
    // force is given.
    if (found.slot && (found.entry.attribute & ATTR_PROTECTED) && !force)
        return fail(COMMAND_LINE, "%s: %s is write-protected (attribute 0x%02X); --force renames it", image,
                    quoted(*on_disk).c_str(), found.entry.attribute);
    const DiskResult renamed = disk->rename_file(*on_disk, *to);
    switch (renamed) {
    case DiskResult::Ok: return 0;
    case DiskResult::NameExists:
        return fail(COMMAND_LINE, "%s: a file %s is on the disk; nothing was renamed", image, quoted(*to).c_str());
    // Results without a message of their own leave the switch for the two returns below, which
    // tell a write that landed from one that did not.
    default: break;
    }
    // Only a failed write (or the barrier after it) can follow the entry's one write, which may
    // have landed: every other result comes before it, when the new name may be another file's.
    if (renamed == DiskResult::WriteFailed && disk->lookup_file(*to).slot)
        return fail(COMMAND_LINE, "%s: %s was renamed %s, but a write failed: it may not be on the medium (morvane-ls "
                                  "shows the name the disk holds)",
                    image, quoted(*on_disk).c_str(), quoted(*to).c_str());
    return fail(COMMAND_LINE, "%s: %s: %s; nothing was renamed", image, quoted(*on_disk).c_str(),
                lookup_text(*disk, *on_disk, renamed).c_str());
}

}  // namespace

int run_ren(int argc, char* argv[])
{
    StoreOpener files;
    return run_ren(argc, argv, files);
}

int run_ren(int argc, char* argv[], StoreOpener& files)
{
    std::optional<int> disk;
    bool force = false;
    const Option options[] = {disk_option(disk), flag("force", 'f', force)};
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    // A status of 0 or more ends the run here with that status; a negative one means there is work
    // to do.
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (operands.size() < 3) return usage_error(COMMAND_LINE, "expected IMAGE, OLD and NEW", "");
    // After both tests there are exactly three operands. With four, operands[3] exists and is the
    // first one too many, which the message shows.
    if (operands.size() > 3) return usage_error(COMMAND_LINE, "too many operands: ", operands[3]);
    // An empty disk option becomes disk 1 here.
    return finish_output(COMMAND_LINE,
                         rename(files, operands[0], operands[1], operands[2], disk.value_or(1), force));
}

}  // namespace tools
