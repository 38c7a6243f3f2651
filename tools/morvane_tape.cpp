// morvane-tape: lists what a T88 tape image or a raw CMT stream holds (BASIC programs with what
// morvane would do with each, machine code in the monitor's format, and other data), or writes
// each file into a folder.
//
// The tape is read by the readers morvane uses, and never changed. Each extracted file is
// written whole under a hidden name inside the folder (relative to the folder's descriptor), then
// renamed to its own name by a rename that never replaces a file: an existing file is never
// overwritten, no name leads out of the folder, and a failure or a stop leaves no part of a file
// under a name.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/little_endian.h"
#include "common/n88_file.h"
#include "common/version.h"
#include "common/unique_fd.h"
#include "common/file_store.h"
#include "common/text/format.h"
#include "common/text/utf8.h"
#include "disk/d88_format.h"
#include "disk/disk.h"
#include "tools/json_writer.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/output_file.h"
#include "tools/tape_inventory.h"
#include "tools/tape_listing.h"
#include "tools/tape_onto.h"

namespace {

constexpr const char* PROGRAM = "morvane-tape";
constexpr int EXIT_READ = 0;
constexpr int EXIT_CUT_SHORT = 1;

// The numbered forms NAME.2.bas and on are tried up to this one.
constexpr unsigned LAST_NUMBERED_FILE = 9999;

constexpr const char* USAGE[] = {"[--json] TAPE", "--extract DIR TAPE", "[--json] [--disk N] --onto IMAGE TAPE"};

void print_details()
{
    std::printf("\n"
                "Lists every file on TAPE, a T88 tape image or a raw CMT stream, in tape order:\n"
                "tokenised BASIC programs (name, size, place, and what morvane would do with\n"
                "each on an empty disk), machine code in the monitor's format (load and end\n"
                "address, size, blocks, checksums), and any other data, so that the listing\n"
                "accounts for the whole tape. The tape is only read; TAPE - is standard input.\n"
                "\n"
                "  --json         print the listing as one JSON document\n"
                "  --onto IMAGE   say instead what morvane would do with each BASIC program on\n"
                "                 the disk in the D88 image IMAGE, and why, and the totals;\n"
                "                 nothing is written\n"
                "  --disk N       with --onto, the Nth disk of IMAGE (default 1)\n"
                "  --extract DIR  write each file into the existing folder DIR instead: BASIC\n"
                "                 as NAME.bas, or NAME.asc when saved as text (the bytes\n"
                "                 morvane stores), machine code as NAME.bin (its addresses,\n"
                "                 then the bytes it loads); never overwrites a file\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status: 0 when the tape was read to its end, 1 when it cannot be opened,\n"
                "ends inside a file or a record (what came before is listed), a file cannot be\n"
                "written, or standard output cannot be written; 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details, tools::ClosedPipe::Stop};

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
        // A program saved as text is an ASCII file, in the machine's bytes.
        const char* extension = entry.attribute == ATTR_TEXT ? ".asc" : ".bas";
        const std::string first = stem(entry.name, entry.place) + extension;
        tools::StagedFile file(dir_, first);
        if (!file.ok()) return cannot_create(first);
        if (!file.write(entry.data)) return write_failed(first);
        const std::optional<std::string> name = place(file, stem(entry.name, entry.place), extension);
        if (!name) return;
        std::printf("wrote %s: %zu bytes of %s\n", path(*name).c_str(), entry.data.size(), what.c_str());
    }

    // The code is gathered as it comes, as far as a machine-code file of the disk can hold it.
    void machine_start(const TapePlace& place, std::uint16_t load_address) override
    {
        if (failure_) return;
        machine_stem_ = stem(TapeFileName{}, place);
        machine_room_ = ADDRESS_SPACE - load_address;
        machine_code_.assign(MACHINE_HEADER_SIZE, 0);
        write_le16(&machine_code_[MACHINE_START_AT], load_address);
    }

    void machine_bytes(std::span<const std::uint8_t> bytes) override
    {
        if (failure_) return;
        const std::size_t held = machine_code_.size() - MACHINE_HEADER_SIZE;
        const std::size_t room = machine_room_ - std::min(held, machine_room_);
        machine_code_.insert(machine_code_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
        if (bytes.size() > room) machine_past_end_ = true;
    }

    // Written as the disk holds a machine-code file (what put stores as it is): the load and the
    // end address, then the code.
    void machine(const MachineEntry& entry) override
    {
        if (failure_) return;
        const std::string what = "machine code at " + place_text(kind_, entry.place) + ", " + machine_detail(entry.file);
        const bool past_end = std::exchange(machine_past_end_, false);
        // Its last block may have come only in part: the file is not kept.
        if (entry.file.ending == MachineEnding::CutByEnd || entry.file.size == 0 || past_end) {
            std::printf("skipped %s%s\n", what.c_str(),
                        past_end ? ": it runs past 0xFFFF, which no machine-code file holds" : "");
            return;
        }
        write_le16(&machine_code_[MACHINE_END_AT], static_cast<std::uint16_t>(entry.file.load_address + entry.file.size - 1));
        const std::string first = machine_stem_ + ".bin";
        tools::StagedFile file(dir_, first);
        if (!file.ok()) return cannot_create(first);
        if (!file.write(machine_code_)) return write_failed(first);
        const std::optional<std::string> name = place(file, machine_stem_, ".bin");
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

    void cannot_create(const std::string& name) { failure_ = path(name) + ": cannot create: " + std::strerror(errno); }

    // The partial file is removed with its StagedFile.
    void write_failed(const std::string& name)
    {
        failure_ = path(name) + ": write failed: " + std::strerror(errno) + "; nothing of it was left";
    }

    int dir_;
    std::string dir_path_;
    TapeKind kind_;
    std::vector<std::uint8_t> machine_code_;  // the header, then the code so far
    std::size_t machine_room_ = 0;            // the bytes from the load address to 0xFFFF
    bool machine_past_end_ = false;
    std::string machine_stem_;
    std::optional<std::string> failure_;
};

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

// The tape as messages and listings name it.
const char* shown(const char* path)
{
    return std::strcmp(path, tools::STANDARD_INPUT) == 0 ? "standard input" : path;
}

// Standard input as a tape: the readers find records by their offset, so what a pipe brings is
// kept first in a temporary file, which is gone from the folder once it is open. A regular file
// on standard input is read in place.
std::unique_ptr<ByteStore> open_standard_input(std::string& error)
{
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) {
        error = format_text("standard input: cannot read: %s", std::strerror(errno));
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        std::unique_ptr<ByteStore> tape = FileStore::open_regular("/dev/stdin");
        if (!tape) error = format_text("standard input: cannot open: %s", std::strerror(errno));
        return tape;
    }
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/morvane-tape.XXXXXX";
    const UniqueFd copy(::mkstemp(path.data()));
    if (!copy) {
        error = format_text("standard input: cannot make a temporary file for it: %s", std::strerror(errno));
        return nullptr;
    }
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0 || !write_all(copy.get(), {buffer, static_cast<std::size_t>(n)})) {
            const int system_error = errno;
            ::unlink(path.c_str());
            error = format_text("standard input: cannot %s: %s", n < 0 ? "read" : "keep it in a temporary file",
                                std::strerror(system_error));
            return nullptr;
        }
    }
    std::unique_ptr<ByteStore> tape = FileStore::open_regular(path.c_str());
    ::unlink(path.c_str());
    if (!tape) error = format_text("standard input: cannot read its temporary file: %s", std::strerror(errno));
    return tape;
}

// A D88 disk image by its header: a media type of the container's, a disk size that the file
// holds, and the first track right behind the header. A raw CMT stream that begins so is not
// met: its bytes would have to give the file's own size.
bool looks_like_d88(const ByteStore& file)
{
    std::array<std::uint8_t, D88_TRACK_TABLE_AT + 4> head{};
    if (file.read_at(0, head) != head.size()) return false;
    const std::uint8_t media = head[D88_MEDIA_TYPE_AT];
    const std::uint32_t disk_size = read_le32(&head[D88_DISK_SIZE_AT]);
    const bool known_media = media == MEDIA_2D || media == D88_MEDIA_2DD || media == MEDIA_2HD || media == D88_MEDIA_1D ||
                             media == D88_MEDIA_1DD;
    return known_media && disk_size >= D88_HEADER_SIZE && disk_size <= file.size() &&
           read_le32(&head[D88_TRACK_TABLE_AT]) == D88_HEADER_SIZE;
}

// The tape, or nothing with the reason in error. A D88 disk image is named as one: read as a raw
// stream it would list nothing of use.
std::unique_ptr<ByteStore> open_tape(const char* path, std::string& error)
{
    std::unique_ptr<ByteStore> tape;
    if (std::strcmp(path, tools::STANDARD_INPUT) == 0) {
        tape = open_standard_input(error);
    } else {
        errno = 0;
        tape = FileStore::open_regular(path);
        if (!tape) {
            error = errno != 0 ? format_text("%s: cannot open: %s", path, std::strerror(errno))
                               : format_text("%s: is not a regular file but a folder, a pipe or a device; a pipe is read as "
                                             "standard input, TAPE -", path);
        }
    }
    if (tape && tape_kind(*tape) == TapeKind::RawCmt && looks_like_d88(*tape)) {
        error = format_text("%s: is a D88 disk image, not a tape (morvane-ls lists it)", shown(path));
        tape.reset();
    }
    return tape;
}

// The document for a tape that cannot be read: the same keys, the reason in error.
void print_json_failure(const char* path, const std::string& error)
{
    tools::JsonWriter json(stdout);
    json.begin_object();
    json.member("version", TAPE_JSON_VERSION);
    json.member("tape", valid_utf8(shown(path)));
    json.key("format");
    json.null();
    json.member("error", valid_utf8(error));
    json.key("files");
    json.begin_array();
    json.end_array();
    json.key("summary");
    json.null();
    json.key("stopped");
    json.null();
    json.key("stop_offset");
    json.null();
    json.flag("read_to_end", false);
    json.end_object();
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
    std::string error;
    const std::unique_ptr<ByteStore> tape = open_tape(path, error);
    if (!tape) {
        if (json) print_json_failure(path, error);
        return tools::fail(COMMAND_LINE, "%s", error.c_str());
    }
    const TapeKind kind = tape_kind(*tape);
    TapeSummary summary;
    if (json) {
        JsonListing listing(stdout, kind, shown(path));
        summary = take_inventory(*tape, listing);
    } else {
        TextListing listing(stdout, kind, shown(path));
        summary = take_inventory(*tape, listing);
    }
    std::fflush(stdout);
    return read_status(shown(path), summary);
}

int extract_tape(const char* dir_path, const char* path)
{
    const UniqueFd dir(::open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return tools::fail(COMMAND_LINE, "%s: cannot open the folder: %s", dir_path, std::strerror(errno));
    std::string error;
    const std::unique_ptr<ByteStore> tape = open_tape(path, error);
    if (!tape) return tools::fail(COMMAND_LINE, "%s", error.c_str());
    Extractor extractor(dir.get(), dir_path, tape_kind(*tape));
    const TapeSummary summary = take_inventory(*tape, extractor);
    std::fflush(stdout);
    if (extractor.failure()) return tools::fail(COMMAND_LINE, "%s", extractor.failure()->c_str());
    return read_status(shown(path), summary);
}

}  // namespace

// The tape planned onto a real disk, as morvane would store it there; nothing is written. A disk
// morvane would refuse is reported as it would refuse it.
int dry_run(const char* image, std::optional<int> disk_number, const char* path, bool json)
{
    std::string error;
    const std::unique_ptr<ByteStore> tape = open_tape(path, error);
    if (!tape) return tools::fail(COMMAND_LINE, "%s", error.c_str());
    StoreOpener files;
    std::optional<BasicDisk> disk = tools::open_for_reading(COMMAND_LINE, files, image, disk_number.value_or(1));
    if (!disk) return tools::EXIT_FAILED;
    const DiskCheck check = check_disk(*disk);
    const Problem* cause = refusal_cause(check, write_refusal(check));
    switch (write_refusal(check)) {
    case Refusal::None: break;
    case Refusal::WriteProtected:
        return tools::fail(COMMAND_LINE, "%s: the disk is write-protected (its D88 header's byte 0x1A is set): morvane "
                                         "writes nothing on it",
                           image);
    case Refusal::NotBasicDisk:
    case Refusal::Damaged:
        return tools::fail(COMMAND_LINE, "%s: %s%s: morvane writes nothing on it (morvane-ls shows every problem)", image,
                           write_refusal(check) == Refusal::Damaged ? "the directory or the FAT is damaged"
                                                                    : "not an N88-BASIC disk image",
                           cause ? (": " + cause->message).c_str() : "");
    }
    const int status = show_dry_run(*tape, shown(path), *disk, image, disk_number.value_or(1), json);
    if (status != 0) tools::fail(COMMAND_LINE, "%s: the tape ends inside a file or a record; what came before it is shown", shown(path));
    return status;
}

int main(int argc, char* argv[])
{
    bool json = false;
    const char* extract_dir = nullptr;
    const char* onto = nullptr;
    std::optional<int> disk;
    const tools::Option options[] = {tools::flag("json", 0, json), tools::path_option("extract", extract_dir),
                                     tools::path_option("onto", onto), tools::disk_option(disk)};
    std::vector<const char*> operands;
    const int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    if (operands.empty()) return tools::usage_error(COMMAND_LINE, "no tape given", "");
    if (operands.size() > 1) return tools::usage_error(COMMAND_LINE, "more than one tape given: ", operands[1]);
    if (json && extract_dir) return tools::usage_error(COMMAND_LINE, "--json lists, --extract writes: choose one", "");
    if (onto && extract_dir) return tools::usage_error(COMMAND_LINE, "--onto plans, --extract writes: choose one", "");
    if (disk && !onto) return tools::usage_error(COMMAND_LINE, "--disk goes with --onto", "");
    // Extracting writes files: a closed pipe must not stop it between a file and its name.
    if (extract_dir) tools::keep_running_on_closed_pipe();
    const int result = onto          ? dry_run(onto, disk, operands[0], json)
                       : extract_dir ? extract_tape(extract_dir, operands[0])
                                     : list_tape(operands[0], json);
    return tools::finish_output(COMMAND_LINE, result);
}
