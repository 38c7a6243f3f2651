// The frame of a run: banner, arguments, the disk image, its layout and whether it may be written,
// the tape and its kind, the reader, and the closing of both files; and the console lines of what
// the planner decides and stores for each file the reader hands it.

#include "driver/conversion.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/disk_number.h"
#include "console/messages.h"
#include "disk/disk.h"
#include "plan/planner.h"
#include "tape/tape_kind.h"
#include "tape/tape_listener.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_OPEN_FAILED = 1;
constexpr int EXIT_REFUSED = 1;  // a disk that must not be written
constexpr int EXIT_USAGE = 255;

// The name shown in the usage line when the system passes none.
constexpr char DEFAULT_PROGRAM_NAME[] = "morvane";

// The disk of the D88 file a run writes, and where its operands begin.
struct DiskChoice {
    int disk = 1;
    int first_operand = 1;
};

// Reads "--disk N" or "--disk=N" when it is argument 1; nothing for a bad number.
std::optional<DiskChoice> disk_choice(int argc, char* argv[])
{
    constexpr std::string_view OPTION = "--disk";
    if (argc < 2 || !argv[1]) return DiskChoice{};
    const std::string_view first = argv[1];
    if (first == OPTION) {
        const std::optional<int> n = argc > 2 ? parse_disk_number(argv[2]) : std::nullopt;
        if (!n) return std::nullopt;
        return DiskChoice{*n, 3};
    }
    if (first.substr(0, OPTION.size() + 1) == "--disk=") {
        const std::optional<int> n = parse_disk_number(argv[1] + OPTION.size() + 1);
        if (!n) return std::nullopt;
        return DiskChoice{*n, 2};
    }
    return DiskChoice{};
}

int finish(int status)
{
    std::fflush(stdout);
    return status;
}

// The console sink of the planner: the found line of each header, and the line that completes it
// with each program's outcome. A T88 file cut short leaves its found line open; one without data
// completes it with the no-data line.
class ConsoleRun final : public TapeListener {
public:
    ConsoleRun(BasicDisk& disk, TapeKind kind) : planner_(disk, kind, PlanMode::Store), kind_(kind) {}

    void version(int major, int minor) override { print_message(MSG_T88_VERSION, major, minor); }

    void header(const TapeHeaderBlock&, const TapeFileName& name, const TapePlace&) override
    {
        print_message(kind_ == TapeKind::T88 ? MSG_FOUND_T88 : MSG_FOUND_CMT, name.data());
    }

    void program(const TapeProgram& program) override
    {
        const ProgramPlan plan = planner_.plan(program);
        if (!plan.name) {
            if (plan.outcome == PlanOutcome::NoData) print_message(MSG_NO_DATA);
            return;
        }
        print_message(plan.outcome == PlanOutcome::Stored ? MSG_WRITE_DONE : MSG_WRITE_FAILED, plan.name->data());
    }

private:
    Planner planner_;
    TapeKind kind_;
};

}  // namespace

int run_conversion(int argc, char* argv[])
{
    StoreOpener files;
    return run_conversion(argc, argv, files);
}

int run_conversion(int argc, char* argv[], StoreOpener& files)
{
    // A closed standard output ends no run: the lines are lost, the programs are still stored.
    std::signal(SIGPIPE, SIG_IGN);
    print_message(MSG_BANNER);
    print_message(MSG_NOTICE);
    // "--disk N" (or "--disk=N") before the two operands chooses a disk of a D88 file that holds
    // several; without it the operands are arguments 1 and 2, as they always were.
    const std::optional<DiskChoice> choice = disk_choice(argc, argv);
    if (!choice || argc - choice->first_operand < 2) {
        const char* program = argc > 0 && argv[0] ? argv[0] : DEFAULT_PROGRAM_NAME;
        print_message(MSG_USAGE, program);
        print_message(MSG_USAGE_NOTE);
        return finish(EXIT_USAGE);
    }
    const char* tape_path = argv[choice->first_operand];
    const char* disk_path = argv[choice->first_operand + 1];

    std::optional<DiskImage> image =
        DiskImage::open_reporting(files, disk_path, Access::ReadWrite, choice->disk).image;
    if (!image) {
        print_message(MSG_OPEN_FAILED, disk_path);
        return finish(EXIT_OPEN_FAILED);
    }
    // A disk without a BASIC layout this tool knows is refused before anything is read or
    // written on it.
    const std::uint8_t media = image->media_type();
    std::optional<BasicDisk> disk = BasicDisk::open(std::move(*image));
    if (!disk) {
        print_message(MSG_UNSUPPORTED_MEDIA, disk_path, static_cast<unsigned>(media));
        return finish(EXIT_OPEN_FAILED);
    }
    // Before anything is written and before the tape is opened: a disk that a stored program
    // would damage further, or that is no BASIC disk at all, is left as it is. A write-protected
    // disk is one that cannot be opened for writing.
    switch (write_refusal(*disk)) {
    case Refusal::None: break;
    case Refusal::WriteProtected: print_message(MSG_OPEN_FAILED, disk_path); return finish(EXIT_REFUSED);
    case Refusal::NotBasicDisk: print_message(MSG_NOT_BASIC_DISK, disk_path); return finish(EXIT_REFUSED);
    case Refusal::Damaged: print_message(MSG_DISK_DAMAGED, disk_path); return finish(EXIT_REFUSED);
    }

    // The tape opens without waiting (a FIFO without a writer would hold the disk's lock while it
    // waits) and must be a regular file.

    const std::unique_ptr<ByteStore> tape = files.open_tape(tape_path);
    if (!tape) {
        print_message(MSG_OPEN_FAILED, tape_path);
        return finish(EXIT_OPEN_FAILED);
    }

    // The raw stream starts at offset 0: the bytes read for the signature test are its own.
    const TapeKind kind = tape_kind(*tape);
    print_message(kind == TapeKind::T88 ? MSG_OPEN_AS_T88 : MSG_OPEN_AS_CMT, tape_path);
    {
        // The planner reads the directory here, once, before the first program.
        ConsoleRun run(*disk, kind);
        read_tape(*tape, kind, run);
    }

    disk.reset();  // closes the image and releases its lock before the last line
    print_message(MSG_FINISHED);
    return finish(EXIT_DONE);
}
