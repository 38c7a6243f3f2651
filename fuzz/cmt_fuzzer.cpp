// Fuzzes the raw CMT reader: the input is the stream, copied onto a fixed consistent disk.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::run_tape_input("tape.cmt", data, size);
    return 0;
}
