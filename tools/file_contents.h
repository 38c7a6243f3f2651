// What the file commands make of a file's bytes and of a host file: the contents --trim keeps,
// the machine-code header, the address --machine takes, the kind and the name a host file gets
// by default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "basic/text_file.h"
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

// What put stores a host file as: UTF-8 text converted to an ASCII file (attribute 0x00), the
// bytes as they are as a tokenised program (0x80), an ASCII file (0x00) or a machine-code file
// (0x01, header and all), an ASCII save whose end mark was cut off (get --trim) with 0x1A after
// it, or code made into a machine-code file at an address.
enum class FileKind { Text, Tokenised, Ascii, Machine, AsciiUnended, MachineCode };

// UTF-8 text as an ASCII file, as --text converts it (ascii_file_from_text), a byte-order mark
// that some editors put first passed over.
AsciiFile ascii_file_of_text(std::span<const std::uint8_t> bytes);

// The attribute a file of that kind is stored with.
std::uint8_t attribute_of(FileKind kind);

// The kind the name of a host file stands for, by its extension of either case: .bas a
// tokenised program, .asc an ASCII file (as the machine's bytes or as UTF-8 text), .txt UTF-8
// text, .bin a machine-code file with its header; nothing for any other name.
std::optional<FileKind> kind_of_extension(std::string_view host_path);

// An ASCII save as the machine writes one: text lines in the machine's character set, each
// ending in CR LF, then 0x1A. No 0x00 in the text, no CR or LF but as a CR LF pair; what follows
// the 0x1A (the rest of its last sector) is no part of it. A 0x1A first is a save of no lines,
// unless the bytes are a tokenised program whose first line's link, 0x001A, points right behind it.
bool is_ascii_save(std::span<const std::uint8_t> bytes);
// The text of an ASCII save without its 0x1A: lines ending in CR LF, no 0x00, no 0x1A, no CR or
// LF but as a CR LF pair; not empty.
bool is_ascii_text(std::span<const std::uint8_t> bytes);

// A machine-code file as the disk holds one: the header's start and end addresses (end not below
// start) give as many bytes as follow the header, the end inclusive or one past, up to the rest
// of a last sector more.
bool is_machine_code_file(std::span<const std::uint8_t> bytes);

// The kind put gives a host file when no option says, and what it found its bytes to be.
struct KindChoice {
    FileKind kind;
    const char* content;  // what the bytes are ("an ASCII save", "UTF-8 text", ...); null when
                          // they are none of the kinds
    // The kind the extension stands for, when the bytes are something else: the bytes win.
    std::optional<FileKind> overruled;
};

// From the bytes, in this order: a machine-code file for a .bin name whose bytes are one, an
// ASCII save, a tokenised program that walks to its zero link, an ASCII save without its end mark
// that is not text (or, for a .asc name, is ASCII alone), UTF-8 text that converts as --text
// converts it, a machine-code file. Bytes that are none of them are text for a .asc or .txt
// name (whose conversion then tells where it fails), and a tokenised program, as they are, for
// any other.
KindChoice choose_kind(std::string_view host_path, std::span<const std::uint8_t> bytes);

// The name a host file is stored under when none is given: its base name without its extension
// (the part from its last dot), one byte for each character: ASCII as it is with its letters in
// upper case, the half-width katakana U+FF61-U+FF9F as 0xA1-0xDF; cut to six bytes, no
// extension. Nothing when the base name holds any other character. The bytes are not checked:
// check_new_name says whether the machine takes them.
std::optional<NameKey> default_file_name(std::string_view host_path);

}  // namespace tools
