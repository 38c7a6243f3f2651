// The disk's ID sector on the directory track, between the directory and the FAT copies (2D:
// cylinder 18 head 1 sector 13; 2HD: cylinder 35 head 0 sector 23). It is no part of the
// directory and no command writes it. A blank disk has it all zero; a disk may keep an auto-start
// command there: the bytes 00 01, the command in the machine's character set, then zeros.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "disk/basic_disk.h"

constexpr std::size_t ID_AUTO_START_AT = 2;
constexpr std::uint8_t ID_AUTO_START_MARK[ID_AUTO_START_AT] = {0x00, 0x01};

enum class IdSectorState {
    Blank,      // all zero
    AutoStart,  // an auto-start command
    Other,      // not blank, and no auto-start command
    Missing,    // the image has no such sector, or it cannot be read
};

struct IdSector {
    IdSectorState state = IdSectorState::Missing;
    std::vector<std::uint8_t> command;  // the auto-start command, up to its first zero byte
};

IdSector decode_id_sector(std::span<const std::uint8_t, SECTOR_SIZE> bytes);
// Reads the ID sector of the disk; only reads the image.
IdSector read_id_sector(const BasicDisk& disk);
