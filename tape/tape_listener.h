// What the tape readers hand out, in tape order: the files they find as values, and enough of
// everything else that a listener can account for the whole tape. The readers print nothing and
// store nothing; a listener decides what becomes of each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tape/tape_file.h"

// Where something stands on the tape.
struct TapePlace {
    std::uint64_t offset = 0;  // T88: the first byte of the record; raw CMT: the first byte of the header block
    std::uint32_t record = 0;  // T88: the record's number, 0 for the first record behind the signature; raw CMT: 0
    std::uint64_t ticks = 0;   // T88: the record's start time (T88_TICKS_PER_SECOND), 0 when it has none; raw CMT: 0
};

// How a tape file ended.
enum class TapeEnding {
    Complete,  // gathered to its end; morvane stores it
    CutShort,  // a header without its end: the next header, or the end of the tape, came first
    TooLong,   // more than MAX_FILE_SIZE bytes gathered; never stored
    NoData,    // T88: the file's second block end came with nothing gathered
};

struct TapeProgram {
    TapeHeaderBlock header{};
    TapeFileName name{};
    std::uint8_t attribute = 0;  // the attribute morvane stores it with
    // The bytes morvane stores (TooLong: those that fitted; CutShort: those gathered so far).
    std::span<const std::uint8_t> data;
    // What the staging buffer holds behind data up to the next multiple of 256, in memory right
    // behind data: the disk writes it into the last sector's tail.
    std::span<const std::uint8_t> tail;
    // The bytes the file brought: data.size(), and for TooLong those that did not fit as well.
    std::uint64_t length = 0;
    TapePlace place;  // of the header
    TapeEnding ending = TapeEnding::Complete;
    // T88: a further store from the same header, after one at the first block end (the found line
    // is not printed again). With CutShort: a file stored once whose second block end never came.
    bool again = false;
};

// What a T88 record was to the reader.
enum class T88RecordKind {
    End,        // tag 0x0000: the walk ends
    Version,    // tag 0x0001
    Header,     // a data record that holds a tape header block
    FileData,   // a data record gathered into the file being read
    OtherData,  // a data record outside any file: passed over (machine code, for one)
    BlockEnd,   // tag 0x0103
    Other,      // blank, space and unknown tags: passed over by their length
};

struct T88Record {
    std::uint16_t tag = 0;
    std::uint16_t length = 0;  // of the body
    TapePlace place;
    T88RecordKind kind = T88RecordKind::Other;
    // Data records: the data count's bytes (zero where the file ends first); Version: its two
    // bytes; empty for the rest.
    std::span<const std::uint8_t> bytes;
    // How many of bytes the file holds: fewer than bytes.size() when the file ends inside the
    // record, the rest being the zeros the reader reads in their place.
    std::size_t held = 0;
};

// Why a reader stopped.
enum class TapeStop {
    EndRecord,  // T88: at its end record
    EndOfFile,  // the file ended; for a T88 image, at a record boundary
    CutRecord,  // T88: the file ended inside a record
};

class TapeListener {
public:
    virtual ~TapeListener() = default;
    // T88: a version record.
    virtual void version(int /*major*/, int /*minor*/) {}
    // A tape header block: the found line.
    virtual void header(const TapeHeaderBlock& /*block*/, const TapeFileName& /*name*/, const TapePlace& /*place*/) {}
    // A file's end, whatever it was; the spans are valid during the call only.
    virtual void program(const TapeProgram& program) = 0;
    // T88: every record, before whatever else it causes.
    virtual void record(const T88Record& /*record*/) {}
    // Raw CMT: bytes the header search passed over, in stretches of at most one read-ahead, from
    // offset on; with the header blocks and the programs they cover the stream.
    virtual void passed_over(std::span<const std::uint8_t> /*bytes*/, std::uint64_t /*offset*/) {}
    // Last: where and why the reader stopped.
    virtual void stopped(TapeStop /*how*/, std::uint64_t /*offset*/) {}
};
