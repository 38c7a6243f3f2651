// The decisions of the main job, made once for every front end: for each program a tape reader
// hands out, the name morvane gives it on a disk and what becomes of it, with the reason. The disk
// is a real one (its directory read once, here) or the model of an empty disk with room for
// everything. Over a real disk the planner stores what it plans to, or (a dry run) models the
// allocation and writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "disk/basic_disk.h"
#include "plan/disk_name.h"
#include "tape/tape_kind.h"
#include "tape/tape_listener.h"

// What becomes of a program, and why.
enum class PlanOutcome {
    Stored,         // stored under the name (numbered when the tape's own name was taken)
    NoData,         // T88: its second block end came with nothing gathered
    CutShort,       // the next header or the end of the tape came before its end
    TooLong,        // more than 64 KiB
    DiskFull,       // fewer free clusters than it needs
    DirectoryFull,  // no free directory slot
    NameTaken,      // the name is a live entry's (raw CMT, or every numbered form on T88)
    BadName,        // a name beginning with 0xFF, which a directory reads as its end
    WriteFailed,    // a sector the store needs could not be read or written
};
constexpr std::size_t PLAN_OUTCOMES = 9;

struct ProgramPlan {
    PlanOutcome outcome = PlanOutcome::Stored;
    // The name morvane shows in the program's line and stores it under: on a T88 image the first
    // free form of the padded tape name, in a raw stream the tape name as it is. None for a T88
    // file cut short or without data, which morvane names nowhere.
    std::optional<DiskName> name;
    bool numbered = false;  // T88: the padded tape name was taken, the name is a numbered form
    // Asked of the disk for a whole program: the clusters it takes, and those free before it (the
    // model of an empty disk counts none).
    std::int32_t clusters_needed = 0;
    std::int32_t clusters_free = 0;
};

// How many programs came to each outcome.
struct PlanTotals {
    std::array<std::uint64_t, PLAN_OUTCOMES> by_outcome{};
    std::uint64_t programs = 0;
    std::uint64_t operator[](PlanOutcome outcome) const { return by_outcome[static_cast<std::size_t>(outcome)]; }
};

enum class PlanMode {
    Store,   // each program planned to be stored is written (BasicDisk::write_file)
    DryRun,  // nothing is written: the names, clusters and slots it would take are modelled
};

class Planner {
public:
    // Over a real disk, whose directory is read here once.
    Planner(BasicDisk& disk, TapeKind kind, PlanMode mode);
    // Over the model of an empty disk with room for every file: only the names decide.
    explicit Planner(TapeKind kind);

    // Decides, and in Store mode stores, one program; in tape order, for every program the
    // reader hands out.
    ProgramPlan plan(const TapeProgram& program);

    const PlanTotals& totals() const { return totals_; }

private:
    // The directory as the disk holds it, slot by slot, as BasicDisk::for_each_slot shows it: read
    // once, then changed as stores change the disk. Unlimited: the empty disk's, a slot for every
    // name.
    class Directory {
    public:
        explicit Directory(bool unlimited) : unlimited_(unlimited) {}
        void read(BasicDisk& disk);
        SlotLookup name_slot(const NameKey& key) const;
        SlotLookup free_slot() const;
        void take(SlotIndex slot, const NameKey& key);

    private:
        struct Slot {
            bool readable;
            NameKey key;  // the entry's first 9 bytes; key[0] tells a free slot
        };
        bool unlimited_;
        std::vector<Slot> slots_;
        std::set<NameKey> names_;  // unlimited: the names taken
    };

    ProgramPlan decide(const TapeProgram& program);
    DiskName name_for(const TapeFileName& tape_name, bool& numbered) const;
    void store(const TapeProgram& program, ProgramPlan& plan);

    BasicDisk* disk_ = nullptr;  // none for the model of an empty disk
    TapeKind kind_;
    PlanMode mode_ = PlanMode::DryRun;
    Directory directory_;
    Fat fat_{};  // a dry run's model of the FAT: the clusters its stores would take are taken
    PlanTotals totals_;
};
