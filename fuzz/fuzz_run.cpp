/*
 * Runs the converter on bytes in memory and judges the disk image it leaves. run_morvane hands
 * tape and disk to run_conversion through MemoryFiles and returns the console text; the checks
 * then hold the image after the run against the one before and against the number of files that
 * text reports stored. A failed check goes through finding, whose abort makes the fuzzer report
 * the input. Standard output is redirected for the whole process, so two runs must not overlap.
 */
#include "fuzz/fuzz_run.h"

#include "fuzz/fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "common/memory_store.h"
#include "console/messages.h"
#include "driver/conversion.h"
#include "tests/support/d88_reader.h"

namespace fuzz {

namespace {

// 0x2B0 is 688 bytes: 32 before the track table, then 164 entries of four bytes, 656 in all.
constexpr std::size_t HEADER_SIZE = 0x2B0;
constexpr std::size_t TRACK_TABLE_AT = 0x20;
constexpr std::size_t TRACKS = 164;
constexpr std::size_t RECORD_HEADER_SIZE = 16;

// Little-endian: B0 02 reads as 0x2B0. The index is not checked, so the caller must have tested
// the image size.
unsigned get16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::size_t get32(const Bytes& b, std::size_t at)
{
    return get16(b, at) | static_cast<std::size_t>(get16(b, at + 2)) << 16;
}

// Calls visit(offset) for every record header of track t that a sector search can walk over:
// from the track's first record, as many records as that record says, while they lie in the file.
template <typename Visit>
void walk_track(const Bytes& image, std::size_t t, Visit visit)
{
    if (image.size() < HEADER_SIZE) return;
    std::size_t p = get32(image, TRACK_TABLE_AT + 4 * t);
    if (p == 0 || p + RECORD_HEADER_SIZE > image.size()) return;
    const unsigned n = get16(image, p + 4);
    for (unsigned i = 0; i < n && p + RECORD_HEADER_SIZE <= image.size(); ++i) {
        if (!visit(p)) return;
        // A stored size of 256 moves on by 272 bytes; a size of zero still moves by 16, so the
        // walk cannot stand still.
        p += RECORD_HEADER_SIZE + get16(image, p + 14);
    }
}

// Offset of the data of sector (cylinder, head, sector) when it is a whole 256-byte record clear
// of the D88 header and inside the file, as the tool needs it to be; 0 otherwise.
std::size_t whole_sector_at(const Bytes& image, int cylinder, int head, int sector)
{
    std::size_t found = 0;
    // The first record with the wanted head and sector number ends the walk, usable or not: a
    // later duplicate is not tried. Zero can stand for no sector because usable data begins at
    // HEADER_SIZE or later.
    walk_track(image, static_cast<std::size_t>(cylinder * 2 + head), [&](std::size_t p) {
        if (image[p + 1] != head || image[p + 2] != sector) return true;
        const std::size_t data = p + RECORD_HEADER_SIZE;
        if (get16(image, p + 14) == 256 && data >= HEADER_SIZE && data + 256 <= image.size()) found = data;
        return false;
    });
    return found;
}

std::string prefix_of(const char* format)
{
    const char* placeholder = std::strstr(format, "%s");
    return std::string(format, placeholder ? static_cast<std::size_t>(placeholder - format) : std::strlen(format));
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search text must not be empty: the position would never advance and the loop would not
    // end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string hex(const Bytes& bytes, std::size_t at, std::size_t n)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < n && at + i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[at + i]);
        out += buf;
    }
    return out;
}

}  // namespace

OpenedStore MemoryFiles::open_image(const char*, Access)
{
    OpenedStore opened;
    opened.store = std::make_unique<MemoryStore>(disk_);
    return opened;
}

std::unique_ptr<ByteStore> MemoryFiles::open_tape(const char*)
{
    return std::make_unique<MemoryStore>(MemoryStore::read_only(tape_));
}

std::string run_morvane(const char* tape_name, const Bytes& tape, Bytes& disk)
{
    // The console goes to a temporary file for the length of the run.
    static std::FILE* const console = std::tmpfile();
    // Duplicated once, on the first call, while descriptor 1 is still the real output; a new
    // duplicate for each input would use up the descriptors.
    static const int saved_stdout = ::dup(1);
    std::fflush(stdout);
    if (!console || ::ftruncate(::fileno(console), 0) != 0 || ::dup2(::fileno(console), 1) < 0)
        finding("console redirect failed");

    std::string tape_path = tape_name;
    std::string disk_path = "disk.d88";
    char program[] = "morvane";
    char* argv[] = {program, tape_path.data(), disk_path.data(), nullptr};
    MemoryFiles files(tape, disk);
    const int status = run_conversion(3, argv, files);

    // Flushed while descriptor 1 is still the console file: text left in the buffer would go to
    // the real output instead.
    std::fflush(stdout);
    ::dup2(saved_stdout, 1);
    // Two operands are passed, so the usage status 255 would be wrong here. Status 1 is a refused
    // disk or a failed open, which fuzzed input may well cause.
    if (status != 0 && status != 1) finding("unexpected exit status", std::to_string(status));
    std::string printed;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(::fileno(console), buf, sizeof buf, at);
        if (got < 0) finding("reading the console failed");
        if (got == 0) break;
        printed.append(buf, static_cast<std::size_t>(got));
        at += got;
    }
    return printed;
}

int count_stored(const std::string& console) { return count_of(console, prefix_of(MSG_WRITE_DONE)); }

void finding(const char* check, const std::string& detail)
{
    std::fprintf(stderr, "\n*** %s%s%s\n", check, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

void check_structure_kept(const Bytes& before, const Bytes& after)
{
    // Must come first: the comparisons below use offsets taken from the old image to read the new
    // one.
    if (before.size() != after.size())
        finding("image length changed", std::to_string(before.size()) + " -> " + std::to_string(after.size()));
    const std::size_t header = before.size() < HEADER_SIZE ? before.size() : HEADER_SIZE;
    if (!std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(header), after.begin()))
        finding("D88 header changed");
    // The walk follows the old image, so a size field changed in the new one is reported and
    // cannot divert it.
    for (std::size_t t = 0; t < TRACKS; ++t)
        walk_track(before, t, [&](std::size_t p) {
            if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(p),
                            before.begin() + static_cast<std::ptrdiff_t>(p + RECORD_HEADER_SIZE),
                            after.begin() + static_cast<std::ptrdiff_t>(p)))
                finding("sector record header changed", "track " + std::to_string(t) + " at " +
                                                            std::to_string(p) + ": " + hex(before, p, 16) +
                                                            "-> " + hex(after, p, 16));
            return true;
        });
}

std::string disk_problems(const Bytes& image)
{
    if (image.size() < HEADER_SIZE) return "shorter than the D88 header";
    const std::uint8_t media_type = image[0x1B];
    if (media_type != 0x00 && media_type != 0x20) return "media type without a BASIC layout";
    const fixture::Media media = media_type == 0x20 ? fixture::Media::TwoHD : fixture::Media::TwoD;
    const fixture::Layout& l = fixture::layout_of(media);

    bool ended = false;
    for (int s = 1; s <= l.id_sector + 3; ++s) {
        // The ID sector is no part of the directory, and a disk need not have it.
        if (s == l.id_sector) continue;
        const std::size_t at = whole_sector_at(image, l.dir_cylinder, l.dir_head, s);
        if (at == 0) return "directory or FAT sector " + std::to_string(s) + " is not a whole sector";
        if (s > l.dir_sectors) continue;
        for (std::size_t slot = 0; slot < 16; ++slot) {
            const std::uint8_t first = image[at + slot * 16];
            // The flag outlives the sector: after a 0xFF slot in sector 1, each slot of sector 2
            // must begin with 0xFF too.
            if (ended && first != 0xFF)
                return "entry after the end of the directory in sector " + std::to_string(s);
            if (first == 0xFF) ended = true;
        }
    }
    std::string out;
    for (const std::string& p : fixture::DiskReader(image, media).problems()) out += p + "; ";
    return out;
}

// Needs an image of at least 28 bytes, which it does not test; check_tape_run calls disk_problems
// on the new image first.
int count_files(const Bytes& image)
{
    const fixture::Media media = image[0x1B] == 0x20 ? fixture::Media::TwoHD : fixture::Media::TwoD;
    return static_cast<int>(fixture::DiskReader(image, media).files().size());
}

int count_live_entries(const Bytes& image)
{
    if (image.size() <= 0x1B) return 0;
    const fixture::Media media = image[0x1B] == 0x20 ? fixture::Media::TwoHD : fixture::Media::TwoD;
    return static_cast<int>(fixture::DiskReader(image, media).live_entries().size());
}

// run_conversion prints this line only after reading the tape and closing the disk, so a refused
// run lacks it.
bool run_finished(const std::string& console) { return console.find(MSG_FINISHED) != std::string::npos; }

}  // namespace fuzz

namespace fuzz {

void check_tape_run(const Bytes& before, const Bytes& after, const std::string& console)
{
    check_structure_kept(before, after);
    const std::string problems = disk_problems(after);
    if (!problems.empty()) finding("the disk is no longer consistent", problems);
    // The disk before is the harness's fixed one: its files are counted once.
    static const Bytes* counted = nullptr;
    static int files_before = 0;
    // The count is remembered by the image's address, not its content: the caller must keep the
    // same unchanged object alive between calls, as run_tape_input does with its static disk.
    if (counted != &before) {
        files_before = count_files(before);
        counted = &before;
    }
    const int added = count_files(after) - files_before;
    if (count_stored(console) != added)
        finding("files reported stored differ from the entries added",
                std::to_string(count_stored(console)) + " reported, " + std::to_string(added) + " added");
}

void run_tape_input(const char* tape_name, const std::uint8_t* data, std::size_t size)
{
    // Must itself pass disk_problems, or every input would be a finding. Its one file gives the
    // run an existing entry to leave intact.
    static const Bytes fixed_disk = compact_disk(fixture::Media::TwoD, 10)
                                        .directory_entry(0, fixture::key("SAMPLE"), 0x80, 1)
                                        .fat_entry(1, 0xC1)
                                        .build();
    const Bytes tape(data, data + size);
    Bytes disk = fixed_disk;
    const std::string console = run_morvane(tape_name, tape, disk);
    check_tape_run(fixed_disk, disk, console);
}

}  // namespace fuzz
