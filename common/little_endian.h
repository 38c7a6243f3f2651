// Little-endian integers, the byte order of every format this toolset reads and writes (D88, T88,
// the FAT, tokenised BASIC, machine-code headers). One helper for each width, used everywhere.
#pragma once

#include <cstdint>

inline std::uint16_t read_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t read_le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void write_le16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void write_le32(std::uint8_t* p, std::uint32_t v)
{
    write_le16(p, static_cast<std::uint16_t>(v));
    write_le16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// The one high-byte-first field of these formats: the load address in the header block of a
// machine-code file on tape (the monitor writes it high byte, then low byte).
inline std::uint16_t read_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
