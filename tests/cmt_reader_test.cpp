/*
 * Checks operand_length for all 256 byte values: the eight tokens in the map carry 1, 2, 4 or 8
 * operand bytes, and every other value must give 0.
 */
#include <gtest/gtest.h>

#include <map>

#include "tape/cmt_reader.h"

namespace {

TEST(OperandLength, EveryTokenByte)
{
    const std::map<int, int> carrying = {{0x0B, 2}, {0x0C, 2}, {0x0D, 2}, {0x0E, 2}, {0x0F, 1},
                                         {0x1C, 2}, {0x1D, 4}, {0x1E, 8}};
    for (int token = 0; token < 256; ++token) {
        SCOPED_TRACE(token);
        auto it = carrying.find(token);
        EXPECT_EQ(operand_length(static_cast<std::uint8_t>(token)), it == carrying.end() ? 0 : it->second);
    }
}

}  // namespace
