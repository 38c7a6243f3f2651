// Whether a disk may be written, from its checks.

#include "disk/refusal.h"

Refusal refusal_of(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::FatCopyMissing:
    case ProblemKind::DirectorySectorMissing:
    case ProblemKind::DirectoryClusterNotReserved: return Refusal::NotBasicDisk;
    case ProblemKind::ChainLeavesDisk:
    case ProblemKind::ChainLoops:
    case ProblemKind::ChainThroughFreeCluster:
    case ProblemKind::ChainThroughReservedCluster:
    case ProblemKind::CrossLinked:
    case ProblemKind::BadLastCluster: return Refusal::Damaged;
    case ProblemKind::DiskSize:
    case ProblemKind::FatCopiesDiffer:
    case ProblemKind::DataSectorMissing:
    case ProblemKind::LostCluster:
    case ProblemKind::FreeClusterSectorMissing: return Refusal::None;
    }
    return Refusal::NotBasicDisk;
}

Refusal write_refusal(const DiskCheck& check)
{
    if (check.write_protected) return Refusal::WriteProtected;
    if (!check.fat_readable) return Refusal::NotBasicDisk;
    Refusal found = Refusal::None;
    for (const Problem& p : check.problems) {
        const Refusal r = refusal_of(p.kind);
        if (r == Refusal::NotBasicDisk) return r;
        if (r == Refusal::Damaged) found = r;
    }
    return found;
}

Refusal write_refusal(BasicDisk& disk) { return write_refusal(check_disk(disk)); }
