// What a repair of a BASIC disk may mend, decided from the shared checks (check.h), and the one
// write that mends it: lost clusters become free and FAT copies 2 and 3 become copy 1 again, both
// by writing the repaired table to all three copies (BasicDisk::replace_fat) and a barrier.
//
// Nothing else is mended: a cross-link, a chain through a free or reserved cluster, a loop and an
// entry behind the end mark need a person's judgement, and a disk that any writer refuses
// (write_refusal) is not written at all.
#pragma once

#include <vector>

#include "disk/basic_disk.h"
#include "disk/check.h"
#include "disk/refusal.h"

enum class RepairAction {
    FreeClusters,  // the problem's clusters (lost ones) become free
    CopyFat,       // FAT copies 2 and 3 get copy 1
    LeftAlone,     // reported, not mended
};

// What is done about one problem of the check, in the check's order.
struct ProblemRepair {
    const Problem* problem;
    RepairAction action;
    // The clusters freed (FreeClusters); the lost clusters kept because a sector of theirs is
    // missing or may not be written, which would make a free cluster no file can be stored in.
    std::vector<int> freed;
    std::vector<int> kept;
};

struct RepairPlan {
    // Why nothing may be written; None when the repair's write may be made.
    Refusal refusal = Refusal::None;
    std::vector<ProblemRepair> problems;
    // The FAT the repair writes to all three copies: copy 1 with the freed clusters free.
    Fat fat{};

    // True when the plan writes anything.
    bool writes() const;
    // True when every problem is mended by it.
    bool mends_all() const;
};

// The plan for `disk` from its check (check_disk on the same disk, nothing written since).
RepairPlan plan_repair(const BasicDisk& disk, const DiskCheck& check);

// Writes the plan's FAT to copies 1, 2 and 3 (replace_fat) and makes it durable (DiskImage::sync).
// Ok, or what replace_fat gives when a copy was not written (the old table put back, best
// effort), or WriteFailed when the barrier failed. Nothing is written for a plan that writes nothing or is refused.
DiskResult apply_repair(BasicDisk& disk, const RepairPlan& plan);
