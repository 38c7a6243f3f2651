// The page's way into the toolset: every command of the toolset, run in process over the module's
// in-memory files exactly as it runs over a disk's files, and the disk map of the shared checks.
// Nothing is decided here: the commands and the libraries decide, this only hands over.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "disk/cluster_map.h"
#include "disk/disk.h"
#include "driver/conversion.h"
#include "tools/file_commands.h"

// The entry points of the commands whose main function is compiled in under these names.
int morvane_format_main(int argc, char* argv[]);
int morvane_ls_main(int argc, char* argv[]);
int morvane_list_main(int argc, char* argv[]);
int morvane_tape_main(int argc, char* argv[]);

namespace {

// Where a run's standard output and standard error go, for the page to read.
constexpr char OUTPUT_PATH[] = "/run/stdout";
constexpr char ERROR_PATH[] = "/run/stderr";
constexpr int EXIT_NO_SUCH_COMMAND = 127;

struct Command {
    std::string_view name;
    int (*run)(int argc, char* argv[]);
};

constexpr Command COMMANDS[] = {
    {"morvane", run_conversion},
    {"morvane-format", morvane_format_main},
    {"morvane-ls", morvane_ls_main},
    {"morvane-list", morvane_list_main},
    {"morvane-get", tools::run_get},
    {"morvane-put", tools::run_put},
    {"morvane-rm", tools::run_rm},
    {"morvane-ren", tools::run_ren},
    {"morvane-tape", morvane_tape_main},
};

// Runs args[0] with the arguments args, as the shell would start it, its standard output and
// standard error written to OUTPUT_PATH and ERROR_PATH afresh; returns its exit status.
int run(const std::vector<std::string>& args)
{
    std::freopen(OUTPUT_PATH, "w", stdout);
    std::freopen(ERROR_PATH, "w", stderr);
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = EXIT_NO_SUCH_COMMAND;
    for (const Command& c : COMMANDS)
        if (!args.empty() && c.name == args[0]) status = c.run(static_cast<int>(owned.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The disk map of disk `disk` (from 1) of the image at path: each cluster's use word, and the
// index (in the checks' files, morvane-ls's "index" order) of the file that holds it or -1.
// Null when the disk cannot be opened or has no BASIC layout or readable FAT.
emscripten::val cluster_cells(const std::string& path, int disk)
{
    std::optional<DiskImage> image = DiskImage::open(path.c_str(), Access::ReadOnly, disk);
    if (!image) return emscripten::val::null();
    std::optional<BasicDisk> basic = BasicDisk::open(std::move(*image));
    if (!basic) return emscripten::val::null();
    const DiskCheck check = check_disk(*basic);
    const std::vector<ClusterCell> cells = cluster_map(*basic, check);
    if (cells.empty()) return emscripten::val::null();
    emscripten::val uses = emscripten::val::array();
    emscripten::val files = emscripten::val::array();
    for (const ClusterCell& cell : cells) {
        uses.call<void>("push", std::string(use_word(cell.use)));
        files.call<void>("push", cell.file >= 0 ? check.files[static_cast<std::size_t>(cell.file)].index : -1);
    }
    emscripten::val map = emscripten::val::object();
    map.set("uses", uses);
    map.set("files", files);
    return map;
}

}  // namespace

EMSCRIPTEN_BINDINGS(morvane)
{
    emscripten::register_vector<std::string>("StringList");
    emscripten::function("run", &run);
    emscripten::function("clusterMap", &cluster_cells);
}
