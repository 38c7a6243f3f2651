// The T88 tape image reader: walks the records behind the signature, gathers each tape file in
// the staging buffer and stores it on the open disk image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

class BasicDisk;

// A T88 image opens with these 23 characters and a zero byte.
inline constexpr char T88_SIGNATURE[] = "PC-8801 Tape Image(T88)";
constexpr std::size_t T88_SIGNATURE_SIZE = sizeof T88_SIGNATURE;  // 24, the zero byte included

// Record: tag (u16), length of the body (u16), body. The next record starts at this one's
// start + 4 + length, whatever was taken from the body.
constexpr std::size_t T88_RECORD_HEADER_SIZE = 4;
constexpr std::uint16_t T88_TAG_END = 0x0000;
constexpr std::uint16_t T88_TAG_VERSION = 0x0001;    // body: minor, major
constexpr std::uint16_t T88_TAG_DATA = 0x0101;       // body: 8 bytes, data count, 2 bytes, data
constexpr std::uint16_t T88_TAG_BLOCK_END = 0x0103;  // the body is not read

// Data record body.
constexpr std::size_t T88_DATA_COUNT_AT = 8;
constexpr std::size_t T88_DATA_AT = 12;

// Block ends after a header until the file is complete: one closes the header block, the next
// the data.
constexpr int T88_BLOCK_ENDS_PER_FILE = 2;

// Walks the image from offset 24, where the driver leaves it, to the end record or the end of the
// file, storing every file on the disk. Leaves the tape open.
void convert_t88(std::FILE* tape, BasicDisk& disk);

// The fill count once trailing zero bytes, at most 256 of them, are cut back to a 0x1A end mark;
// fill unchanged when another byte or nothing but zeros is met first.
std::int32_t trim_to_end_mark(const std::uint8_t* bytes, std::int32_t fill);

// The name a T88 tape file is stored under: "%-6s", then "%-6s.001" to "%-6s.999", the first that
// name_taken denies. When all are taken the last one is still returned (its write then fails).
using DiskName = std::array<char, 11>;
DiskName choose_disk_name(const char* tape_name, const std::function<bool(const char* name)>& name_taken);
// The same, asking the directory of the disk.
DiskName choose_disk_name(const char* tape_name, BasicDisk& disk);

// The attribute of a stored file, from the first two bytes of the last data record: a signed
// little-endian value below 256 marks a tokenised program, anything else ASCII text.
std::uint8_t t88_attribute(const std::uint8_t* first_bytes);
