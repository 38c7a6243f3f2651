// morvane-get: writes the bytes of one file of a BASIC disk to a host file or to standard output.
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

#include "common/version.h"
#include "disk/basic_disk.h"
#include "common/unique_fd.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/file_commands.h"
#include "tools/file_contents.h"
#include "tools/output_file.h"

namespace tools {

namespace {

constexpr const char* PROGRAM = "morvane-get";

constexpr const char* USAGE[] = {"[--disk N] [--trim] [--force] IMAGE NAME [OUTPUT]"};

void print_details()
{
    std::printf("\n"
                "Writes the bytes of the file NAME of the N88-BASIC disk in the D88 image IMAGE\n"
                "to OUTPUT, or to standard output when OUTPUT is missing or '-'. NAME is written\n"
                "as morvane-ls shows it (HELLO, HELLO.001). IMAGE is only read.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (from 1;\n"
                "                 default 1)\n"
                "  --trim         only the file's contents: an ASCII file up to its 0x1A end\n"
                "                 mark, a tokenised file through its zero link; other files whole\n"
                "  -f, --force    replace OUTPUT when it exists\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Without --trim the output holds every byte of the file's sectors.\n"
                "\n"
                "Exit status: 0 when the file was written, 1 when it was not (no such file, a\n"
                "damaged chain, OUTPUT exists, a read or write failed), 2 for bad usage.\n");
}

const CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

int get(StoreOpener& files, const char* image_path, const char* name, const char* output, int disk_number, bool trim, bool force)
{
    const std::optional<NameKey> key = name_operand(COMMAND_LINE, name);
    if (!key) return EXIT_FAILED;
    const bool to_stdout = !output || std::strcmp(output, "-") == 0;
    struct stat st {};
    if (!to_stdout && !force && ::lstat(output, &st) == 0)
        return fail(COMMAND_LINE, "%s: exists; it was left untouched (--force replaces it)", output);

    std::vector<std::uint8_t> bytes;
    {
        std::optional<BasicDisk> disk = open_for_reading(COMMAND_LINE, files, image_path, disk_number);
        if (!disk) return EXIT_FAILED;
        // --force replaces an output file, never the image the file comes from, under any path;
        // nor is the image written through a standard output that was opened on it.
        if (const std::optional<FileIdentity> image_file = disk->image().store().file_identity()) {
            auto is_image = [&](const struct stat& s) {
                return *image_file == FileIdentity{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
            };
            if (!to_stdout && ::stat(output, &st) == 0 && is_image(st))
                return fail(COMMAND_LINE, "%s: is the disk image itself; it was left untouched", output);
            if (to_stdout && ::fstat(STDOUT_FILENO, &st) == 0 && is_image(st))
                return fail(COMMAND_LINE, "standard output is the disk image %s itself; nothing was written", image_path);
        }
        const std::optional<NameKey> on_disk = file_name_on_disk(COMMAND_LINE, image_path, *disk, *key);
        if (!on_disk) return EXIT_FAILED;
        const FileLookup found = disk->lookup_file(*on_disk);
        if (!found.slot)
            return fail(COMMAND_LINE, "%s: %s: %s", image_path, quoted(*on_disk).c_str(),
                        lookup_text(*disk, *on_disk, found.result).c_str());
        FileBytes file = disk->read_file(found.entry);
        if (file.result != DiskResult::Ok)
            return fail(COMMAND_LINE, "%s: %s: %s", image_path, quoted(*on_disk).c_str(), result_text(file.result));
        if (trim) {
            const std::span<const std::uint8_t> kept = trimmed_contents(found.entry.attribute, file.bytes);
            file.bytes.resize(kept.size());
        }
        bytes = std::move(file.bytes);
    }  // the disk's lock is released before the output is written

    if (!to_stdout) return write_host_file(COMMAND_LINE, output, bytes, force);
    if (!bytes.empty()) static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), stdout));
    return 0;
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
    bool force = false;
    const Option options[] = {disk_option(disk), flag("trim", 0, trim), flag("force", 'f', force)};
    std::vector<const char*> operands;
    const int status = read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return finish_output(COMMAND_LINE, status);
    if (operands.size() < 2) return usage_error(COMMAND_LINE, "expected IMAGE and NAME", "");
    if (operands.size() > 3) return usage_error(COMMAND_LINE, "too many operands: ", operands[3]);
    const int result = get(files, operands[0], operands[1], operands.size() > 2 ? operands[2] : nullptr, disk.value_or(1), trim, force);
    return finish_output(COMMAND_LINE, result);
}

}  // namespace tools
