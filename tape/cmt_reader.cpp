// The raw CMT header search and program walk.

#include "tape/cmt_reader.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/little_endian.h"
#include "common/n88_file.h"
#include "common/n88_program.h"

namespace {

constexpr std::size_t LINK_SIZE = 2;
constexpr std::size_t LINE_NUMBER_SIZE = 2;
// The longest operand the walk follows.
constexpr std::size_t MAX_OPERAND = std::max(CMT_OPERAND_SIZE_1E, MBF_DOUBLE_SIZE);

}  // namespace

void CmtReader::read(const ByteStore& tape, TapeListener& listener)
{
    tape_ = &tape;
    listener_ = &listener;
    chunk_at_ = 0;
    at_ = 0;
    have_ = 0;
    ended_ = false;
    // A stream starts from an empty staging buffer: its first program's tail is zero.
    staging_.clear_staging();
    for (;;) {
        // Nothing gathered while searching; the bytes of earlier programs stay behind the count.
        staging_.reset_staging();
        passed_from_ = position();
        TapeHeaderBlock spill;
        const Found found = next_header(spill);
        if (!found.block) break;

        TapeProgram program;
        std::copy_n(found.block, TAPE_HEADER_SIZE, program.header.begin());
        program.name = take_tape_name(program.header.data());
        program.place = {found.offset, 0, 0};
        listener_->header(program.header, program.name, program.place);
        const bool whole = gather_program();
        program.attribute = ATTR_TOKENISED;
        program.data = staging_.data();
        program.tail = staging_.tail();
        program.length = program.data.size() + staging_.dropped();
        // A program too long for the staging buffer is walked to its end but not stored.
        program.ending = !whole                  ? TapeEnding::CutShort
                         : staging_.overflowed() ? TapeEnding::TooLong
                                                 : TapeEnding::Complete;
        listener_->program(program);
        if (!whole) break;
    }
    listener_->stopped(TapeStop::EndOfFile, chunk_at_ + have_);
}

// The next tape header block, consumed. The search goes from sync byte to sync byte, and a 16-byte
// block that begins with one but is no header stays consumed, a header that starts inside it
// included. A block that lies whole in the read-ahead is looked at where it lies (a long stream
// holds a lone 0xD3 every few hundred bytes); one that runs past it is gathered in spill. Null
// when the stream ends first. Valid until the next read.
CmtReader::Found CmtReader::next_header(TapeHeaderBlock& spill)
{
    for (;;) {
        if (at_ == have_) {
            pass_over_to(chunk_at_ + have_);
            if (!refill()) return {nullptr, position()};
        }
        const std::uint8_t* const start = chunk_.data();
        const std::uint8_t* const at = find_block(start + at_);
        if (!at) {
            at_ = have_;
            continue;
        }
        const auto index = static_cast<std::size_t>(at - start);
        const std::uint64_t offset = chunk_at_ + index;
        pass_over_to(offset);
        if (have_ - index >= TAPE_HEADER_SIZE) {
            // A whole block that find_block stops at is a header.
            at_ = index + TAPE_HEADER_SIZE;
            passed_from_ = offset + TAPE_HEADER_SIZE;
            return {at, offset};
        }
        // The block runs past the read-ahead: gather it.
        at_ = index + 1;
        spill[0] = TAPE_SYNC_BYTE;
        const std::size_t got = read(spill.data() + 1, TAPE_HEADER_SIZE - 1);
        if (got == TAPE_HEADER_SIZE - 1 && is_tape_header(spill.data())) {
            passed_from_ = offset + TAPE_HEADER_SIZE;
            return {spill.data(), offset};
        }
        listener_->passed_over({spill.data(), 1 + got}, offset);
        passed_from_ = offset + 1 + got;
        if (got < TAPE_HEADER_SIZE - 1) return {nullptr, position()};
    }
}

// How many of the n bytes were read; fewer mean the stream ended.
std::size_t CmtReader::read(std::uint8_t* dest, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        if (at_ == have_ && !refill()) break;
        const std::size_t step = std::min(n - done, have_ - at_);
        std::memcpy(dest + done, chunk_.data() + at_, step);
        at_ += step;
        done += step;
    }
    return done;
}

// Copies one program into the staging buffer: its lines as they stand, then the zero link, the
// two bytes behind it and the end mark. False when the stream ends inside the program.
bool CmtReader::gather_program()
{
    for (;;) {
        std::array<std::uint8_t, LINK_SIZE + LINE_NUMBER_SIZE> start;
        // The line number is read before the link is tested: behind a zero link its two bytes
        // still belong to the program.
        if (read(start.data(), start.size()) != start.size()) return false;
        staging_.stage_bytes(start);
        if (read_le16(start.data()) == 0) {
            staging_.stage_bytes({&END_MARK, 1});
            return true;
        }
        // Token bytes up to a token 0x00; operands are copied unseen, zero bytes and all.
        for (;;) {
            std::array<std::uint8_t, 1 + MAX_OPERAND> token;
            if (read(token.data(), 1) != 1) return false;
            const std::size_t operands = cmt_operand_size(token[0]);
            if (read(token.data() + 1, operands) != operands) return false;
            staging_.stage_bytes({token.data(), 1 + operands});
            if (token[0] == 0x00) break;
        }
    }
}

// From `from` on, the first block that starts with a sync byte and either is a header or
// runs past the read-ahead; blocks that are neither are passed over whole. Null when no sync
// byte is left.
//
// A long stream holds a lone 0xD3 every few hundred bytes, and following the blocks one by
// one would cost more than reading the stream. A header's ten sync bytes always cover one
// aligned 4-byte word of sync bytes, starting at most 6 bytes before it; only there, and in
// the last 15 bytes (a block that runs past the read-ahead), do the blocks need following.
// They are followed from a point where they are known: behind 15 bytes without a sync byte
// no block that began earlier reaches on, so the next block begins at the next sync byte.
const std::uint8_t* CmtReader::find_block(const std::uint8_t* from) const
{
    const std::uint8_t* const start = chunk_.data();
    for (std::size_t i = static_cast<std::size_t>(from - start);;) {
        const Candidate candidate = next_candidate(i);
        std::size_t next = resync_point(i, candidate.first);
        for (;;) {
            const auto* hit = static_cast<const std::uint8_t*>(
                std::memchr(start + next, TAPE_SYNC_BYTE, have_ - next));
            if (!hit) return nullptr;
            const auto at = static_cast<std::size_t>(hit - start);
            if (have_ - at < TAPE_HEADER_SIZE) return hit;
            if (at > candidate.last) {
                // Past the candidate: the next block begins here, whatever it is.
                i = at;
                break;
            }
            if (hit[1] == TAPE_SYNC_BYTE && is_tape_header(hit)) return hit;
            next = at + TAPE_HEADER_SIZE;
        }
    }
}

// The first candidate at or after i: around the first aligned word of four sync bytes, or else
// the last 15 bytes of the read-ahead.
CmtReader::Candidate CmtReader::next_candidate(std::size_t i) const
{
    const std::size_t tail = std::max(i, have_ >= TAPE_HEADER_SIZE ? have_ - (TAPE_HEADER_SIZE - 1) : 0);
    const std::size_t word = next_sync_word(i, tail);
    if (word < tail) return {std::max(i, word >= 6 ? word - 6 : 0), word};
    return {tail, have_};
}

// The offset of the first 4-aligned word of four sync bytes in [i, end), or end.
std::size_t CmtReader::next_sync_word(std::size_t i, std::size_t end) const
{
    constexpr std::uint32_t SYNC_WORD = 0x01010101u * TAPE_SYNC_BYTE;
    auto is_sync_word = [&](std::size_t at) {
        std::uint32_t w;
        std::memcpy(&w, chunk_.data() + at, sizeof w);
        return w == SYNC_WORD;
    };
    std::size_t at = (i + 3) & ~std::size_t{3};
    for (; at + 4 <= end && at % 64 != 0; at += 4)
        if (is_sync_word(at)) return at;
#if defined(__SSE2__)
    const __m128i sync = _mm_set1_epi32(static_cast<int>(SYNC_WORD));
    for (; at + 64 <= end; at += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(chunk_.data() + at);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(p), sync),
                                                      _mm_cmpeq_epi32(_mm_load_si128(p + 1), sync)),
                                         _mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(p + 2), sync),
                                                      _mm_cmpeq_epi32(_mm_load_si128(p + 3), sync)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    for (; at + 4 <= end; at += 4)
        if (is_sync_word(at)) return at;
    return end;
}

// The last point r in [lo, at] that the 15 bytes before it (as far back as lo) hold no sync
// byte: the search from lo, whatever blocks it met, next begins a block at the first sync byte
// from r on.
std::size_t CmtReader::resync_point(std::size_t lo, std::size_t at) const
{
    std::size_t r = at;
    for (;;) {
        const std::size_t from = r >= lo + (TAPE_HEADER_SIZE - 1) ? r - (TAPE_HEADER_SIZE - 1) : lo;
        std::size_t d = r;
        while (d > from && chunk_[d - 1] != TAPE_SYNC_BYTE) --d;
        if (d == from) return r;
        r = d - 1;
    }
}

bool CmtReader::refill()
{
    if (ended_) return false;
    chunk_at_ += have_;
    have_ = tape_->read_at(chunk_at_, chunk_);
    at_ = 0;
    if (have_ == 0) ended_ = true;
    return have_ > 0;
}

// Tells the listener the bytes from where the search last stood up to end, all in the read-ahead.
void CmtReader::pass_over_to(std::uint64_t end)
{
    if (end <= passed_from_) return;
    const auto from = static_cast<std::size_t>(passed_from_ - chunk_at_);
    listener_->passed_over({chunk_.data() + from, static_cast<std::size_t>(end - passed_from_)}, passed_from_);
    passed_from_ = end;
}

void read_cmt(const ByteStore& tape, TapeListener& listener)
{
    const auto reader = std::make_unique<CmtReader>();
    reader->read(tape, listener);
}
