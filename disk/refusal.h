// Whether a disk may be written: the one decision every tool that writes makes after opening a
// disk and before its first write, from the shared checks (check.h) and the D88 header.
#pragma once

#include "disk/check.h"

enum class Refusal {
    None,            // the disk may be written
    NotBasicDisk,    // no N88-BASIC disk this toolset can write: not a regular file, no whole D88
                     // header, a directory or FAT sector it cannot transfer, bytes no N88 FAT holds,
                     // the directory track not reserved
    Damaged,         // a live directory entry's chain runs onto a free, reserved, shared or
                     // looping cluster, off the disk, or ends in a last cluster it overfills
    WriteProtected,  // the D88 header's write-protect byte is not zero
};

// The refusal a check's findings give, the first that applies of NotBasicDisk, WriteProtected and
// Damaged; None when none does. No BASIC disk comes first: the byte that a D88 header holds its
// flag in means nothing in a file that is no such disk. A write-protected disk is not written,
// so whether its directory is damaged is no longer the writer's concern. Lost clusters, FAT copies 2 and 3 differing from copy 1 and data
// sectors past the end of the file give none: copy 1 is the FAT and is written to all three.
[[nodiscard]] Refusal write_refusal(const DiskCheck& check);
// Checks the disk (check_disk) and gives its refusal.
[[nodiscard]] Refusal write_refusal(BasicDisk& disk);
// The refusal a problem of this kind gives on its own; None for the ones that are only reported.
[[nodiscard]] Refusal refusal_of(ProblemKind kind);
// The problem of the check that gives the refusal: the first whose own refusal it is; nothing
// for None and WriteProtected, or when no copy of the FAT could be read and no problem says so.
[[nodiscard]] const Problem* refusal_cause(const DiskCheck& check, Refusal refusal);
