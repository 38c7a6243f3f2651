// Finds machine-code files in the monitor's tape format in a stream of tape bytes: the bytes
// morvane passes over (the data records outside a BASIC file on a T88 image, the stretches
// between programs in a raw stream), fed in tape order. It holds at most one block of look-ahead,
// so a stream of any length is scanned in bounded memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tape/monitor_format.h"

// How a machine-code file ended.
enum class MachineEnding {
    Complete,     // at its end block
    NoEndBlock,   // a block was followed by something other than the next block
    CutByHeader,  // a tape header block (a BASIC file) came first
    CutByEnd,     // the tape ended first
};

struct MachineCodeFile {
    std::uint64_t start = 0;  // stream position of its header block
    std::uint64_t end = 0;    // one past its last byte
    std::uint16_t load_address = 0;
    // The bytes of its data blocks, a block cut off by the end of the stream as far as it came.
    std::uint64_t size = 0;
    std::uint32_t blocks = 0;  // data blocks; the header and end blocks are not counted
    // The first block whose checksum fails: 1 for the first data block, blocks + 1 for the end
    // block. The header's always holds: a header that fails is no file.
    std::optional<std::uint32_t> first_bad_block;
    MachineEnding ending = MachineEnding::Complete;
};

class MonitorListener {
public:
    virtual ~MonitorListener() = default;
    // Stream bytes [from, to) are no part of a machine-code file. Told in order, and at the latest
    // when the feed that brought them returns, unless they might still open a file.
    virtual void other(std::uint64_t from, std::uint64_t to) = 0;
    // A file's header block stands at stream position `at`.
    virtual void file_start(std::uint64_t /*at*/, std::uint16_t /*load_address*/) {}
    // The bytes of its data blocks, in order; a block's bytes come before its checksum is known.
    virtual void file_bytes(std::span<const std::uint8_t> /*bytes*/) {}
    virtual void file_end(const MachineCodeFile& file) = 0;
};

// Where the stream breaks off.
enum class StreamBreak {
    Header,     // a tape header block: a BASIC file begins
    EndOfTape,
};

// A header block is taken for a file when its checksum holds, the next block follows right behind
// it, and that block's checksum holds or yet another block follows right behind it: random bytes
// pass that test about once in 16 million 0x3A bytes. From there on, blocks are taken as long as
// each follows the one before; a checksum that fails is noted and the file goes on.
class MonitorScanner {
public:
    explicit MonitorScanner(MonitorListener& listener) : listener_(listener) {}

    // The next bytes of the stream.
    void feed(std::span<const std::uint8_t> bytes);
    // The stream breaks off here: a file still open ends, cut short; bytes held back are told.
    void interrupt(StreamBreak why);

    // The bytes fed so far.
    std::uint64_t position() const { return fed_; }
    // Every byte before this has been told to the listener (as other data or as part of a file).
    std::uint64_t resolved() const { return resolved_; }

private:
    // A header block and the block after it, the most the recognition test looks at.
    static constexpr std::size_t LOOK_AHEAD =
        MONITOR_HEADER_SIZE + MONITOR_BLOCK_OVERHEAD + MONITOR_MAX_BLOCK_DATA + 1;

    enum class State { Search, Candidate, File };
    enum class Part { BlockMark, Length, Data, BlockSum };

    void process(const std::uint8_t* p, std::size_t n);
    std::size_t search(const std::uint8_t* p, std::size_t n);
    std::size_t take_candidate(const std::uint8_t* p, std::size_t n);
    std::size_t take_file(const std::uint8_t* p, std::size_t n);
    void decide_pending(bool confirmed);
    void start_file(const std::uint8_t* header);
    void end_file(MachineEnding ending);
    void flush_other();

    MonitorListener& listener_;
    State state_ = State::Search;
    std::uint64_t fed_ = 0;
    std::uint64_t resolved_ = 0;
    std::uint64_t other_from_ = 0;  // other bytes not yet told run from here to resolved_

    // A possible header block that runs past the bytes fed so far; it starts at resolved_.
    std::array<std::uint8_t, LOOK_AHEAD> pending_{};
    std::size_t pending_size_ = 0;

    // The file being read.
    MachineCodeFile file_;
    Part part_ = Part::BlockMark;
    std::uint8_t block_length_ = 0;
    std::size_t data_left_ = 0;
    std::uint8_t block_sum_ = 0;
};

// Whether bytes that begin with a block mark open a machine-code file (the test above); Undecided
// when more bytes are needed to tell.
enum class HeaderVerdict { Undecided, NoFile, File };
HeaderVerdict judge_header(const std::uint8_t* p, std::size_t n);
