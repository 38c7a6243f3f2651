// The repair of lost clusters and of FAT copies that differ from copy 1.

#include "disk/repair.h"

bool RepairPlan::writes() const
{
    if (refusal != Refusal::None) return false;
    for (const ProblemRepair& p : problems)
        if (p.action != RepairAction::LeftAlone) return true;
    return false;
}

bool RepairPlan::mends_all() const
{
    if (refusal != Refusal::None) return problems.empty();
    for (const ProblemRepair& p : problems)
        if (p.action == RepairAction::LeftAlone || !p.kept.empty()) return false;
    return true;
}

RepairPlan plan_repair(const BasicDisk& disk, const DiskCheck& check)
{
    RepairPlan plan;
    plan.refusal = write_refusal(check);
    plan.fat = disk.fat();
    const DiskGeometry& g = disk.geometry();
    for (const Problem& p : check.problems) {
        ProblemRepair r{&p, RepairAction::LeftAlone, {}, {}};
        if (plan.refusal == Refusal::None) {
            if (p.kind == ProblemKind::FatCopiesDiffer) {
                r.action = RepairAction::CopyFat;
            } else if (p.kind == ProblemKind::LostCluster) {
                for (int c : p.clusters) {
                    const ClusterLocation at = disk.cluster_location(static_cast<std::uint8_t>(c));
                    if (disk.image().sectors_writable({at.cylinder, at.head, at.sector}, g.sectors_per_cluster))
                        r.freed.push_back(c);
                    else
                        r.kept.push_back(c);
                }
                if (!r.freed.empty()) r.action = RepairAction::FreeClusters;
                for (int c : r.freed) plan.fat[static_cast<std::size_t>(c)] = FAT_FREE;
            }
        }
        plan.problems.push_back(std::move(r));
    }
    return plan;
}

DiskResult apply_repair(BasicDisk& disk, const RepairPlan& plan)
{
    if (!plan.writes()) return DiskResult::Ok;
    // Copy 1 first, then 2 and 3, in one walk of the directory track: a stop between the writes
    // leaves copy 1 either the old table or the repaired one, and the others differing at worst.
    const DiskResult written = disk.replace_fat(plan.fat);
    if (written != DiskResult::Ok) return written;
    return disk.image().sync() ? DiskResult::Ok : DiskResult::WriteFailed;
}
