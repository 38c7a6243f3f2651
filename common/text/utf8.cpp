/*
 * Reads UTF-8 strictly, one character at a time, returning the character with its length so that
 * callers can step through a text. valid_utf8 is built on that step and resumes one byte after a
 * failure.
 */
#include "common/text/utf8.h"

std::optional<Utf8Decoded> decode_utf8(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return Utf8Decoded{lead, 1};
    // The length of the sequence the lead byte starts, and the lowest value it may encode, so
    // that overlong forms are refused.
    std::size_t size = 0;
    char32_t c = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        c = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        c = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        c = lead & 0x07;
        lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which reads the continuation bytes without a bounds check.
    if (text.size() - at < size) return std::nullopt;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (byte(i) & 0x3F);
    }
    // The bytes E0 80 80 decode to 0, below the 0x800 a three-byte form must reach, and are
    // refused.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return Utf8Decoded{c, size};
}

std::string valid_utf8(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::optional<Utf8Decoded> d = decode_utf8(s, i)) {
            out.append(s, i, d->size);
            i += d->size;
        } else {
            append_utf8(out, REPLACEMENT_CHARACTER);
            ++i;
        }
    }
    return out;
}

std::size_t text_columns(std::string_view utf8)
{
    std::size_t columns = 0;
    // Continuation bytes (10xxxxxx) are skipped, so a character counts once, by its first byte.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}
