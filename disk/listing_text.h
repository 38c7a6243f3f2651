// Text forms of BASIC directory names, and of the messages about them, for the companion tools'
// output, which is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/basic_disk.h"

// printf into a string, for messages of a line or so (cut at 511 bytes).
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* form, ...);

// Name bytes as UTF-8 text: printable ASCII as it is (a backslash doubled, so that escapes stay
// unambiguous), the half-width katakana 0xA1-0xDF as U+FF61-U+FF9F, and every other byte as \xNN.
std::string name_text(const std::uint8_t* bytes, std::size_t count);

// Bytes as the PC-8801 shows them, as UTF-8 text with nothing escaped, for scripts: 0x20-0x7E as
// ASCII but 0x5C as the yen sign U+00A5, the graphics 0x80-0x9F and 0xE0-0xF7, the half-width
// katakana 0xA1-0xDF, and 0xFC as the backslash. A byte the machine has no character for (0x00-0x1F,
// 0x7F, 0xA0, 0xF8-0xFB, 0xFD-0xFF) becomes U+FFFD, so the text is only ever read beside the bytes.
std::string machine_text(const std::uint8_t* bytes, std::size_t count);

// s with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD, for
// text from outside (a path) that goes into JSON.
std::string valid_utf8(const std::string& s);

// The columns that text of name_text takes on a terminal: one for each character.
std::size_t text_columns(const std::string& utf8);

// s as the inside of a JSON string: quotes, backslashes and control characters escaped. s is
// UTF-8 and passes through otherwise.
std::string json_escape(const std::string& s);

// The bytes as upper-case hexadecimal, two digits each, nothing between.
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count);

// The 6-byte name part of a key in the characters of name_text, written so that it reads back as
// the same bytes: a '.' (which would start the extension) as \x2E, and a name of spaces alone,
// which would be no text at all, as \x20. Trailing spaces are kept.
std::string name_part_text(const NameKey& key);

// NAME.EXT as BASIC shows it: the padding spaces cut, the dot only before an extension; in the
// characters of name_text (the name part as name_part_text writes it), or of machine_text for
// plain_display_name.
std::string display_name(const NameKey& key);
std::string plain_display_name(const NameKey& key);

// Cluster numbers as ranges of consecutive ones: 2-5,7.
std::string cluster_ranges(const std::vector<int>& clusters);
