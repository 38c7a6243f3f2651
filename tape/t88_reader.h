// The T88 tape image reader: walks the records behind the signature, gathers each tape file in
// its staging buffer and hands every file, and every record, to a listener.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/byte_store.h"
#include "tape/t88_format.h"
#include "tape/tape_file.h"
#include "tape/tape_listener.h"

// One walk at a time; its buffers (some 200 KiB) are its own, so make it on the heap.
class T88Reader {
public:
    // Walks the image from offset 24, behind the signature, to the end record or the end of the
    // file, and tells the listener everything in tape order.
    void read(const ByteStore& tape, TapeListener& listener);

private:
    // Copies up to n bytes from offset through the window; returns how many of them the file holds.
    std::size_t read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n);
    bool fill_window(std::uint64_t offset);
    bool read_version(std::uint64_t body, const TapePlace& place, std::uint16_t length);
    bool read_data(std::uint64_t body, TapePlace& place, std::uint16_t length);
    void block_end();
    void store_file();
    void end_walk(TapeStop how, std::uint64_t offset);
    TapeProgram program(TapeEnding ending) const;

    const ByteStore* tape_ = nullptr;
    TapeListener* listener_ = nullptr;

    // Records are found by their absolute offset, and the next one almost always lies in the
    // window already read, so the walk costs no read of the file per record.
    std::array<std::uint8_t, 65536> window_{};
    std::uint64_t window_start_ = 0;
    std::size_t window_have_ = 0;

    // A data record's tape bytes land at its start, a version record's two bytes too: the
    // attribute of a stored file comes from its first two bytes.
    std::array<std::uint8_t, 65536> data_block_{};

    // The block ends still awaited for the current file: 0 outside a file.
    int countdown_ = 0;
    TapeHeaderBlock header_{};
    TapeFileName name_{};
    TapePlace header_place_;
    bool stored_since_header_ = false;
    StagingBuffer staging_;
};

// A walk with a reader of its own.
void read_t88(const ByteStore& tape, TapeListener& listener);

// The attribute of a stored file, from the first two bytes of the last data record: a signed
// little-endian value below 256 marks a tokenised program, anything else ASCII text.
std::uint8_t t88_attribute(const std::uint8_t* first_bytes);
