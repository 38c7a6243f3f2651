// The inventory over morvane's tape readers: their events become entries, the bytes they pass
// over go through the machine-code scanner, and the planner decides the BASIC files as on an
// empty disk.

#include "tools/tape_inventory.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// A stretch of the scanner's stream and where it stands on the tape: a T88 data record, or a
// run of bytes a raw stream's header search passed over.
struct Segment {
    std::uint64_t start;  // stream positions
    std::uint64_t end;
    TapePlace place;      // of the stretch's first byte
    std::uint64_t serial;
};

class Inventory final : public TapeListener, public MonitorListener {
public:
    Inventory(TapeKind kind, InventorySink& sink) : kind_(kind), sink_(sink), planner_(kind) { summary_.kind = kind; }

    const TapeSummary& summary() const { return summary_; }

    void version(int major, int minor) override
    {
        // A stretch of other data before it is whole unless the scanner still holds some of it back.
        if (scanner_.resolved() == scanner_.position()) flush_run();
        sink_.version({record_place_, major, minor});
    }

    void record(const T88Record& r) override
    {
        ++summary_.records;
        record_place_ = r.place;
        switch (r.kind) {
        case T88RecordKind::Header:
            break_stream(StreamBreak::Header);
            in_header_record_ = true;
            break;
        case T88RecordKind::OtherData:
            // Only the bytes the file holds are listed: the zeros read past its end are not the tape's.
            if (r.bytes.empty())
                ++summary_.empty_data_records;
            else if (r.held > 0)
                feed(r.bytes.first(r.held), r.place);
            break;
        default: break;
        }
    }

    void header(const TapeHeaderBlock&, const TapeFileName&, const TapePlace&) override
    {
        // On a T88 image the header's record has already broken the stream.
        if (kind_ == TapeKind::RawCmt) break_stream(StreamBreak::Header);
        in_header_record_ = false;
    }

    void program(const TapeProgram& p) override
    {
        BasicEntry entry;
        entry.place = p.place;
        entry.name = p.name;
        entry.attribute = p.attribute;
        entry.data = p.data;
        entry.size = p.ending == TapeEnding::TooLong ? p.length : p.data.size();
        entry.again = p.again;
        const ProgramPlan plan = planner_.plan(p);
        entry.disk_name = plan.name;
        switch (plan.outcome) {
        case PlanOutcome::Stored: entry.outcome = BasicOutcome::Stored; break;
        case PlanOutcome::TooLong: entry.outcome = BasicOutcome::TooLong; break;
        case PlanOutcome::CutShort:
            // The T88 reader drops an open file inside the next header's record; anything else is
            // the end of the tape.
            entry.outcome = kind_ == TapeKind::T88 && in_header_record_ ? BasicOutcome::CutByHeader
                                                                       : BasicOutcome::CutByEnd;
            if (entry.outcome == BasicOutcome::CutByEnd) summary_.cut_short = true;
            break;
        case PlanOutcome::NoData: entry.outcome = BasicOutcome::NoData; break;
        case PlanOutcome::NameTaken: entry.outcome = BasicOutcome::NameTaken; break;
        case PlanOutcome::BadName: entry.outcome = BasicOutcome::BadName; break;
        // An empty disk has room for every file.
        case PlanOutcome::DiskFull:
        case PlanOutcome::DirectoryFull:
        case PlanOutcome::WriteFailed: break;
        }
        ++summary_.basic_files;
        if (entry.outcome == BasicOutcome::Stored) ++summary_.stored;
        sink_.basic(entry);
    }

    void passed_over(std::span<const std::uint8_t> bytes, std::uint64_t offset) override
    {
        feed(bytes, {offset, 0, 0});
    }

    void stopped(TapeStop how, std::uint64_t offset) override
    {
        break_stream(StreamBreak::EndOfTape);
        summary_.stop = how;
        summary_.stop_offset = offset;
        if (how == TapeStop::CutRecord) summary_.cut_short = true;
        sink_.finished(summary_);
    }

    void other(std::uint64_t from, std::uint64_t to) override
    {
        for (const Segment& s : segments_) {
            if (from >= to) break;
            if (from >= s.end) continue;
            const std::uint64_t piece_end = std::min(to, s.end);
            add_other(s, from, piece_end);
            from = piece_end;
        }
    }

    void file_start(std::uint64_t at, std::uint16_t load_address) override
    {
        flush_run();
        machine_place_ = place_at(at);
        sink_.machine_start(machine_place_, load_address);
    }

    void file_bytes(std::span<const std::uint8_t> bytes) override { sink_.machine_bytes(bytes); }

    void file_end(const MachineCodeFile& file) override
    {
        ++summary_.machine_files;
        if (file.ending == MachineEnding::CutByEnd) summary_.cut_short = true;
        sink_.machine({machine_place_, file});
    }

private:
    // Other bytes told but not yet listed: they grow while they stay in one T88 record, or run
    // on without a gap in a raw stream.
    struct Run {
        bool active = false;
        TapePlace place;
        std::uint64_t size = 0;
        std::uint64_t serial = 0;
        std::uint64_t end_offset = 0;
    };

    void feed(std::span<const std::uint8_t> bytes, const TapePlace& place)
    {
        const std::uint64_t start = scanner_.position();
        segments_.push_back({start, start + bytes.size(), place, next_serial_++});
        scanner_.feed(bytes);
        prune();
    }

    void break_stream(StreamBreak why)
    {
        scanner_.interrupt(why);
        flush_run();
        prune();
    }

    // Segments wholly told are no longer needed: the scanner never looks back past resolved().
    void prune()
    {
        while (!segments_.empty() && segments_.front().end <= scanner_.resolved()) segments_.pop_front();
    }

    TapePlace place_in(const Segment& s, std::uint64_t position) const
    {
        if (kind_ == TapeKind::T88) return s.place;
        return {s.place.offset + (position - s.start), 0, 0};
    }

    TapePlace place_at(std::uint64_t position) const
    {
        for (const Segment& s : segments_)
            if (position < s.end) return place_in(s, position);
        return segments_.empty() ? TapePlace{} : place_in(segments_.back(), position);
    }

    void add_other(const Segment& s, std::uint64_t from, std::uint64_t to)
    {
        const TapePlace place = place_in(s, from);
        const bool same = run_.active && (kind_ == TapeKind::T88 ? run_.serial == s.serial : run_.end_offset == place.offset);
        if (!same) {
            flush_run();
            run_ = {true, place, 0, s.serial, place.offset};
        }
        run_.size += to - from;
        run_.end_offset += to - from;
    }

    void flush_run()
    {
        if (!run_.active) return;
        ++summary_.other_entries;
        summary_.other_bytes += run_.size;
        sink_.other({run_.place, run_.size});
        run_.active = false;
    }

    TapeKind kind_;
    InventorySink& sink_;
    MonitorScanner scanner_{*this};
    std::deque<Segment> segments_;
    std::uint64_t next_serial_ = 0;
    Run run_;
    TapePlace record_place_;
    TapePlace machine_place_;
    bool in_header_record_ = false;
    Planner planner_;
    TapeSummary summary_;
};

}  // namespace

bool is_whole(BasicOutcome outcome)
{
    return outcome == BasicOutcome::Stored || outcome == BasicOutcome::NameTaken || outcome == BasicOutcome::BadName;
}

TapeSummary take_inventory(const ByteStore& tape, InventorySink& sink)
{
    const TapeKind kind = tape_kind(tape);
    // The scanner's look-ahead and the segments are the inventory's; it lives on the heap beside
    // the reader.
    const auto inventory = std::make_unique<Inventory>(kind, sink);
    read_tape(tape, kind, *inventory);
    return inventory->summary();
}
