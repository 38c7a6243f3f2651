// Fuzzes the T88 reader: the input is a whole tape image, copied onto a fixed consistent disk.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::run_tape_input("tape.t88", data, size);
    return 0;
}
