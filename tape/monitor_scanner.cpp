// The search for machine-code files and the walk through their blocks.

#include "tape/monitor_scanner.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/little_endian.h"

namespace {

std::uint8_t sum_of(const std::uint8_t* p, std::size_t n)
{
    return static_cast<std::uint8_t>(std::accumulate(p, p + n, 0u));
}

// A header block is always followed by the mark of the next block, 4 bytes after its own: the
// first position from i that holds a mark with another mark 4 bytes on, or a mark too near the
// end of p to tell; n when there is none. Random bytes hold a mark every 256 bytes but such a
// pair only every 65,536, so the pairs are looked for 64 positions at a time.
std::size_t next_mark_pair(const std::uint8_t* p, std::size_t i, std::size_t n)
{
    constexpr std::size_t GAP = MONITOR_HEADER_SIZE;
    for (;;) {
#if defined(__SSE2__)
        const __m128i mark = _mm_set1_epi8(static_cast<char>(MONITOR_BLOCK_MARK));
        auto pairs = [&](std::size_t at) {
            const auto* v = reinterpret_cast<const __m128i*>(p + at);
            const auto* w = reinterpret_cast<const __m128i*>(p + at + GAP);
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v), mark), _mm_cmpeq_epi8(_mm_loadu_si128(w), mark));
        };
        for (; i + 64 + GAP <= n; i += 64) {
            const __m128i any = _mm_or_si128(_mm_or_si128(pairs(i), pairs(i + 16)), _mm_or_si128(pairs(i + 32), pairs(i + 48)));
            if (_mm_movemask_epi8(any) != 0) break;
        }
#endif
        // One by one through the stretch where a pair stands (or to the end).
        const std::size_t stop = std::min(n, i + 64);
        for (; i < stop; ++i)
            if (p[i] == MONITOR_BLOCK_MARK && (i + GAP >= n || p[i + GAP] == MONITOR_BLOCK_MARK)) return i;
        if (i >= n) return n;
    }
}

}  // namespace

HeaderVerdict judge_header(const std::uint8_t* p, std::size_t n)
{
    if (n < MONITOR_HEADER_SIZE) return HeaderVerdict::Undecided;
    if (sum_of(p + 1, MONITOR_HEADER_SIZE - 1) != 0) return HeaderVerdict::NoFile;
    const std::uint8_t* block = p + MONITOR_HEADER_SIZE;
    const std::size_t have = n - MONITOR_HEADER_SIZE;
    if (have < 1) return HeaderVerdict::Undecided;
    if (block[0] != MONITOR_BLOCK_MARK) return HeaderVerdict::NoFile;
    if (have <= MONITOR_LENGTH_AT) return HeaderVerdict::Undecided;
    const std::size_t length = block[MONITOR_LENGTH_AT];
    const std::size_t block_size = MONITOR_BLOCK_OVERHEAD + length;
    if (have < block_size) return HeaderVerdict::Undecided;
    if (sum_of(block + 1, block_size - 1) == 0) return HeaderVerdict::File;
    // A first block whose checksum fails still makes a file when the next block follows it; an
    // end block that fails right behind the header is too little to go on.
    if (length == 0) return HeaderVerdict::NoFile;
    if (have < block_size + 1) return HeaderVerdict::Undecided;
    return block[block_size] == MONITOR_BLOCK_MARK ? HeaderVerdict::File : HeaderVerdict::NoFile;
}

void MonitorScanner::feed(std::span<const std::uint8_t> bytes)
{
    fed_ += bytes.size();
    process(bytes.data(), bytes.size());
    flush_other();
}

void MonitorScanner::interrupt(StreamBreak why)
{
    // Held-back bytes can no longer grow into the file they began: they are looked at again
    // without their first byte, which may still find a file among them.
    while (state_ == State::Candidate) decide_pending(false);
    if (state_ == State::File) end_file(why == StreamBreak::Header ? MachineEnding::CutByHeader : MachineEnding::CutByEnd);
    flush_other();
}

void MonitorScanner::process(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        switch (state_) {
        case State::Search: i += search(p + i, n - i); break;
        case State::Candidate: i += take_candidate(p + i, n - i); break;
        case State::File: i += take_file(p + i, n - i); break;
        }
    }
}

// Other bytes up to the next block mark that opens a file (which is started) or that may open one
// past the end of p (which is held back). Returns the bytes consumed.
std::size_t MonitorScanner::search(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    for (;;) {
        const std::size_t at = next_mark_pair(p, i, n);
        if (at == n) {
            resolved_ += n - i;
            return n;
        }
        const std::uint8_t* mark = p + at;
        resolved_ += at - i;
        i = at;
        switch (judge_header(mark, n - at)) {
        case HeaderVerdict::NoFile:
            ++resolved_;
            ++i;
            break;
        case HeaderVerdict::File:
            start_file(mark);
            return i + MONITOR_HEADER_SIZE;
        case HeaderVerdict::Undecided:
            std::memcpy(pending_.data(), mark, n - at);
            pending_size_ = n - at;
            state_ = State::Candidate;
            return n;
        }
    }
}

// More bytes for the held-back header, as many as the test can use.
std::size_t MonitorScanner::take_candidate(const std::uint8_t* p, std::size_t n)
{
    const std::size_t taken = std::min(n, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, p, taken);
    pending_size_ += taken;
    const HeaderVerdict verdict = judge_header(pending_.data(), pending_size_);
    // The look-ahead holds all the test ever looks at, so a full one is always decided.
    if (verdict != HeaderVerdict::Undecided || pending_size_ == pending_.size())
        decide_pending(verdict == HeaderVerdict::File);
    return taken;
}

// The held-back bytes, decided: read again as a file, or without their first byte, which is
// other data, as the stream they are.
void MonitorScanner::decide_pending(bool confirmed)
{
    std::array<std::uint8_t, LOOK_AHEAD> held;
    const std::size_t size = pending_size_;
    std::memcpy(held.data(), pending_.data(), size);
    pending_size_ = 0;
    if (confirmed) {
        start_file(held.data());
        process(held.data() + MONITOR_HEADER_SIZE, size - MONITOR_HEADER_SIZE);
    } else {
        state_ = State::Search;
        ++resolved_;
        process(held.data() + 1, size - 1);
    }
}

void MonitorScanner::start_file(const std::uint8_t* header)
{
    flush_other();
    file_ = MachineCodeFile{};
    file_.start = resolved_;
    file_.load_address = read_be16(header + MONITOR_ADDRESS_AT);
    listener_.file_start(file_.start, file_.load_address);
    resolved_ += MONITOR_HEADER_SIZE;
    state_ = State::File;
    part_ = Part::BlockMark;
}

// The blocks of the open file; returns the bytes consumed.
std::size_t MonitorScanner::take_file(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && state_ == State::File) {
        switch (part_) {
        case Part::BlockMark:
            // Anything but the next block ends the file, and is read again as the stream.
            if (p[i] != MONITOR_BLOCK_MARK) {
                resolved_ += i;
                end_file(MachineEnding::NoEndBlock);
                return i;
            }
            ++i;
            part_ = Part::Length;
            break;
        case Part::Length:
            block_length_ = p[i++];
            block_sum_ = block_length_;
            data_left_ = block_length_;
            if (block_length_ > 0) ++file_.blocks;
            part_ = block_length_ > 0 ? Part::Data : Part::BlockSum;
            break;
        case Part::Data: {
            const std::size_t taken = std::min(data_left_, n - i);
            block_sum_ = static_cast<std::uint8_t>(block_sum_ + sum_of(p + i, taken));
            listener_.file_bytes({p + i, taken});
            file_.size += taken;
            data_left_ -= taken;
            i += taken;
            if (data_left_ == 0) part_ = Part::BlockSum;
            break;
        }
        case Part::BlockSum:
            block_sum_ = static_cast<std::uint8_t>(block_sum_ + p[i++]);
            if (block_sum_ != 0 && !file_.first_bad_block)
                file_.first_bad_block = block_length_ > 0 ? file_.blocks : file_.blocks + 1;
            part_ = Part::BlockMark;
            if (block_length_ == 0) {
                resolved_ += i;
                end_file(MachineEnding::Complete);
                return i;
            }
            break;
        }
    }
    resolved_ += i;
    return i;
}

void MonitorScanner::end_file(MachineEnding ending)
{
    file_.end = resolved_;
    file_.ending = ending;
    state_ = State::Search;
    other_from_ = resolved_;
    listener_.file_end(file_);
}

void MonitorScanner::flush_other()
{
    if (state_ == State::File) return;
    if (resolved_ > other_from_) listener_.other(other_from_, resolved_);
    other_from_ = resolved_;
}
