// The text forms of a BASIC file name, for the companions' output and command lines, which are
// UTF-8: the escaped form that reads back as the same bytes, and the plain form for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/n88_file.h"

// Name bytes as UTF-8 text: printable ASCII as it is (a backslash doubled, so that escapes stay
// unambiguous), the half-width katakana 0xA1-0xDF as U+FF61-U+FF9F, and every other byte as \xNN.
std::string name_text(const std::uint8_t* bytes, std::size_t count);

// The 6-byte name part of a key in the characters of name_text, written so that it reads back as
// the same bytes: a '.' (which would start the extension) as \x2E, and a name of spaces alone,
// which would be no text at all, as \x20. Trailing spaces are kept.
std::string name_part_text(const NameKey& key);

// NAME.EXT as BASIC shows it: the padding spaces cut, the dot only before an extension; in the
// characters of name_text (the name part as name_part_text writes it), or of machine_text for
// plain_display_name.
std::string display_name(const NameKey& key);
std::string plain_display_name(const NameKey& key);

// The key of the name as display_name writes it: printable ASCII as it is, "\\" for the byte
// 0x5C, "\xNN" (hex digits of either case) for the byte NN, the half-width katakana U+FF61-U+FF9F
// for 0xA1-0xDF. The first '.' typed as itself ends the name (at most 6 bytes) and starts the
// extension (at most 3 bytes); a dot inside the name is typed "\x2E". Both parts are padded with
// spaces, so trailing spaces need not be typed. Nothing for an empty text, any other character,
// a backslash that starts neither form, or a part that is too long.
std::optional<NameKey> parse_display_name(std::string_view text);

// Name bytes as a host file name that every file system takes and no shell needs quoted: the
// ASCII letters and digits and the punctuation -_+=@#!$&(),;~^[]{}' as they are, the half-width
// katakana 0xA1-0xDF as U+FF61-U+FF9F, and every other byte (a space, a dot, a slash) as %NN.
std::string safe_file_name(const std::uint8_t* bytes, std::size_t count);

// A disk file's name as a host file name: the name part without its padding spaces (a name of
// spaces alone keeps its first, as %20), then "." and the extension without its padding when it
// has one, both in the form of safe_file_name.
std::string host_file_name(const NameKey& key);

// Why parse_display_name takes no key from the text, in words for a message ("its name part is
// 7 bytes, more than 6"); a full-width katakana comes with the half-width form the machine has.
// Empty when it takes one.
std::string display_name_fault(std::string_view text);
