// morvane-ls: lists the BASIC directory of each disk of a D88 file, or of the one asked for, and
// reports every problem that the shared disk checks find on it.
//
// The image is opened read-only. For each disk: its kind and layout, its D88 header's name and
// write-protect flag, each file's name, attribute, first cluster, size in sectors and in bytes and
// its clusters, the free space, then the problems by kind. As text for people, or with --json as
// one document for scripts.

#include <cstdio>
#include <optional>
#include <vector>

#include "common/version.h"
#include "tools/command_line.h"
#include "tools/disk_listing.h"
#include "tools/disk_listing_output.h"

namespace {

constexpr const char* PROGRAM = "morvane-ls";
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_PROBLEMS = 1;

int run(const char* path, bool json, std::optional<int> only)
{
    const ImageListing listing = list_image(path, only);
    if (json)
        write_json_listing(stdout, listing);
    else
        write_text_listing(stdout, listing);
    std::fflush(stdout);
    if (listing.consistent()) return EXIT_CONSISTENT;
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, failure_line(listing).c_str());
    return EXIT_PROBLEMS;
}

constexpr const char* USAGE[] = {"[--json] [--disk N] IMAGE"};

void print_details()
{
    std::printf("\n"
                "Lists the BASIC directory of each N88-BASIC disk (2D or 2HD) in the D88 image\n"
                "IMAGE, which may hold several disks one after another, and checks each disk:\n"
                "the three FAT copies agree, every file's cluster chain is well formed, no\n"
                "cluster belongs to two files, and the sectors are all there. The image is only\n"
                "read.\n"
                "\n"
                "  --json         print the listing as one JSON document\n"
                "  --disk N       list only disk N of the file (the first is 1)\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when every disk listed is consistent, 1 for a disk with problems\n"
                "or one that cannot be read, or a disk N that the file does not hold (or when\n"
                "standard output cannot be written), 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details, tools::ClosedPipe::Stop};

}  // namespace

int main(int argc, char* argv[])
{
    bool json = false;
    std::optional<int> only;
    const tools::Option options[] = {tools::flag("json", 0, json), tools::disk_option(only)};
    std::vector<const char*> operands;
    int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status < 0 && operands.empty()) status = tools::usage_error(COMMAND_LINE, "no image given", "");
    if (status < 0 && operands.size() > 1) status = tools::usage_error(COMMAND_LINE, "more than one image given: ", operands[1]);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    tools::say_when_waiting_for_lock(COMMAND_LINE, operands[0], Access::ReadOnly);
    return tools::finish_output(COMMAND_LINE, run(operands[0], json, only));
}
