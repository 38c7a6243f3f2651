// What an N88-BASIC file is, whether it lies on a tape or on a disk: its name, its attribute byte,
// the byte that ends a stored program, and the largest file the machine's memory and a tape file
// hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A file's name on a disk: 6 bytes of name, then 3 of extension, each padded with spaces.
constexpr std::size_t DIR_NAME_BYTES = 6;
constexpr std::size_t DIR_EXTENSION_BYTES = 3;

// The 9 bytes (6 name, 3 extension) a directory entry holds for a name, compared as raw bytes.
using NameKey = std::array<std::uint8_t, DIR_NAME_BYTES + DIR_EXTENSION_BYTES>;

// Directory entry attribute bits.
constexpr std::uint8_t ATTR_TEXT = 0x00;       // ASCII-saved BASIC or data: neither bit below
constexpr std::uint8_t ATTR_MACHINE = 0x01;    // machine code (BSAVE)
constexpr std::uint8_t ATTR_PROTECTED = 0x10;  // write-protected
constexpr std::uint8_t ATTR_ENCRYPTED = 0x20;  // saved with ",P"
constexpr std::uint8_t ATTR_VERIFY = 0x40;     // verify after write
constexpr std::uint8_t ATTR_TOKENISED = 0x80;  // tokenised BASIC

// The byte that ends a stored program's data.
constexpr std::uint8_t END_MARK = 0x1A;

// The Z80's address space: a machine-code file ends at 0xFFFF at the latest.
constexpr std::uint32_t ADDRESS_SPACE = 0x10000;

// A file of more bytes than this does not fit the 64 KiB address space it is loaded into.
constexpr std::int32_t MAX_FILE_SIZE = 65536;

// A machine-code file (ATTR_MACHINE) on disk: a 4-byte header, the load address and the end
// address (u16 each), then the bytes from the load address on. The end address is written as the
// last byte loaded; readers take the length as min(end - start + 1, the bytes after the header).
constexpr std::size_t MACHINE_HEADER_SIZE = 4;
constexpr std::size_t MACHINE_START_AT = 0;
constexpr std::size_t MACHINE_END_AT = 2;

// A BASIC disk stores a file in whole sectors of this many bytes.
constexpr std::size_t SECTOR_SIZE = 256;
