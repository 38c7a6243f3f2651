// What is on a tape: every file morvane's readers find, BASIC or machine code, and every stretch
// of other data, in tape order, with what morvane would do with each BASIC file on an empty disk.
// The tape is read by the readers morvane uses and the BASIC files are decided by its planner, so
// the two never disagree; the tape is read once, in bounded memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_store.h"
#include "plan/disk_name.h"
#include "plan/planner.h"
#include "tape/monitor_scanner.h"
#include "tape/tape_kind.h"
#include "tape/tape_listener.h"

// What morvane does with a BASIC file it finds, on an empty disk.
enum class BasicOutcome {
    Stored,       // stored under disk_name
    TooLong,      // more than 64 KiB
    CutByHeader,  // T88: the next header came before its end
    CutByEnd,     // the tape ended inside it
    NoData,       // T88: its second block end came with nothing gathered
    NameTaken,    // raw CMT: the name, passed unchanged, is an earlier file's on the disk
    BadName,      // a name beginning with 0xFF, which a directory reads as its end
};

struct BasicEntry {
    TapePlace place;  // of its header block
    TapeFileName name{};
    std::uint8_t attribute = 0;
    // The bytes morvane stores (valid during the call); for a file that is not whole, those
    // gathered. size is data.size(), or for a file too long the bytes it brought.
    std::span<const std::uint8_t> data;
    std::uint64_t size = 0;
    // T88: stored once more from the same header (data came before the first block end).
    bool again = false;
    // The name morvane shows in the file's outcome line and stores it under: on a T88 image the
    // first free form of the padded name, in a raw stream the tape name as it is. None when
    // morvane names none (a T88 file cut short or without data).
    std::optional<DiskName> disk_name;
    BasicOutcome outcome = BasicOutcome::Stored;
};

// True when the entry's bytes are a whole program (morvane stores it when the name allows).
bool is_whole(BasicOutcome outcome);

struct MachineEntry {
    TapePlace place;  // of its header block
    MachineCodeFile file;
};

// Bytes that are neither: on a T88 image, one entry for each data record (or the part of one
// beside a machine-code file); in a raw stream, each stretch between files.
struct OtherEntry {
    TapePlace place;  // of its first byte (T88: of its record)
    std::uint64_t size = 0;
};

struct VersionEntry {
    TapePlace place;
    int major = 0;
    int minor = 0;
};

struct TapeSummary {
    TapeKind kind = TapeKind::RawCmt;
    TapeStop stop = TapeStop::EndOfFile;
    std::uint64_t stop_offset = 0;
    // The tape ended inside a file or a record: what came before is listed.
    bool cut_short = false;
    std::uint64_t basic_files = 0;
    std::uint64_t stored = 0;
    std::uint64_t machine_files = 0;
    std::uint64_t other_entries = 0;
    std::uint64_t other_bytes = 0;
    std::uint64_t records = 0;             // T88: every record, the end record included
    std::uint64_t empty_data_records = 0;  // T88: data records outside a file with a data count of 0
};

// Told the entries in tape order. A machine-code file is told whole at its end; its bytes come
// before, as they are read.
class InventorySink {
public:
    virtual ~InventorySink() = default;
    virtual void version(const VersionEntry& /*entry*/) {}
    virtual void basic(const BasicEntry& entry) = 0;
    virtual void machine_start(const TapePlace& /*place*/, std::uint16_t /*load_address*/) {}
    virtual void machine_bytes(std::span<const std::uint8_t> /*bytes*/) {}
    virtual void machine(const MachineEntry& entry) = 0;
    virtual void other(const OtherEntry& entry) = 0;
    virtual void finished(const TapeSummary& summary) = 0;
};

// Reads the whole tape with morvane's reader for its kind and tells the sink what it holds.
TapeSummary take_inventory(const ByteStore& tape, InventorySink& sink);
