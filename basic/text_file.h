// The way back from text to the files N88-BASIC saves: UTF-8 text as an ASCII-saved program
// (attribute 0x00), and the extent of a tokenised program within the bytes a file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/text/charset.h"

enum class [[nodiscard]] TextFileStatus {
    Ok,
    NotInCharacterSet,  // a character the machine cannot show, or a control character but tab
    InvalidUtf8,        // bytes that are not UTF-8
    EndMarkInLine,      // \x1A typed in a line: the byte that ends the text
};

struct [[nodiscard]] AsciiFile {
    TextFileStatus status = TextFileStatus::Ok;
    std::size_t line = 0;    // 1-based, of the failure; 0 when Ok
    std::size_t column = 0;  // 1-based, in characters, as text_to_bytes counts them
    std::vector<std::uint8_t> bytes;  // the file when Ok, empty otherwise
};

// The ASCII file of a text: each line through text_to_bytes, CR LF after every line, one 0x1A
// at the end, as the machine's LOAD reads it. Lines end at LF, a CR right before it dropped; text
// after the last LF is a line of its own, and an empty text gives the 0x1A alone.
AsciiFile ascii_file_from_text(std::string_view text);

// The bytes of a tokenised program through the two bytes of its zero link, the lines walked as
// the listing walks them; nothing when the data ends before a zero link.
std::optional<std::size_t> tokenised_program_size(std::span<const std::uint8_t> program);
