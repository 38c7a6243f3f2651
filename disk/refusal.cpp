// Whether a disk may be written, from its checks.

#include "disk/refusal.h"

// The switch names each kind and has no default, so that a compiler can warn when a new one is not
// sorted here. A value outside the enumeration falls to the last return and refuses the disk.
Refusal refusal_of(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::NotRegularFile:
    case ProblemKind::HeaderMissing:
    case ProblemKind::DiskSizeBelowHeader:
    case ProblemKind::FatCopyMissing:
    case ProblemKind::FatCopyNotWritable:
    case ProblemKind::DirectorySectorMissing:
    case ProblemKind::DirectorySectorNotWritable:
    case ProblemKind::BadFatByte:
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
    case ProblemKind::FreeClusterSectorMissing:
    case ProblemKind::EntryAfterEnd: return Refusal::None;
    }
    return Refusal::NotBasicDisk;
}

Refusal write_refusal(const DiskCheck& check)
{
    if (!check.fat_readable) return Refusal::NotBasicDisk;
    // Damage is only remembered, because two stronger refusals may still follow: CrossLinked and
    // then BadFatByte gives NotBasicDisk, and CrossLinked alone on a write-protected disk gives
    // WriteProtected.
    bool damaged = false;
    for (const Problem& p : check.problems) {
        const Refusal r = refusal_of(p.kind);
        if (r == Refusal::NotBasicDisk) return r;
        if (r == Refusal::Damaged) damaged = true;
    }
    if (check.write_protected) return Refusal::WriteProtected;
    return damaged ? Refusal::Damaged : Refusal::None;
}

Refusal write_refusal(BasicDisk& disk) { return write_refusal(check_disk(disk)); }

// The pointer leads into check.problems, so it holds only while the check lives and its list is
// unchanged. Pass the refusal that write_refusal gave for the same check.
const Problem* refusal_cause(const DiskCheck& check, Refusal refusal)
{
    if (refusal != Refusal::NotBasicDisk && refusal != Refusal::Damaged) return nullptr;
    for (const Problem& p : check.problems)
        if (refusal_of(p.kind) == refusal) return &p;
    return nullptr;
}
