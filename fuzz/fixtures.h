// Programs as a PC-8801 saves them and compact BASIC disks, for the fixed inputs of the harnesses
// and for the seeds.
#pragma once

#include "tests/support/d88_builder.h"

namespace fuzz {

// Lines of 10 PRINT"HELLO" in N88-BASIC tokens, the zero link, two bytes and the end mark.
fixture::Bytes tokenised_program(int lines);
// The same program saved as text, ending in the end mark.
fixture::Bytes text_program(int lines);

// A blank disk that holds only its first `cylinders` cylinders and the directory track, so that
// it stays small: the clusters past them are missing sectors.
fixture::BlankDisk compact_disk(fixture::Media media, int cylinders);

}  // namespace fuzz
