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

// The columns that text of name_text takes on a terminal: one for each character.
std::size_t text_columns(const std::string& utf8);

// s as the inside of a JSON string: quotes, backslashes and control characters escaped. s is
// UTF-8 and passes through otherwise.
std::string json_escape(const std::string& s);

// The bytes as upper-case hexadecimal, two digits each, nothing between.
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count);

// NAME.EXT as BASIC shows it: the padding spaces cut, the dot only before an extension.
std::string display_name(const NameKey& key);

// Cluster numbers as ranges of consecutive ones: 2-5,7.
std::string cluster_ranges(const std::vector<int>& clusters);
