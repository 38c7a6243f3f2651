// What the modules of the disk side share among themselves and nobody else sees.
#pragma once

#include "disk/disk.h"

// The in-memory FAT, which write_file changes entry by entry.
Fat& mutable_fat();
// Puts the geometry and the FAT back to all zero, as before any image was opened.
void reset_layout();
