/*
 * Tells a program's dialect from its first line link.
 */
#include "basic/tokens.h"

#include "common/little_endian.h"

Dialect dialect_of(std::span<const std::uint8_t> program)
{
    // Keeps the link read below inside the data.
    if (program.size() < LINE_NUMBER_AT) return Dialect::N88;
    return read_le16(program.data() + LINE_LINK_AT) >= N_FIRST_LINK_MIN ? Dialect::N : Dialect::N88;
}
