// A tape listener that writes down everything a reader tells it, for tests of the readers and of
// whatever builds on them: the events as short lines in order, and a copy of each value.
//
//   const TapeRecorder r = record_tape(T88Tape().file("HELLO", program).end().build());
//   EXPECT_EQ(r.lines, (Lines{"header HELLO", "complete HELLO 19+237", "stopped end-record"}));
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/file_store.h"
#include "tape/cmt_reader.h"
#include "tape/t88_format.h"
#include "tape/t88_reader.h"
#include "tape/tape_listener.h"
#include "tests/support/d88_builder.h"
#include "tests/support/temp_file.h"

namespace fixture {

using Lines = std::vector<std::string>;

inline const char* ending_text(TapeEnding e)
{
    switch (e) {
    case TapeEnding::Complete: return "complete";
    case TapeEnding::CutShort: return "cut-short";
    case TapeEnding::TooLong: return "too-long";
    case TapeEnding::NoData: return "no-data";
    }
    return "?";
}

inline const char* stop_text(TapeStop s)
{
    switch (s) {
    case TapeStop::EndRecord: return "end-record";
    case TapeStop::EndOfFile: return "end-of-file";
    case TapeStop::CutRecord: return "cut-record";
    }
    return "?";
}

inline const char* kind_text(T88RecordKind k)
{
    switch (k) {
    case T88RecordKind::End: return "end";
    case T88RecordKind::Version: return "version";
    case T88RecordKind::Header: return "header";
    case T88RecordKind::FileData: return "file-data";
    case T88RecordKind::OtherData: return "other-data";
    case T88RecordKind::BlockEnd: return "block-end";
    case T88RecordKind::Other: return "other";
    }
    return "?";
}

struct RecordedProgram {
    TapeHeaderBlock header;
    std::string name;
    std::uint8_t attribute;
    Bytes data;
    Bytes tail;
    bool tail_behind_data;  // the tail stood in memory right behind the data
    std::uint64_t length;
    TapePlace place;
    TapeEnding ending;
    bool again;
};

struct RecordedRecord {
    std::uint16_t tag;
    std::uint16_t length;
    TapePlace place;
    T88RecordKind kind;
    Bytes bytes;
    std::size_t held;
};

struct PassedOver {
    std::uint64_t offset;
    Bytes bytes;
};

class TapeRecorder final : public TapeListener {
public:
    // With records, each T88 record adds a line "record KIND" before what it causes.
    explicit TapeRecorder(bool record_lines = false) : record_lines_(record_lines) {}

    void version(int major, int minor) override { lines.push_back("version " + std::to_string(major) + "." + std::to_string(minor)); }
    void header(const TapeHeaderBlock& block, const TapeFileName& name, const TapePlace& place) override
    {
        lines.push_back(std::string("header ") + name.data());
        headers.push_back({block, place});
    }
    void program(const TapeProgram& p) override
    {
        std::string line = std::string(ending_text(p.ending)) + " " + p.name.data() + " " + std::to_string(p.data.size()) +
                           "+" + std::to_string(p.tail.size());
        if (p.again) line += " again";
        lines.push_back(line);
        programs.push_back({p.header, p.name.data(), p.attribute, Bytes(p.data.begin(), p.data.end()),
                            Bytes(p.tail.begin(), p.tail.end()), p.data.data() + p.data.size() == p.tail.data(), p.length,
                            p.place, p.ending, p.again});
    }
    void record(const T88Record& r) override
    {
        if (record_lines_) lines.push_back(std::string("record ") + kind_text(r.kind));
        records.push_back({r.tag, r.length, r.place, r.kind, Bytes(r.bytes.begin(), r.bytes.end()), r.held});
    }
    void passed_over(std::span<const std::uint8_t> bytes, std::uint64_t offset) override
    {
        passed.push_back({offset, Bytes(bytes.begin(), bytes.end())});
    }
    void stopped(TapeStop how, std::uint64_t offset) override
    {
        lines.push_back(std::string("stopped ") + stop_text(how));
        stop_offset = offset;
        ++stops;
    }

    struct Header {
        TapeHeaderBlock block;
        TapePlace place;
    };
    Lines lines;
    std::vector<Header> headers;
    std::vector<RecordedProgram> programs;
    std::vector<RecordedRecord> records;
    std::vector<PassedOver> passed;
    std::uint64_t stop_offset = 0;
    int stops = 0;

private:
    bool record_lines_;
};

// Reads the tape from a file of its own, with the reader its first bytes call for, as morvane does.
inline TapeRecorder record_tape(const Bytes& tape, bool record_lines = false)
{
    TempDir dir;
    const std::unique_ptr<FileStore> source = FileStore::open_regular(dir.write("tape.img", tape).c_str());
    TapeRecorder recorder(record_lines);
    if (!source) {
        ADD_FAILURE() << "the tape file does not open";
        return recorder;
    }
    if (has_t88_signature(tape))
        read_t88(*source, recorder);
    else
        read_cmt(*source, recorder);
    return recorder;
}

}  // namespace fixture
