// What the file commands make of a file's bytes and of a host file: the contents --trim keeps,
// the machine-code header, the address --machine takes, the kind and the name a host file gets
// by default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "disk/basic_disk.h"

namespace tools {

// The part of a file's bytes that is its contents, by its attribute: an ASCII file (neither the
// tokenised nor the machine-code bit) up to and not including its first 0x1A; a tokenised file
// (not encrypted) through the two bytes of its zero link; every other file, and a file whose end
// is not found, whole.
std::span<const std::uint8_t> trimmed_contents(std::uint8_t attribute, std::span<const std::uint8_t> bytes);

// A machine-code file: the load address, the end address (inclusive: the last byte loaded), both
// little-endian, then the code. The code is not empty and ends at 0xFFFF at the latest.
std::vector<std::uint8_t> machine_code_file(std::uint16_t load_address, std::span<const std::uint8_t> code);

// An address as --machine takes it: decimal, or hexadecimal after 0x, 0X, &H or &h; 0 to 0xFFFF.
std::optional<std::uint16_t> parse_address(const char* text);

enum class FileKind { Text, Tokenised, Machine };

// Text for a host file whose name ends in .txt or .asc (of either case), tokenised otherwise.
FileKind default_kind(std::string_view host_path);

// The name a host file is stored under when none is given: its base name without its extension
// (the part from its last dot), one byte for each character: ASCII as it is with its letters in
// upper case, the half-width katakana U+FF61-U+FF9F as 0xA1-0xDF; cut to six bytes, no
// extension. Nothing when the base name holds any other character. The bytes are not checked:
// check_new_name says whether the machine takes them.
std::optional<NameKey> default_file_name(std::string_view host_path);

}  // namespace tools
