// The page's way into the toolset: every command of the toolset, run in process over the disks and
// tapes the page holds as bytes, or over the module's in-memory file system, and the disk map of
// the shared checks. Nothing is decided here: the commands and the libraries decide, this only
// hands over.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/file_store.h"
#include "common/memory_store.h"
#include "disk/cluster_map.h"
#include "disk/disk.h"
#include "driver/conversion.h"
#include "tools/companions.h"
#include "tools/file_commands.h"

// morvane-format's entry point, its main function compiled in under this name. It creates a new
// file, which no store over bytes can be: it makes its image in the module's file system.
int morvane_format_main(int argc, char* argv[]);

namespace {

// Where a run's standard output and standard error go, for the page to read.
constexpr char OUTPUT_PATH[] = "/run/stdout";
constexpr char ERROR_PATH[] = "/run/stderr";
constexpr int EXIT_NO_SUCH_COMMAND = 127;

// The disks and tapes the page holds, by the names the commands are given: a command opens each
// over its own bytes, and writes them in place. A name the page does not hold is the file
// system's (the host files that morvane-put reads and morvane-get writes, morvane-format's image).
class PageFiles final : public StoreOpener {
public:
    // Holds a copy of bytes (a Uint8Array) under name, in place of what the name held.
    void put(const std::string& name, const emscripten::val& bytes)
    {
        files_[name] = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    }
    // A copy of the bytes held under name, as a Uint8Array; null when the page holds no such name.
    emscripten::val bytes(const std::string& name) const
    {
        const auto it = files_.find(name);
        if (it == files_.end()) return emscripten::val::null();
        return emscripten::val::global("Uint8Array")
            .new_(emscripten::typed_memory_view(it->second.size(), it->second.data()));
    }
    void remove(const std::string& name) { files_.erase(name); }

    OpenedStore open_image(const char* path, Access access) override
    {
        const auto it = files_.find(path);
        if (it == files_.end()) return StoreOpener::open_image(path, access);
        OpenedStore opened;
        opened.store = access == Access::ReadOnly ? std::make_unique<MemoryStore>(MemoryStore::read_only(it->second))
                                                  : std::make_unique<MemoryStore>(std::span<std::uint8_t>(it->second));
        return opened;
    }

    std::unique_ptr<ByteStore> open_tape(const char* path) override
    {
        const auto it = files_.find(path);
        if (it == files_.end()) return StoreOpener::open_tape(path);
        return std::make_unique<MemoryStore>(MemoryStore::read_only(it->second));
    }

    // Bytes the page holds are a regular file of their size.
    int look(const char* path, struct stat& st) override
    {
        const auto it = files_.find(path);
        if (it == files_.end()) return StoreOpener::look(path, st);
        st = {};
        st.st_mode = S_IFREG | 0644;
        st.st_size = static_cast<off_t>(it->second.size());
        return 0;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

struct Command {
    std::string_view name;
    int (*run)(int argc, char* argv[], StoreOpener& files);
};

constexpr Command COMMANDS[] = {
    {"morvane", run_conversion},
    {"morvane-format", [](int argc, char* argv[], StoreOpener&) { return morvane_format_main(argc, argv); }},
    {"morvane-ls", tools::run_ls},
    {"morvane-list", tools::run_list},
    {"morvane-get", tools::run_get},
    {"morvane-put", tools::run_put},
    {"morvane-rm", tools::run_rm},
    {"morvane-ren", tools::run_ren},
    {"morvane-tape", tools::run_tape},
};

// Runs args[0] with the arguments args, as the shell would start it, over the files `files` opens,
// its standard output and standard error written to OUTPUT_PATH and ERROR_PATH afresh; returns
// its exit status.
int run_over(const std::vector<std::string>& args, StoreOpener& files)
{
    std::freopen(OUTPUT_PATH, "w", stdout);
    std::freopen(ERROR_PATH, "w", stderr);
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = EXIT_NO_SUCH_COMMAND;
    for (const Command& c : COMMANDS)
        if (!args.empty() && c.name == args[0]) status = c.run(static_cast<int>(owned.size()), argv.data(), files);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

int run_on_page(const std::vector<std::string>& args, PageFiles& files)
{
    return run_over(args, files);
}

// The same over the module's file system alone.
int run(const std::vector<std::string>& args)
{
    StoreOpener files;
    return run_over(args, files);
}

// The disk map of disk `disk` (from 1) of the image the page holds under name: each cluster's use
// word, and the index (in the checks' files, morvane-ls's "index" order) of the file that holds it
// or -1. Null when the disk cannot be opened or has no BASIC layout or readable FAT.
emscripten::val cluster_cells(PageFiles& page, const std::string& name, int disk)
{
    std::optional<DiskImage> image = DiskImage::open_reporting(page, name.c_str(), Access::ReadOnly, disk).image;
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
    emscripten::class_<PageFiles>("PageFiles")
        .constructor<>()
        .function("put", &PageFiles::put)
        .function("bytes", &PageFiles::bytes)
        .function("remove", &PageFiles::remove);
    // run(args) over the file system; run(args, files) over the page's files first.
    emscripten::function("run", &run);
    emscripten::function("run", &run_on_page);
    emscripten::function("clusterMap", &cluster_cells);
}
