// Fuzzes the disk side: the input is the D88 image, the tape a fixed T88 image of four programs
// (one of them too large for the disks of the seeds, one under a name the tape already used).
// Whatever the image holds, the run changes only sector data. A disk the run refuses (no BASIC
// layout, no N88-BASIC disk, damaged, write-protected) is unchanged byte for byte. On a disk it
// accepts, no live entry's chain is damaged afterwards by the test's own reader, a disk that was
// consistent stays consistent, and every file reported stored is one new live entry and the only
// one. The checks that morvane-ls makes run on every disk the file holds, read-only: they change
// nothing.
#include <cstddef>
#include <cstdint>

#include "common/memory_store.h"
#include "disk/disk.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fixtures.h"
#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"

namespace {

const fuzz::Bytes& fixed_tape()
{
    static const fuzz::Bytes tape = fixture::T88Tape()
                                        .version(1, 0)
                                        .file("HELLO", fuzz::tokenised_program(3))
                                        .file("TEXT", fuzz::text_program(4))
                                        .file("HELLO", fuzz::tokenised_program(200))
                                        .file("BIG", fuzz::tokenised_program(4000))
                                        .end()
                                        .build();
    return tape;
}

// The consistency checks of every disk in the file, as morvane-ls runs them on disk 1.
// Each disk is opened read-only over the bytes themselves, which must come out unchanged.
std::optional<DiskImage> open_read_only(fuzz::Bytes& bytes, int disk)
{
    return DiskImage::over(std::make_unique<MemoryStore>(bytes), Access::ReadOnly, disk).image;
}

void check_every_disk(fuzz::Bytes& bytes)
{
    const std::optional<DiskImage> first = open_read_only(bytes, 1);
    if (!first) fuzz::finding("an image the run opened does not open read-only");
    const int disks = count_disks(*first);
    for (int k = 1; k <= disks; ++k) {
        std::optional<DiskImage> image = open_read_only(bytes, k);
        if (!image) fuzz::finding("a disk that count_disks counts does not open", std::to_string(k));
        std::optional<BasicDisk> disk = BasicDisk::open(std::move(*image));
        if (!disk) continue;
        const DiskCheck check = check_disk(*disk);
        if (check.fat_readable && check.free_clusters > disk->geometry().cluster_count)
            fuzz::finding("more free clusters than the disk has");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Bytes before(data, data + size);
    fuzz::Bytes disk = before;
    const std::string console = fuzz::run_morvane("tape.t88", fixed_tape(), disk);
    const fuzz::Bytes after = disk;
    check_every_disk(disk);
    if (disk != after) fuzz::finding("the checks changed the image");

    fuzz::check_structure_kept(before, after);
    if (!fuzz::run_finished(console)) {
        // Refused before anything was written.
        if (after != before) fuzz::finding("a refused disk was written");
        return 0;
    }
    if (size <= 0x1B || (data[0x1B] != 0x00 && data[0x1B] != 0x20)) fuzz::finding("a disk of unknown layout was accepted");
    if (data[0x1A] != 0) fuzz::finding("a write-protected disk was accepted");
    const fixture::Media media = data[0x1B] == 0x20 ? fixture::Media::TwoHD : fixture::Media::TwoD;
    const fixture::DiskReader reader(after, media);
    std::string damage;
    for (const std::string& p : reader.chain_problems()) damage += p + "; ";
    if (!damage.empty()) fuzz::finding("a disk the run accepted has damaged chains after it", damage);
    if (fuzz::disk_problems(before).empty()) {
        const std::string problems = fuzz::disk_problems(after);
        if (!problems.empty()) fuzz::finding("a consistent disk was made inconsistent", problems);
    }
    const int stored = fuzz::count_stored(console);
    const int added = fuzz::count_live_entries(after) - fuzz::count_live_entries(before);
    if (added != stored)
        fuzz::finding("files reported stored differ from the entries added",
                      std::to_string(stored) + " stored, " + std::to_string(added) + " added");
    return 0;
}
