// morvane-tape --onto: what morvane would do with each program of a tape on a real disk, and why,
// decided by morvane's own planner in a dry run: the disk is read, never written.
#pragma once

#include "common/byte_store.h"
#include "disk/basic_disk.h"

// Reads the whole tape and prints, program by program, the outcome morvane's run would have on
// the disk and its reason, then the totals; as text, or as one JSON document. The exit status:
// 0 when the tape was read to its end, 1 when it ends inside a file or a record (what came
// before is shown).
int show_dry_run(const ByteStore& tape, const char* tape_name, BasicDisk& disk, const char* image, int disk_number,
                 bool json);
