// The frame of a run: banner, arguments, the disk image and its layout, the tape and its kind,
// the reader, and the closing of both files.

#include "driver/conversion.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "console/messages.h"
#include "disk/disk.h"
#include "tape/cmt_reader.h"
#include "tape/t88_reader.h"
#include "tape/tape_file.h"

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

// The tape opened for reading as it is. The readers find records by their offset and the raw
// stream is read again from its first byte after the signature test, so a tape must be a file
// that can be sought in: a directory, or a pipe, counts as a tape that cannot be opened rather
// than one that reads as empty or loses its first bytes.
std::FILE* open_tape(const char* path)
{
    std::FILE* tape = std::fopen(path, "rb");
    if (!tape) return nullptr;
    struct stat st {};
    if (::fstat(::fileno(tape), &st) != 0 || S_ISDIR(st.st_mode) || std::fseek(tape, 0, SEEK_SET) != 0) {
        std::fclose(tape);
        return nullptr;
    }
    return tape;
}

// A T88 image when its first 24 bytes are the signature, its zero byte included.
bool is_t88_image(std::FILE* tape)
{
    std::array<char, T88_SIGNATURE_SIZE> start{};
    if (std::fread(start.data(), 1, start.size(), tape) != start.size()) return false;
    return std::memcmp(start.data(), T88_SIGNATURE, T88_SIGNATURE_SIZE) == 0;
}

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

    std::optional<DiskImage> image = DiskImage::open(disk_path, Access::ReadWrite);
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

    std::FILE* tape = open_tape(tape_path);
    if (!tape) {
        print_message(MSG_OPEN_FAILED, tape_path);
        return finish(EXIT_OPEN_FAILED);
    }

    // Every run starts from an empty staging buffer, as a fresh process does.
    clear_staging();
    if (is_t88_image(tape)) {
        print_message(MSG_OPEN_AS_T88, tape_path);
        convert_t88(tape, *disk);
    } else {
        print_message(MSG_OPEN_AS_CMT, tape_path);
        // The raw stream starts at offset 0: the bytes read for the signature test are its own.
        std::fseek(tape, 0, SEEK_SET);
        convert_cmt(tape, *disk);
    }

    disk.reset();
    std::fclose(tape);
    print_message(MSG_FINISHED);
    return finish(EXIT_DONE);
}
