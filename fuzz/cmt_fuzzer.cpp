// Fuzzes the raw CMT reader: the input is the stream, the disk a fixed consistent 2D disk that
// already holds a file named SAMPLE, so that numbered names come into play. It holds the first
// ten cylinders, room for the largest file a tape can give.
#include <cstddef>
#include <cstdint>

#include "fuzz/fixtures.h"
#include "fuzz/fuzz_run.h"
#include "tests/support/d88_reader.h"

namespace {

const fuzz::Bytes& fixed_disk()
{
    static const fuzz::Bytes disk = fuzz::compact_disk(fixture::Media::TwoD, 10)
                                        .directory_entry(0, fixture::key("SAMPLE"), 0x80, 1)
                                        .fat_entry(1, 0xC1)
                                        .build();
    return disk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile tape("tape.cmt");
    static fuzz::MemoryFile disk("disk.d88");
    tape.assign(data, size);
    disk.assign(fixed_disk());
    const std::string console = fuzz::run_morvane(tape, disk);
    fuzz::check_tape_run(fixed_disk(), disk.contents(), console);
    return 0;
}
