// The frame of a run: banner, arguments, the disk image and its layout, the tape and its kind,
// the reader, and the closing of both files; and what the run prints and stores for each file
// the reader hands it.

#include "driver/conversion.h"

#include <array>
#include <cstdio>
#include <optional>

#include "console/messages.h"
#include "driver/disk_name.h"
#include "driver/run_disk.h"
#include "tape/cmt_reader.h"
#include "tape/t88_format.h"
#include "tape/t88_reader.h"
#include "tape/tape_listener.h"
#include "tape/tape_source.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_OPEN_FAILED = 1;
constexpr int EXIT_USAGE = 255;

// The name shown in the usage line when the system passes none.
constexpr char DEFAULT_PROGRAM_NAME[] = "morvane";

int finish(int status)
{
    std::fflush(stdout);
    return status;
}

// A T88 image when its first 24 bytes are the signature, its zero byte included.
bool is_t88_image(const TapeSource& tape)
{
    std::array<std::uint8_t, T88_SIGNATURE_SIZE> start{};
    const std::size_t got = tape.read_at(0, start.data(), start.size());
    return has_t88_signature({start.data(), got});
}

// A T88 file goes to the disk under the first free form of its padded name; its found line is
// completed once, by the outcome of its first store or by the no-data line, or left open when
// the file never ends.
class T88Run final : public TapeListener {
public:
    void version(int major, int minor) override { print_message(MSG_T88_VERSION, major, minor); }

    void header(const TapeHeaderBlock&, const TapeFileName& name, const TapePlace&) override
    {
        print_message(MSG_FOUND_T88, name.data());
    }

    void program(const TapeProgram& program) override
    {
        switch (program.ending) {
        case TapeEnding::CutShort: return;
        case TapeEnding::NoData: print_message(MSG_NO_DATA); return;
        case TapeEnding::Complete:
        case TapeEnding::TooLong: break;
        }
        const DiskName disk_name = choose_disk_name(program.name.data(), disk_has_name);
        const bool stored = program.ending == TapeEnding::Complete &&
                            store_on_disk(disk_name.data(), program.attribute, program.data, program.tail);
        print_message(stored ? MSG_WRITE_DONE : MSG_WRITE_FAILED, disk_name.data());
    }
};

// A raw CMT program goes to the disk under its tape name as it is; a program that is too long or
// that the stream cuts short is reported failed.
class CmtRun final : public TapeListener {
public:
    void header(const TapeHeaderBlock&, const TapeFileName& name, const TapePlace&) override
    {
        print_message(MSG_FOUND_CMT, name.data());
    }

    void program(const TapeProgram& program) override
    {
        const bool stored = program.ending == TapeEnding::Complete &&
                            store_on_disk(program.name.data(), program.attribute, program.data, program.tail);
        print_message(stored ? MSG_WRITE_DONE : MSG_WRITE_FAILED, program.name.data());
    }
};

}  // namespace

int run_conversion(int argc, char* argv[])
{
    print_message(MSG_BANNER);
    print_message(MSG_NOTICE);
    if (argc < 3) {
        const char* program = argc > 0 && argv[0] ? argv[0] : DEFAULT_PROGRAM_NAME;
        print_message(MSG_USAGE, program);
        print_message(MSG_USAGE_NOTE);
        return finish(EXIT_USAGE);
    }
    const char* tape_path = argv[1];
    const char* disk_path = argv[2];

    const OpenedDisk disk = open_run_disk(disk_path);
    switch (disk.result) {
    case DiskOpening::Open: break;
    case DiskOpening::CannotOpen: print_message(MSG_OPEN_FAILED, disk_path); return finish(EXIT_OPEN_FAILED);
    case DiskOpening::NoLayout:
        print_message(MSG_UNSUPPORTED_MEDIA, disk_path, static_cast<unsigned>(disk.media_type));
        return finish(EXIT_OPEN_FAILED);
    }

    const std::optional<TapeSource> tape = TapeSource::open(tape_path);
    if (!tape) {
        print_message(MSG_OPEN_FAILED, tape_path);
        close_run_disk();
        return finish(EXIT_OPEN_FAILED);
    }

    if (is_t88_image(*tape)) {
        print_message(MSG_OPEN_AS_T88, tape_path);
        T88Run run;
        read_t88(*tape, run);
    } else {
        // The raw stream starts at offset 0: the bytes read for the signature test are its own.
        print_message(MSG_OPEN_AS_CMT, tape_path);
        CmtRun run;
        read_cmt(*tape, run);
    }

    close_run_disk();
    print_message(MSG_FINISHED);
    return finish(EXIT_DONE);
}
