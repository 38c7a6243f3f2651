/*
 * Runs a tape through a planner in dry-run mode and prints what would become of each program and
 * why, as text lines or as one JSON document on standard output. show_dry_run finds the tape's
 * kind and passes a DryRun listener to read_tape, whose callbacks do the printing. Each program is
 * planned as it arrives, and the planner's own totals are printed when the tape stops. The JSON
 * document is opened in the listener's constructor and closed in stopped, so it is whole only
 * after that call. Whether the tape ended inside something is also settled there, and becomes the
 * exit status.
 */
#include "tools/tape_onto.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/n88_file.h"
#include "common/text/format.h"
#include "common/text/names.h"
#include "plan/planner.h"
#include "tape/tape_kind.h"
#include "tape/tape_listener.h"
#include "tools/json_writer.h"
#include "tools/tape_listing.h"

namespace {

// In the JSON document these words serve twice, as each program's "outcome" and as the keys under
// "totals", so a change to one alters both.
const char* outcome_word(PlanOutcome outcome)
{
    switch (outcome) {
    case PlanOutcome::Stored: return "stored";
    case PlanOutcome::NoData: return "no_data";
    case PlanOutcome::CutShort: return "cut_short";
    case PlanOutcome::TooLong: return "too_long";
    case PlanOutcome::DiskFull: return "disk_full";
    case PlanOutcome::DirectoryFull: return "directory_full";
    case PlanOutcome::NameTaken: return "name_taken";
    case PlanOutcome::BadName: return "bad_name";
    case PlanOutcome::WriteFailed: return "write_failed";
    }
    return "write_failed";
}

// The words of the totals line for each outcome.
const char* outcome_words(PlanOutcome outcome)
{
    switch (outcome) {
    case PlanOutcome::Stored: return "stored";
    case PlanOutcome::NoData: return "without data";
    case PlanOutcome::CutShort: return "cut short";
    case PlanOutcome::TooLong: return "too long";
    case PlanOutcome::DiskFull: return "disk full";
    case PlanOutcome::DirectoryFull: return "directory full";
    case PlanOutcome::NameTaken: return "name taken";
    case PlanOutcome::BadName: return "bad name";
    case PlanOutcome::WriteFailed: return "write failed";
    }
    return "write failed";
}

std::string shown_disk_name(const DiskName& name) { return display_name(make_name_key(name.data())); }

// What morvane would do with the program, and why, in words.
std::string reason(const TapeProgram& program, const ProgramPlan& plan, TapeKind kind)
{
    // Empty when the plan carries no name. A numbered plan must carry one, as the code below reads
    // it without a test.
    const std::string name = plan.name ? shown_disk_name(*plan.name) : std::string();
    switch (plan.outcome) {
    case PlanOutcome::Stored:
        if (plan.numbered) {
            // The padded name and the numbered forms before this one are taken: "%-6s.%03d".
            DiskName padded{};
            // Pads the tape name with spaces to six characters, the width a name has in front of
            // the dot in its numbered forms.
            std::snprintf(padded.data(), padded.size(), "%-6s", program.name.data());
            // Six name characters and a dot come before the digits, so they start at index 7:
            // "HELLO .012" gives 12. For number 1 no numbered form comes before it, and only the
            // plain name is reported as taken.
            const int number = std::atoi(plan.name->data() + 7);
            if (number <= 1) return "stored as " + name + ": the name " + shown_disk_name(padded) + " is taken";
            // The form before this one: the same name with the number one less.
            DiskName last = *plan.name;
            const int before = number - 1;
            // Rewrites the three digits in place: for 12 the form before is 11, giving '0', '1',
            // '1' and so "HELLO .011".
            last[7] = static_cast<char>('0' + before / 100);
            last[8] = static_cast<char>('0' + before / 10 % 10);
            last[9] = static_cast<char>('0' + before % 10);
            return "stored as " + name + ": " + shown_disk_name(padded) + " and its numbered forms up to " +
                   shown_disk_name(last) + " are taken";
        }
        return "stored as " + name;
    case PlanOutcome::NoData: return "not stored: its second block end came with no data";
    case PlanOutcome::CutShort:
        return "not stored: cut short (the next header or the end of the tape came before its end)";
    case PlanOutcome::TooLong:
        return format_text("not stored: too long (%llu bytes; a file holds at most %d)",
                           static_cast<unsigned long long>(program.length), MAX_FILE_SIZE);
    case PlanOutcome::DiskFull:
        return format_text("not stored: disk full: needs %d cluster%s, %d free", plan.clusters_needed,
                           plan.clusters_needed == 1 ? "" : "s", plan.clusters_free);
    case PlanOutcome::DirectoryFull: return "not stored: directory full";
    case PlanOutcome::NameTaken:
        // The name means different things here: for a T88 tape it is given as the last numbered
        // form, for a raw stream as the file already on the disk.
        return kind == TapeKind::T88 ? "not stored: the name and every numbered form up to " + name + " are taken"
                                     : "not stored: name taken: a file " + name + " is on the disk";
    case PlanOutcome::BadName: return "not stored: its name begins with 0xFF, which a directory reads as its end";
    case PlanOutcome::WriteFailed: return "not stored: a sector it needs is missing or may not be written";
    }
    return "";
}

// The kind decides how places and reasons are worded, and json_ picks one of the two output forms
// for the whole run.
class DryRun final : public TapeListener {
public:
    DryRun(BasicDisk& disk, TapeKind kind, bool json, const char* tape, const char* image, int disk_number)
        : planner_(disk, kind, PlanMode::DryRun), kind_(kind), json_(json), writer_(stdout)
    {
        const char* kind_text = kind == TapeKind::T88 ? "T88 tape image" : "raw CMT stream";
        // Text mode needs only this title and returns before the writer is touched, so no JSON is
        // mixed into the text.
        if (!json_) {
            std::printf("%s: %s, onto %s (disk %d): what morvane would do; nothing is written\n", tape, kind_text,
                        image, disk_number);
            return;
        }
        // The outer object and the "programs" array stay open for program to add to; stopped
        // closes both.
        writer_.begin_object();
        writer_.member("version", 1);
        writer_.member("tape", std::string(tape));
        writer_.member("kind", std::string(kind == TapeKind::T88 ? "t88" : "raw_cmt"));
        writer_.member("image", std::string(image));
        writer_.member("disk", disk_number);
        writer_.key("programs");
        writer_.begin_array();
    }

    // Meaningful only after stopped has run; until then it is false.
    bool cut_short() const { return cut_short_; }

    // A header after a cut program shows that the tape went on, so the cut no longer counts as the
    // tape ending inside a file.
    void header(const TapeHeaderBlock&, const TapeFileName&, const TapePlace&) override { pending_cut_ = false; }

    void program(const TapeProgram& program) override
    {
        // Planned once per program and in tape order, by the same planner whose totals stopped
        // prints.
        const ProgramPlan plan = planner_.plan(program);
        // Set afresh for each program, so only the latest one can leave the mark standing.
        pending_cut_ = plan.outcome == PlanOutcome::CutShort;
        const std::string name = tape_name_text(program.name);
        const std::string why = reason(program, plan, kind_);
        if (!json_) {
            std::printf("%-22s %-8s %s\n", place_text(kind_, program.place).c_str(), name.c_str(), why.c_str());
            return;
        }
        writer_.begin_object();
        writer_.member("offset", static_cast<long long>(program.place.offset));
        writer_.member("place", place_text(kind_, program.place));
        writer_.member("name", name);
        writer_.member("outcome", std::string(outcome_word(plan.outcome)));
        writer_.key("disk_name");
        if (plan.name) writer_.string(shown_disk_name(*plan.name));
        else writer_.null();
        writer_.flag("numbered", plan.numbered);
        writer_.member("clusters_needed", plan.clusters_needed);
        writer_.member("clusters_free", plan.clusters_free);
        writer_.member("reason", why);
        writer_.end_object();
    }

    void stopped(TapeStop how, std::uint64_t) override
    {
        // Either the data broke off inside a record, or the last program was cut short with no
        // header after it. A program cut by the next header, followed by a whole one, leaves this
        // false.
        cut_short_ = how == TapeStop::CutRecord || pending_cut_;
        const PlanTotals& totals = planner_.totals();
        if (json_) {
            writer_.end_array();
            writer_.key("totals");
            writer_.begin_object();
            writer_.member("programs", static_cast<long long>(totals.programs));
            // Every outcome is written, zeros included, so the keys are the same for any tape. The
            // cast relies on the enumerators running from 0 to PLAN_OUTCOMES - 1 without gaps.
            for (std::size_t i = 0; i < PLAN_OUTCOMES; ++i)
                writer_.member(outcome_word(static_cast<PlanOutcome>(i)), static_cast<long long>(totals.by_outcome[i]));
            writer_.end_object();
            writer_.flag("cut_short", cut_short_);
            writer_.end_object();
            std::fputc('\n', stdout);
            return;
        }
        std::string line = format_text("%llu program%s", static_cast<unsigned long long>(totals.programs),
                                       totals.programs == 1 ? "" : "s");
        const char* separator = ": ";
        for (std::size_t i = 0; i < PLAN_OUTCOMES; ++i) {
            const auto outcome = static_cast<PlanOutcome>(i);
            // Outcomes that did not occur are dropped, except "stored", which is shown even at
            // zero: "3 programs: 2 stored, 1 disk full", or "0 programs: 0 stored" for a tape
            // without any.
            if (totals[outcome] == 0 && outcome != PlanOutcome::Stored) continue;
            line += separator + format_text("%llu ", static_cast<unsigned long long>(totals[outcome])) + outcome_words(outcome);
            // Only the first count follows a colon; the later ones follow commas.
            separator = ", ";
        }
        std::printf("%s\n", line.c_str());
    }

private:
    Planner planner_;
    TapeKind kind_;
    bool json_;
    tools::JsonWriter writer_;
    bool pending_cut_ = false;  // the last program was cut short, and no header came after it
    bool cut_short_ = false;
};

}  // namespace

int show_dry_run(const ByteStore& tape, const char* tape_name, BasicDisk& disk, const char* image, int disk_number,
                 bool json)
{
    const TapeKind kind = tape_kind(tape);
    DryRun run(disk, kind, json, tape_name, image, disk_number);
    read_tape(tape, kind, run);
    std::fflush(stdout);
    // Read after read_tape, because the flag is set by the stopped callback.
    return run.cut_short() ? 1 : 0;
}
