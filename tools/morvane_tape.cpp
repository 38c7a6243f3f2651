// morvane-tape: lists what a T88 tape image or a raw CMT stream holds (BASIC programs with what
// morvane would do with each, machine code in the monitor's format, and other data), or writes
// each file into a folder.
//
// The tape is read once, by the readers morvane uses, and never changed. Each extracted file is
// written whole under a hidden name inside the folder (relative to the folder's descriptor), then
// renamed to its own name by a rename that never replaces a file: an existing file is never
// overwritten, no name leads out of the folder, and a failure or a stop leaves no part of a file
// under a name.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/version.h"
#include "common/unique_fd.h"
#include "tape/tape_source.h"
#include "tools/command_line.h"
#include "tools/output_file.h"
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
        const std::string first = stem(entry.name, entry.place) + ".bas";
        tools::StagedFile file(dir_, first);
        if (!file.ok()) return cannot_create(first);
        if (!file.write(entry.data)) return write_failed(first);
        const std::optional<std::string> name = place(file, stem(entry.name, entry.place), ".bas");
        if (!name) return;
        std::printf("wrote %s: %zu bytes of %s\n", path(*name).c_str(), entry.data.size(), what.c_str());
    }

    void machine_start(const TapePlace& place, std::uint16_t) override
    {
        if (failure_) return;
        machine_stem_ = stem(TapeFileName{}, place);
        machine_file_ = std::make_unique<tools::StagedFile>(dir_, machine_stem_ + ".bin");
        if (!machine_file_->ok()) cannot_create(machine_stem_ + ".bin");
    }

    void machine_bytes(std::span<const std::uint8_t> bytes) override
    {
        if (failure_ || !machine_file_) return;
        if (!machine_file_->write(bytes)) write_failed(machine_stem_ + ".bin");
    }

    void machine(const MachineEntry& entry) override
    {
        if (failure_ || !machine_file_) return;
        const std::string what = "machine code at " + place_text(kind_, entry.place) + ", " + machine_detail(entry.file);
        // Its last block may have come only in part: the file is not kept.
        if (entry.file.ending == MachineEnding::CutByEnd) {
            machine_file_.reset();
            std::printf("skipped %s\n", what.c_str());
            return;
        }
        const std::optional<std::string> name = place(*machine_file_, machine_stem_, ".bin");
        machine_file_.reset();
        if (!name) return;
        std::printf("wrote %s: %llu bytes of %s\n", path(*name).c_str(),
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

    // Gives the written file the name STEM.EXT, or the first of STEM.2.EXT, STEM.3.EXT, ... that
    // no file has yet; it never takes a name from a file. Nothing (and the file removed) when it
    // cannot.
    std::optional<std::string> place(tools::StagedFile& file, const std::string& stem, const char* extension)
    {
        for (unsigned n = 1; n <= LAST_NUMBERED_FILE; ++n) {
            const std::string name = n == 1 ? stem + extension : stem + "." + std::to_string(n) + extension;
            switch (file.place_new(name)) {
            case tools::StagedFile::Placed::Done: return name;
            case tools::StagedFile::Placed::Exists: continue;
            case tools::StagedFile::Placed::Failed: write_failed(name); return std::nullopt;
            }
        }
        failure_ = path(stem + extension) + ": every numbered form of the name exists already";
        return std::nullopt;
    }

    void cannot_create(const std::string& name)
    {
        failure_ = path(name) + ": cannot create: " + std::strerror(errno);
        machine_file_.reset();
    }

    // The partial file is removed with its StagedFile.
    void write_failed(const std::string& name)
    {
        failure_ = path(name) + ": write failed: " + std::strerror(errno) + "; nothing of it was left";
        machine_file_.reset();
    }

    int dir_;
    std::string dir_path_;
    TapeKind kind_;
    std::unique_ptr<tools::StagedFile> machine_file_;
    std::string machine_stem_;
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
