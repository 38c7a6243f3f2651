// UTF-8, both ways: a character as its bytes, the bytes back as characters (strictly: no overlong
// forms, no surrogates, nothing past U+10FFFF), and what follows from that for text from outside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Unicode's replacement character, for bytes that are no character.
constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The UTF-8 bytes of one character: 1 to 4 of them.
struct Utf8Char {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// The UTF-8 bytes of c, which must be a Unicode scalar value.
constexpr Utf8Char utf8_of(char32_t c)
{
    Utf8Char u;
    if (c < 0x80) {
        u.bytes[0] = static_cast<char>(c);
        u.size = 1;
    } else if (c < 0x800) {
        u.bytes[0] = static_cast<char>(0xC0 | c >> 6);
        u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 2;
    } else if (c < 0x10000) {
        u.bytes[0] = static_cast<char>(0xE0 | c >> 12);
        u.bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 3;
    } else {
        u.bytes[0] = static_cast<char>(0xF0 | c >> 18);
        u.bytes[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        u.bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 4;
    }
    return u;
}

inline void append_utf8(std::string& out, char32_t c) { out += utf8_of(c).view(); }

// One character read from UTF-8 and the bytes it took.
struct Utf8Decoded {
    char32_t c;
    std::size_t size;
};

// The character that starts at text[at] (at < text.size()); nothing when the bytes there are no
// well-formed UTF-8.
std::optional<Utf8Decoded> decode_utf8(std::string_view text, std::size_t at);

// s with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD, for
// text from outside (a path) that goes into JSON.
std::string valid_utf8(std::string_view s);

// The characters of well-formed UTF-8 text: the columns it takes on a terminal when each of its
// characters takes one.
std::size_t text_columns(std::string_view utf8);
