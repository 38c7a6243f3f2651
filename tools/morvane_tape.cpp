// morvane-tape: lists what a T88 tape image or a raw CMT stream holds (BASIC programs with what
// morvane would do with each, machine code in the monitor's format, and other data), or writes
// each file into a folder.
//
// The tape is read once, by the readers morvane uses, and never changed. Extracted files are
// created anew inside the folder (O_CREAT | O_EXCL, relative to the folder's descriptor), so an
// existing file is never overwritten and no name leads out of the folder.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/version.h"
#include "disk/unique_fd.h"
#include "tape/tape_source.h"
#include "tools/command_line.h"
#include "tools/tape_inventory.h"
#include "tools/tape_listing.h"

namespace {

constexpr const char* PROGRAM = "morvane-tape";
constexpr int EXIT_READ = 0;
constexpr int EXIT_CUT_SHORT = 1;

// The numbered forms NAME.2.bas and on are tried up to this one.
constexpr unsigned LAST_NUMBERED_FILE = 9999;

constexpr const char* USAGE[] = {"[--json] TAPE", "--extract DIR TAPE"};

void print_details()
{
    std::printf("\n"
                "Lists every file on TAPE, a T88 tape image or a raw CMT stream, in tape order:\n"
                "tokenised BASIC programs (name, size, place, and what morvane would do with\n"
                "each on an empty disk), machine code in the monitor's format (load and end\n"
                "address, size, blocks, checksums), and any other data, so that the listing\n"
                "accounts for the whole tape. The tape is only read.\n"
                "\n"
                "  --json         print the listing as one JSON document\n"
                "  --extract DIR  write each file into the existing folder DIR instead: BASIC\n"
                "                 as NAME.bas (the bytes morvane stores), machine code as\n"
                "                 NAME.bin (the bytes it loads); never overwrites a file\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when the tape was read to its end, 1 when it cannot be opened,\n"
                "ends inside a file or a record (what came before is listed), a file cannot be\n"
                "written, or standard output cannot be written; 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes each whole file into the folder, under a name of its own, and reports each on a line.
class Extractor final : public InventorySink {
public:
    Extractor(int dir, std::string dir_path, TapeKind kind) : dir_(dir), dir_path_(std::move(dir_path)), kind_(kind) {}

    const std::optional<std::string>& failure() const { return failure_; }

    void basic(const BasicEntry& entry) override
    {
        if (failure_) return;
        const std::string what = "BASIC " + tape_name_text(entry.name) + " at " + place_text(kind_, entry.place);
        if (!is_whole(entry.outcome)) {
            std::printf("skipped %s: %s\n", what.c_str(), basic_detail(entry).c_str());
            return;
        }
        std::string name;
        UniqueFd fd = create(stem(entry.name, entry.place), ".bas", name);
        if (!fd) return;
        if (!write_all(fd.get(), entry.data) || !fd.close()) return write_failed(name);
        std::printf("wrote %s: %zu bytes of %s\n", path(name).c_str(), entry.data.size(), what.c_str());
    }

    void machine_start(const TapePlace& place, std::uint16_t) override
    {
        if (failure_) return;
        machine_fd_ = create(stem(TapeFileName{}, place), ".bin", machine_name_);
    }

    void machine_bytes(std::span<const std::uint8_t> bytes) override
    {
        if (failure_ || !machine_fd_) return;
        if (!write_all(machine_fd_.get(), bytes)) write_failed(machine_name_);
    }

    void machine(const MachineEntry& entry) override
    {
        if (failure_ || !machine_fd_) return;
        const std::string what = "machine code at " + place_text(kind_, entry.place) + ", " + machine_detail(entry.file);
        // Its last block may have come only in part: the file is not kept.
        if (entry.file.ending == MachineEnding::CutByEnd) {
            machine_fd_ = UniqueFd();
            ::unlinkat(dir_, machine_name_.c_str(), 0);
            std::printf("skipped %s\n", what.c_str());
            return;
        }
        if (!machine_fd_.close()) return write_failed(machine_name_);
        std::printf("wrote %s: %llu bytes of %s\n", path(machine_name_).c_str(),
                    static_cast<unsigned long long>(entry.file.size), what.c_str());
    }

    void other(const OtherEntry&) override {}
    void finished(const TapeSummary&) override {}

private:
    // The name's safe form, or for a file without one its place on the tape.
    std::string stem(const TapeFileName& name, const TapePlace& place) const
    {
        std::string s = safe_file_stem(name);
        if (!s.empty()) return s;
        if (kind_ == TapeKind::T88) return "record" + std::to_string(place.record);
        return "offset" + std::to_string(place.offset);
    }

    std::string path(const std::string& name) const { return dir_path_ + "/" + name; }

    // STEM.EXT, or the first of STEM.2.EXT, STEM.3.EXT, ... that does not exist yet.
    UniqueFd create(const std::string& stem, const char* extension, std::string& name)
    {
        for (unsigned n = 1; n <= LAST_NUMBERED_FILE; ++n) {
            name = n == 1 ? stem + extension : stem + "." + std::to_string(n) + extension;
            UniqueFd fd(::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd) return fd;
            if (errno != EEXIST) {
                failure_ = path(name) + ": cannot create: " + std::strerror(errno);
                return UniqueFd();
            }
        }
        failure_ = path(stem + extension) + ": every numbered form of the name exists already";
        return UniqueFd();
    }

    void write_failed(const std::string& name)
    {
        failure_ = path(name) + ": write failed: " + std::strerror(errno);
        machine_fd_ = UniqueFd();
    }

    int dir_;
    std::string dir_path_;
    TapeKind kind_;
    UniqueFd machine_fd_;
    std::string machine_name_;
    std::optional<std::string> failure_;
};

std::optional<TapeSource> open_tape(const char* path)
{
    errno = 0;
    std::optional<TapeSource> tape = TapeSource::open(path);
    if (!tape) {
        if (errno != 0)
            tools::fail(COMMAND_LINE, "%s: cannot open: %s", path, std::strerror(errno));
        else
            tools::fail(COMMAND_LINE, "%s: is not a file (a directory, or a pipe that cannot be read twice)", path);
    }
    return tape;
}

int read_status(const char* path, const TapeSummary& summary)
{
    if (!summary.cut_short) return EXIT_READ;
    tools::fail(COMMAND_LINE, "%s: the tape ends inside a %s; what came before it is listed", path,
                summary.stop == TapeStop::CutRecord ? "record" : "file");
    return EXIT_CUT_SHORT;
}

int list_tape(const char* path, bool json)
{
    const std::optional<TapeSource> tape = open_tape(path);
    if (!tape) return tools::EXIT_FAILED;
    const TapeKind kind = tape_kind(*tape);
    TapeSummary summary;
    if (json) {
        JsonListing listing(stdout, kind, path);
        summary = take_inventory(*tape, listing);
    } else {
        TextListing listing(stdout, kind, path);
        summary = take_inventory(*tape, listing);
    }
    std::fflush(stdout);
    return read_status(path, summary);
}

int extract_tape(const char* dir_path, const char* path)
{
    const UniqueFd dir(::open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return tools::fail(COMMAND_LINE, "%s: cannot open the folder: %s", dir_path, std::strerror(errno));
    const std::optional<TapeSource> tape = open_tape(path);
    if (!tape) return tools::EXIT_FAILED;
    Extractor extractor(dir.get(), dir_path, tape_kind(*tape));
    const TapeSummary summary = take_inventory(*tape, extractor);
    std::fflush(stdout);
    if (extractor.failure()) return tools::fail(COMMAND_LINE, "%s", extractor.failure()->c_str());
    return read_status(path, summary);
}

}  // namespace

int main(int argc, char* argv[])
{
    bool json = false;
    const char* extract_dir = nullptr;
    const tools::Option options[] = {tools::flag("json", 0, json), tools::path_option("extract", extract_dir)};
    std::vector<const char*> operands;
    const int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    if (operands.empty()) return tools::usage_error(COMMAND_LINE, "no tape given", "");
    if (operands.size() > 1) return tools::usage_error(COMMAND_LINE, "more than one tape given: ", operands[1]);
    if (json && extract_dir) return tools::usage_error(COMMAND_LINE, "--json lists, --extract writes: choose one", "");
    const int result = extract_dir ? extract_tape(extract_dir, operands[0]) : list_tape(operands[0], json);
    return tools::finish_output(COMMAND_LINE, result);
}
