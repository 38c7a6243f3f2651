// The raw CMT stream reader: finds each tape file by its header block, copies the tokenised
// N88-BASIC program behind it line by line up to its zero link, and hands every program, and
// every stretch of bytes the search passed over, to a listener.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/byte_store.h"
#include "tape/tape_file.h"
#include "tape/tape_listener.h"

constexpr std::size_t CMT_READ_AHEAD_SIZE = 64 * 1024;

// One stream at a time; its buffers (some 130 KiB) are its own, so make it on the heap.
class CmtReader {
public:
    // Reads the stream from offset 0 to its end and tells the listener everything in stream order.
    void read(const ByteStore& tape, TapeListener& listener);

private:
    struct Found {
        const std::uint8_t* block;  // null when the stream ended first
        std::uint64_t offset;
    };
    Found next_header(TapeHeaderBlock& spill);
    std::size_t read(std::uint8_t* dest, std::size_t n);
    bool gather_program();
    const std::uint8_t* find_block(const std::uint8_t* from) const;
    struct Candidate {
        std::size_t first;
        std::size_t last;
    };
    Candidate next_candidate(std::size_t i) const;
    std::size_t next_sync_word(std::size_t i, std::size_t end) const;
    std::size_t resync_point(std::size_t lo, std::size_t at) const;
    bool refill();
    void pass_over_to(std::uint64_t end);
    std::uint64_t position() const { return chunk_at_ + at_; }

    const ByteStore* tape_ = nullptr;
    TapeListener* listener_ = nullptr;

    // The stream read in chunks, so that searching a long stream for a header costs about what
    // reading it does.
    alignas(64) std::array<std::uint8_t, CMT_READ_AHEAD_SIZE> chunk_{};
    std::uint64_t chunk_at_ = 0;  // the stream offset of chunk_[0]
    std::size_t at_ = 0;
    std::size_t have_ = 0;
    bool ended_ = false;
    // Where the bytes the search passed over, and has not yet told, begin.
    std::uint64_t passed_from_ = 0;

    // Never cleared: behind the fill count it holds what earlier programs left there.
    StagingBuffer staging_;
};

// A stream read with a reader of its own.
void read_cmt(const ByteStore& tape, TapeListener& listener);
