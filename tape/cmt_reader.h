// The raw CMT stream reader: finds each tape file by its header block and copies the tokenised
// N88-BASIC program behind it, line by line up to its zero link, onto the open disk image.
#pragma once

#include <cstdint>
#include <cstdio>

class BasicDisk;

// Reads the stream from where the driver leaves it (offset 0) to its end. Leaves the tape open.
void convert_cmt(std::FILE* tape, BasicDisk& disk);

// How many operand bytes follow a token byte in a tokenised line: the bytes of a constant or a
// line reference stand behind its token and are copied without being looked at.
int operand_length(std::uint8_t token);
