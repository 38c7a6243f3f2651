// The raw CMT header search and program walk.

#include "tape/cmt_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/messages.h"
#include "disk/d88_format.h"
#include "disk/disk.h"
#include "tape/tape_file.h"

namespace {

constexpr std::size_t READ_AHEAD_SIZE = 64 * 1024;
constexpr std::size_t LINK_SIZE = 2;
constexpr std::size_t LINE_NUMBER_SIZE = 2;
constexpr std::size_t MAX_OPERAND = 8;

// The tape read in chunks, so that searching a long stream for a header costs about what reading
// it does.
class TapeStream {
public:
    explicit TapeStream(std::FILE* tape) : tape_(tape) {}

    // The next tape header block, consumed. The search goes from sync byte to sync byte, and a
    // 16-byte block that begins with one but is no header stays consumed, a header that starts
    // inside it included. A block that lies whole in the read-ahead is looked at where it lies (a
    // long stream holds a lone 0xD3 every few hundred bytes); one that runs past it is gathered
    // in spill. Null when the stream ends first. Valid until the next read.
    const std::uint8_t* next_header(TapeHeaderBlock& spill)
    {
        for (;;) {
            if (at_ == have_ && !refill()) return nullptr;
            const std::uint8_t* const start = chunk_.data();
            const std::uint8_t* const at = find_block(start + at_);
            if (!at) {
                at_ = have_;
                continue;
            }
            if (start + have_ - at >= static_cast<std::ptrdiff_t>(TAPE_HEADER_SIZE)) {
                // A whole block that find_block stops at is a header.
                at_ = static_cast<std::size_t>(at - start) + TAPE_HEADER_SIZE;
                return at;
            }
            // The block runs past the read-ahead: gather it.
            at_ = static_cast<std::size_t>(at - start) + 1;
            spill[0] = TAPE_SYNC_BYTE;
            if (!read(spill.data() + 1, TAPE_HEADER_SIZE - 1)) return nullptr;
            if (is_tape_header(spill.data())) return spill.data();
        }
    }

    // True when all n bytes were read; fewer mean the stream ended.
    bool read(std::uint8_t* dest, std::size_t n)
    {
        while (n > 0) {
            if (at_ == have_ && !refill()) return false;
            const std::size_t step = std::min(n, have_ - at_);
            std::memcpy(dest, chunk_.data() + at_, step);
            at_ += step;
            dest += step;
            n -= step;
        }
        return true;
    }

private:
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
    const std::uint8_t* find_block(const std::uint8_t* from) const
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

    // Where a header, or a block that runs past the read-ahead, may begin: first to last.
    struct Candidate {
        std::size_t first;
        std::size_t last;
    };

    // The first candidate at or after i: around the first aligned word of four sync bytes, or else
    // the last 15 bytes of the read-ahead.
    Candidate next_candidate(std::size_t i) const
    {
        const std::size_t tail = std::max(i, have_ >= TAPE_HEADER_SIZE ? have_ - (TAPE_HEADER_SIZE - 1) : 0);
        const std::size_t word = next_sync_word(i, tail);
        if (word < tail) return {std::max(i, word >= 6 ? word - 6 : 0), word};
        return {tail, have_};
    }

    // The offset of the first 4-aligned word of four sync bytes in [i, end), or end.
    std::size_t next_sync_word(std::size_t i, std::size_t end) const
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
    std::size_t resync_point(std::size_t lo, std::size_t at) const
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

    bool refill()
    {
        if (ended_) return false;
        have_ = std::fread(chunk_.data(), 1, chunk_.size(), tape_);
        at_ = 0;
        if (have_ == 0) ended_ = true;
        return have_ > 0;
    }

    alignas(64) static std::array<std::uint8_t, READ_AHEAD_SIZE> chunk_;
    std::FILE* tape_;
    std::size_t at_ = 0;
    std::size_t have_ = 0;
    bool ended_ = false;
};

alignas(64) std::array<std::uint8_t, READ_AHEAD_SIZE> TapeStream::chunk_;

// Copies one program into the staging buffer: its lines as they stand, then the zero link, the
// two bytes behind it and the end mark. False when the stream ends inside the program.
bool gather_program(TapeStream& stream)
{
    for (;;) {
        std::array<std::uint8_t, LINK_SIZE + LINE_NUMBER_SIZE> start;
        // The line number is read before the link is tested: behind a zero link its two bytes
        // still belong to the program.
        if (!stream.read(start.data(), start.size())) return false;
        if (read_le16(start.data()) == 0) {
            stage_bytes(start.data(), static_cast<std::int32_t>(start.size()));
            stage_bytes(&END_MARK, 1);
            return true;
        }
        stage_bytes(start.data(), static_cast<std::int32_t>(start.size()));
        // Token bytes up to a token 0x00; operands are copied unseen, zero bytes and all.
        for (;;) {
            std::array<std::uint8_t, 1 + MAX_OPERAND> token;
            if (!stream.read(token.data(), 1)) return false;
            const auto operands = static_cast<std::size_t>(operand_length(token[0]));
            if (!stream.read(token.data() + 1, operands)) return false;
            stage_bytes(token.data(), static_cast<std::int32_t>(1 + operands));
            if (token[0] == 0x00) break;
        }
    }
}

}  // namespace

int operand_length(std::uint8_t token)
{
    switch (token) {
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x1C: return 2;
    case 0x0F: return 1;
    case 0x1D: return 4;
    case 0x1E: return 8;
    default: return 0;  // keywords, characters and the line end 0x00 stand alone
    }
}

void convert_cmt(std::FILE* tape, BasicDisk& disk)
{
    TapeStream stream(tape);
    for (;;) {
        // Nothing gathered while searching; the bytes of earlier programs stay behind the count.
        reset_staging();
        TapeHeaderBlock spill;
        const std::uint8_t* block = stream.next_header(spill);
        if (!block) return;

        const TapeFileName name = take_tape_name(block);
        print_message(MSG_FOUND_CMT, name.data());
        if (!gather_program(stream)) {
            // The tape ends inside the program: what was gathered is incomplete and not stored.
            print_message(MSG_WRITE_FAILED, name.data());
            return;
        }
        const StagingBuffer& buffer = staging();
        // A program too long for the staging buffer is walked to its end but not stored.
        // The last sector is filled behind the program with what the staging buffer holds there.
        const auto fill = static_cast<std::size_t>(buffer.fill);
        const std::size_t end = std::min((fill + SECTOR_SIZE - 1) / SECTOR_SIZE * SECTOR_SIZE, buffer.bytes.size());
        const auto bytes = std::span<const std::uint8_t>(buffer.bytes);
        const bool stored = !buffer.overflowed && disk.write_file(name.data(), ATTR_TOKENISED, bytes.first(fill),
                                                                  bytes.subspan(fill, end - fill)) == DiskResult::Ok;
        print_message(stored ? MSG_WRITE_DONE : MSG_WRITE_FAILED, name.data());
    }
}
