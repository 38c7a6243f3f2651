/*
 * Compares a tape's first 24 bytes with the T88 signature and sends the walk to the reader for
 * that kind.
 */
#include "tape/tape_kind.h"

#include <array>
#include <cstdint>

#include "tape/cmt_reader.h"
#include "tape/t88_format.h"
#include "tape/t88_reader.h"

TapeKind tape_kind(const ByteStore& tape)
{
    std::array<std::uint8_t, T88_SIGNATURE_SIZE> start{};
    const std::size_t got = tape.read_at(0, start);
    // Only the bytes read are passed on, so a 23-byte tape fails on size.
    return has_t88_signature({start.data(), got}) ? TapeKind::T88 : TapeKind::RawCmt;
}

void read_tape(const ByteStore& tape, TapeKind kind, TapeListener& listener)
{
    if (kind == TapeKind::T88)
        read_t88(tape, listener);
    else
        read_cmt(tape, listener);
}
