/*
 * Converts between the machine's one-byte characters and UTF-8 text, in both directions. Going
 * out, a table of 256 ready-made texts is built at compile time from one byte-to-Unicode mapping,
 * and append_text joins its entries. Coming back, text_to_bytes decodes one UTF-8 character at a
 * time, handles backslashes itself and searches the same constants for the byte. Since both
 * directions share these constants, a changed mapping stays reversible as long as no character
 * appears twice.
 */
#include "basic/charset.h"

#include <array>

namespace {

constexpr char32_t YEN_SIGN = 0x00A5;

// Half-width katakana: 0xA1-0xDF are U+FF61-U+FF9F in order.
constexpr std::uint8_t KATAKANA_FIRST = 0xA1;
constexpr std::uint8_t KATAKANA_LAST = 0xDF;
constexpr char32_t KATAKANA_UNICODE_FIRST = 0xFF61;

// The graphic characters 0x80-0x9F, in order.
constexpr std::uint8_t GRAPHICS_LOW_FIRST = 0x80;
constexpr std::array<char32_t, 32> GRAPHICS_LOW = {
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,  // ▁▂▃▄▅▆▇█
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589, 0x253C,  // ▏▎▍▌▋▊▉┼
    0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500, 0x2502, 0x2595,  // ┴┬┤├▔─│▕
    0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,  // ┌┐└┘╭╮╰╯
};
// The graphic characters 0xE0-0xF7, in order.
constexpr std::uint8_t GRAPHICS_HIGH_FIRST = 0xE0;
constexpr std::array<char32_t, 24> GRAPHICS_HIGH = {
    0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4,  // ═╞╪╡◢◣◥◤
    0x2660, 0x2665, 0x2666, 0x2663, 0x2022, 0xFFEE, 0x2571, 0x2572,  // ♠♥♦♣•￮╱╲
    0x2573, 0x5186, 0x5E74, 0x6708, 0x65E5, 0x6642, 0x5206, 0x79D2,  // ╳円年月日時分秒
};

// The Unicode character of a byte, 0 for one written \xNN.
constexpr char32_t unicode_of(std::uint8_t b)
{
    // The ranges tested here do not overlap. 0 can mark "no character" because byte 0x00 is itself
    // written as an escape.
    if (shows_as_itself(b)) return b;
    if (b == MACHINE_YEN) return YEN_SIGN;
    if (b >= GRAPHICS_LOW_FIRST && b < GRAPHICS_LOW_FIRST + GRAPHICS_LOW.size()) return GRAPHICS_LOW[b - GRAPHICS_LOW_FIRST];
    // Byte 0xB1 is 0x10 past the first, so it gives U+FF71.
    if (b >= KATAKANA_FIRST && b <= KATAKANA_LAST) return KATAKANA_UNICODE_FIRST + (b - KATAKANA_FIRST);
    if (b >= GRAPHICS_HIGH_FIRST && b < GRAPHICS_HIGH_FIRST + GRAPHICS_HIGH.size()) return GRAPHICS_HIGH[b - GRAPHICS_HIGH_FIRST];
    if (b == MACHINE_BACKSLASH) return U'\\';
    return 0;
}

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

constexpr CharText make_char_text(std::uint8_t b)
{
    CharText t;
    const char32_t c = unicode_of(b);
    if (c == 0) {
        t.bytes = {'\\', 'x', HEX_DIGITS[b >> 4], HEX_DIGITS[b & 0xF]};
        t.size = 4;
    } else if (c < 0x80) {
        t.bytes[0] = static_cast<char>(c);
        t.size = 1;
    } else if (c < 0x800) {
        // The shift binds tighter than the or. The yen sign U+00A5 becomes C2 A5.
        t.bytes[0] = static_cast<char>(0xC0 | c >> 6);
        t.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        t.size = 2;
    } else {
        // Three bytes reach U+FFFF, enough for every entry in the tables above. U+FF71 becomes EF
        // BD B1.
        t.bytes[0] = static_cast<char>(0xE0 | c >> 12);
        t.bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        t.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        t.size = 3;
    }
    return t;
}

constexpr std::array<CharText, 256> make_char_texts()
{
    std::array<CharText, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = make_char_text(static_cast<std::uint8_t>(b));
    return table;
}

// The value of a hex digit in either case, or -1. The parameter is unsigned, so callers holding a
// char convert it through unsigned char first.
constexpr int hex_value(std::uint32_t c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The byte of a character the machine can show, -1 for none. The backslash and the escape are
// the caller's.
int byte_of(char32_t c)
{
    if (c == 0x09) return 0x09;
    if (c == YEN_SIGN) return MACHINE_YEN;
    // A backslash would pass this test and come out as 0x5C, the yen sign's byte, so the caller
    // has to deal with it beforehand.
    if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
    if (c >= KATAKANA_UNICODE_FIRST && c <= KATAKANA_UNICODE_FIRST + (KATAKANA_LAST - KATAKANA_FIRST))
        return static_cast<int>(KATAKANA_FIRST + (c - KATAKANA_UNICODE_FIRST));
    for (std::size_t i = 0; i < GRAPHICS_LOW.size(); ++i)
        if (GRAPHICS_LOW[i] == c) return static_cast<int>(GRAPHICS_LOW_FIRST + i);
    for (std::size_t i = 0; i < GRAPHICS_HIGH.size(); ++i)
        if (GRAPHICS_HIGH[i] == c) return static_cast<int>(GRAPHICS_HIGH_FIRST + i);
    return -1;
}

// One UTF-8 character at text[at], strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF. Sets size to its byte count; returns false for bytes that are not UTF-8.
bool decode_utf8(std::string_view text, std::size_t at, char32_t& c, std::size_t& size)
{
    // The caller must ensure that at lies inside text, since the lead byte is read without a
    // check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        size = 1;
        return true;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        c = lead & 0x1F;
        size = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        c = lead & 0x0F;
        size = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        c = lead & 0x07;
        size = 4;
        min = 0x10000;
    } else {
        return false;
    }
    // Tested before any continuation byte is read, so a character cut off by the end of the text
    // fails here.
    if (text.size() - at < size) return false;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(i) & 0x3F);
    }
    // min catches the longer overlong forms: E0 80 80 decodes to 0, below 0x800.
    return c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

// Constant initialisation makes the table usable even from other files' static initialisers.
constinit const std::array<CharText, 256> CHAR_TEXTS = make_char_texts();

bool starts_escape_text(std::span<const std::uint8_t> next)
{
    return next.size() >= 3 && next[0] == 'x' && hex_value(next[1]) >= 0 && hex_value(next[2]) >= 0;
}

void append_text(std::span<const std::uint8_t> bytes, std::string& out)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The bytes FC 78 34 31 become \xFCx41. A bare backslash would give \x41, which reads back
        // as the single byte 0x41. For the last byte the subspan is empty and the plain backslash
        // is used.
        if (bytes[i] == MACHINE_BACKSLASH && starts_escape_text(bytes.subspan(i + 1)))
            out += "\\xFC";
        else
            out += char_text(bytes[i]);
    }
}

TextResult text_to_bytes(std::string_view line, std::vector<std::uint8_t>& out)
{
    const std::size_t kept = out.size();
    const auto fail = [&](TextStatus status, std::size_t column) {
        // Drops what this call appended and keeps what the caller already had in out.
        out.resize(kept);
        return TextResult{status, column};
    };
    std::size_t column = 1;
    for (std::size_t at = 0; at < line.size(); ++column) {
        char32_t c = 0;
        std::size_t size = 0;
        if (!decode_utf8(line, at, c, size)) return fail(TextStatus::InvalidUtf8, column);
        if (c == U'\\') {
            // The length test covers both digits, and low is looked at only when high is valid, so
            // neither read passes the end of the line.
            const int high = at + 3 < line.size() && line[at + 1] == 'x' ? hex_value(static_cast<unsigned char>(line[at + 2])) : -1;
            const int low = high >= 0 ? hex_value(static_cast<unsigned char>(line[at + 3])) : -1;
            if (low >= 0) {
                out.push_back(static_cast<std::uint8_t>(high << 4 | low));
                at += 4;
                // The loop header adds the fourth column.
                column += 3;
                continue;
            }
            // Only the backslash is consumed; in \xZ1 the x, Z and 1 are then read as ordinary
            // characters.
            out.push_back(MACHINE_BACKSLASH);
            at += 1;
            continue;
        }
        const int b = byte_of(c);
        if (b < 0) return fail(TextStatus::NotInCharacterSet, column);
        out.push_back(static_cast<std::uint8_t>(b));
        at += size;
    }
    return {};
}
