#include <gtest/gtest.h>

#include "common/memory_store.h"
#include "tape/cmt_reader.h"
#include "tape/t88_reader.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/tape_recorder.h"

using namespace fixture;

namespace {

// The readers see a tape in memory as they see the same tape in a file: every record, every
// program, every stretch passed over, in the same order.
TEST(TapeFile, ATapeInMemoryReadsAsTheSameTapeInAFile)
{
    const Bytes program = BasicProgram().line(10, {0x91}).file_bytes();
    const Bytes t88 = T88Tape().version(1, 0).file("ONE", program).file("TWO", program).end().build();
    Bytes cmt(100000, 0x55);
    const Bytes piece = CmtStream().program("RAW", BasicProgram().line(10, {0x91})).build();
    cmt.insert(cmt.begin() + 70000, piece.begin(), piece.end());
    for (const Bytes& tape : {t88, cmt}) {
        const TapeRecorder from_file = record_tape(tape, true);
        const MemoryStore memory = MemoryStore::read_only(tape);
        TapeRecorder from_memory(true);
        if (has_t88_signature(tape))
            read_t88(memory, from_memory);
        else
            read_cmt(memory, from_memory);
        EXPECT_FALSE(from_file.lines.empty());
        EXPECT_EQ(from_memory.lines, from_file.lines);
    }
}

}  // namespace
