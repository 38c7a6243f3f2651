/*
 * Turns directory-name bytes, paths and cluster lists into UTF-8 text. Name bytes go through one
 * of two decoders: one escapes what it cannot show, so the bytes can be told from the text, while
 * the other gives the screen character and loses bytes that have none. The functions that build
 * NAME.EXT cut the padding, decode name and extension apart and join them; the escaped form also
 * guards dots and blank names. They share only constant tables.
 */
#include "disk/listing_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// The PC-8801 character set places the half-width katakana at 0xA1-0xDF, in the same order as
// Unicode's halfwidth forms from U+FF61.
constexpr std::uint8_t KANA_FIRST = 0xA1;
constexpr std::uint8_t KANA_LAST = 0xDF;
constexpr char32_t KANA_UNICODE_FIRST = 0xFF61;

constexpr char32_t NO_CHARACTER = 0xFFFD;  // Unicode's replacement character
constexpr std::uint8_t BACKSLASH = 0x5C;   // shown by the machine as the yen sign
constexpr char32_t YEN_SIGN = 0x00A5;
constexpr std::uint8_t MACHINE_BACKSLASH = 0xFC;

// The block and line graphics of 0x80-0x9F, in byte order.
constexpr std::uint8_t GRAPHICS_FIRST = 0x80;
// Indexed by the byte less GRAPHICS_FIRST, so the order must not change: 0x87 takes entry 7,
// U+2588.
constexpr char32_t GRAPHICS[] = {
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588, 0x258F, 0x258E, 0x258D,
    0x258C, 0x258B, 0x258A, 0x2589, 0x253C, 0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500,
    0x2502, 0x2595, 0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,
};
// The lines, shapes, suits and kanji of 0xE0-0xF7, in byte order.
constexpr std::uint8_t SYMBOLS_FIRST = 0xE0;
constexpr char32_t SYMBOLS[] = {
    0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4, 0x2660, 0x2665, 0x2666, 0x2663,
    0x2022, 0xFFEE, 0x2571, 0x2572, 0x2573, 0x5186, 0x5E74, 0x6708, 0x65E5, 0x6642, 0x5206, 0x79D2,
};
// The counts come from the tables themselves, so the range tests in machine_character cannot run
// past their ends.
constexpr std::size_t GRAPHICS_COUNT = sizeof GRAPHICS / sizeof GRAPHICS[0];
constexpr std::size_t SYMBOLS_COUNT = sizeof SYMBOLS / sizeof SYMBOLS[0];

char32_t machine_character(std::uint8_t b)
{
    // This and the next test look at single bytes and come before the ranges: 0x5C also lies
    // within printable ASCII and would otherwise come out as a backslash.
    if (b == BACKSLASH) return YEN_SIGN;
    if (b == MACHINE_BACKSLASH) return '\\';
    if (b >= 0x20 && b < 0x7F) return b;
    // 0xB1, for example, gives 0xFF61 + 0x10 = U+FF71.
    if (b >= KANA_FIRST && b <= KANA_LAST) return KANA_UNICODE_FIRST + (b - KANA_FIRST);
    if (b >= GRAPHICS_FIRST && b < GRAPHICS_FIRST + GRAPHICS_COUNT) return GRAPHICS[b - GRAPHICS_FIRST];
    if (b >= SYMBOLS_FIRST && b < SYMBOLS_FIRST + SYMBOLS_COUNT) return SYMBOLS[b - SYMBOLS_FIRST];
    return NO_CHARACTER;
}

// Writes one to three bytes and has no four-byte form, so c must stay below 0x10000; the tables
// and constants here all do. U+00A5 becomes C2 A5: the top bits 0x02 go into the lead byte, the
// low six, 0x25, into the second.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_hex_escape(std::string& out, const char* form, unsigned value)
{
    // The longest form in use, a backslash, u and four digits, takes 6 characters and the closing
    // zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, form, value);
    out += buf;
}

}  // namespace

std::string format_text(const char* form, ...)
{
    char buf[512];
    va_list args;
    va_start(args, form);
    std::vsnprintf(buf, sizeof buf, form, args);
    va_end(args);
    return buf;
}

std::string name_text(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        // Tested before the printable range, which holds the backslash too and would let it
        // through single.
        if (b == '\\')
            out += "\\\\";
        else if (b >= 0x20 && b < 0x7F)
            out += static_cast<char>(b);
        else if (b >= KANA_FIRST && b <= KANA_LAST)
            append_utf8(out, KANA_UNICODE_FIRST + (b - KANA_FIRST));
        else
            append_hex_escape(out, "\\x%02X", b);
    }
    return out;
}

std::string machine_text(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) append_utf8(out, machine_character(bytes[i]));
    return out;
}

// Works out each sequence's value instead of only checking its shape, then copies the original
// bytes across unchanged when the value is allowed.
std::string valid_utf8(const std::string& s)
{
    std::string out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = byte(i);
        // The length of the sequence the lead byte starts, and the lowest value it may encode,
        // so that overlong forms, surrogates and values past U+10FFFF are refused.
        std::size_t length = 0;
        // A length still 0 after the tests below marks a byte that can start no sequence, such as
        // a stray continuation byte 0x81.
        char32_t value = 0;
        char32_t lowest = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            value = lead & 0x1F;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            value = lead & 0x0F;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            value = lead & 0x07;
            lowest = 0x10000;
        }
        // The length is checked against the end first, so the loop never reads past s when a
        // sequence is cut off.
        bool ok = length > 0 && i + length <= s.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            ok = (byte(i + k) & 0xC0) == 0x80;
            value = value << 6 | (byte(i + k) & 0x3F);
        }
        // E0 80 80 has the right shape but the value 0, below the lowest 0x800 for three bytes,
        // and is refused.
        ok = ok && value >= lowest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (ok) {
            out.append(s, i, length);
            i += length;
        } else {
            append_utf8(out, NO_CHARACTER);
            // Only one byte is passed over, so that a good character right after a broken sequence
            // survives: E3 81 41 gives U+FFFD twice, then A.
            ++i;
        }
    }
    return out;
}

std::size_t text_columns(const std::string& utf8)
{
    std::size_t columns = 0;
    // Continuation bytes have the top bits 10 and are left out, which counts each character once,
    // at its lead byte.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}

std::string json_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            // The test uses the unsigned value: where char is signed, UTF-8 bytes from 0x80 up
            // would be negative and be taken for control characters.
            if (u < 0x20 || u == 0x7F)
                append_hex_escape(out, "\\u%04X", u);
            else
                out += c;
        }
    }
    return out;
}

std::string hex_bytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) append_hex_escape(out, "%02X", bytes[i]);
    return out;
}

namespace {

using NameDecoder = std::string (*)(const std::uint8_t* bytes, std::size_t count);

// Cuts the padding from the raw bytes before decoding, so the count is right whatever length the
// decoder's text has. A part of spaces alone gives an empty string.
std::string trimmed(const std::uint8_t* bytes, std::size_t count, NameDecoder decode)
{
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return decode(bytes, count);
}

std::string joined(const std::string& name, const std::string& ext) { return ext.empty() ? name : name + "." + ext; }

std::string joined_name(const NameKey& key, NameDecoder decode)
{
    return joined(trimmed(key.data(), DIR_NAME_BYTES, decode), trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, decode));
}

// Name bytes as name_text writes them, but a '.' as \x2E: typed as itself, a dot ends the name.
std::string dots_escaped(const std::uint8_t* bytes, std::size_t count)
{
    // The runs between dots go through name_text and each dot is written as its escape: A.B
    // becomes A\x2EB. start is the first byte not yet written.
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '.') continue;
        out += name_text(bytes + start, i - start);
        out += "\\x2E";
        start = i + 1;
    }
    return out + name_text(bytes + start, count - start);
}

}  // namespace

std::string name_part_text(const NameKey& key)
{
    // Only the first space is escaped; the others follow as spaces, so that the text still stands
    // for all the name bytes.
    if (std::all_of(key.begin(), key.begin() + DIR_NAME_BYTES, [](std::uint8_t b) { return b == ' '; }))
        return "\\x20" + std::string(DIR_NAME_BYTES - 1, ' ');
    return dots_escaped(key.data(), DIR_NAME_BYTES);
}

std::string display_name(const NameKey& key)
{
    // The spaces are cut after escaping here. A blank name therefore keeps its \x20, which ends in
    // a digit, and loses only the spaces behind it.
    std::string name = name_part_text(key);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return joined(name, trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, name_text));
}

// Nothing is escaped, so a blank name leaves nothing before the dot and a dot within the name
// looks like the separator.
std::string plain_display_name(const NameKey& key) { return joined_name(key, machine_text); }

std::string cluster_ranges(const std::vector<int>& clusters)
{
    std::string out;
    char buf[32];
    for (std::size_t i = 0; i < clusters.size();) {
        // j moves to the last number of the run that starts at i. For 2, 3, 4, 5, 7 it stops at
        // the 5, and the next round starts at the 7. The list is not sorted here: 5, 4 stays 5,4.
        std::size_t j = i;
        while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
        if (!out.empty()) out += ',';
        if (j > i)
            std::snprintf(buf, sizeof buf, "%d-%d", clusters[i], clusters[j]);
        else
            std::snprintf(buf, sizeof buf, "%d", clusters[i]);
        out += buf;
        i = j + 1;
    }
    return out;
}
