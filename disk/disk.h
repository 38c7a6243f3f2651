// The disk side's chief header: a D88 image as a value (d88_image.h), the BASIC disk over it with
// its geometry, FAT, directory and file writer (basic_disk.h), and the consistency checks that
// every tool shares (check.h).
//
// Sectors are 256 bytes and are addressed by cylinder, head and sector number (sectors count from
// 1). The disk side only ever overwrites the data areas of sectors that the image already holds:
// it never creates, extends or truncates the file, and never writes the D88 header or a sector
// record header.
#pragma once

#include "disk/basic_disk.h"
#include "disk/check.h"
#include "disk/d88_format.h"
#include "disk/d88_image.h"
#include "disk/id_sector.h"
#include "disk/refusal.h"
