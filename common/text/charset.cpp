/*
 * Turns machine bytes into UTF-8 text and back. A table built at compile time gives append_text
 * the text of each byte, while text_to_bytes decodes a line and finds each character's byte
 * through machine_byte. Those two share the \xNN escape form, so a change to one must be matched
 * in the other.
 */
#include "common/text/charset.h"

#include "common/text/format.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

constexpr CharText make_char_text(std::uint8_t b)
{
    // Tested first, because machine_character gives 0 for the tab and it would come out as \x09.
    if (b == MACHINE_TAB) return utf8_of(U'\t');
    if (const char32_t c = machine_character(b); c != 0) return utf8_of(c);
    CharText t;
    t.bytes = {'\\', 'x', HEX_DIGITS[b >> 4], HEX_DIGITS[b & 0xF]};
    t.size = 4;
    return t;
}

constexpr std::array<CharText, 256> make_char_texts()
{
    std::array<CharText, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = make_char_text(static_cast<std::uint8_t>(b));
    return table;
}

}  // namespace

constinit const std::array<CharText, 256> CHAR_TEXTS = make_char_texts();

std::optional<std::uint8_t> machine_byte(char32_t c)
{
    // Both go before the ASCII range, which holds U+005C and would give a backslash the yen sign's
    // byte.
    if (c == YEN_SIGN) return MACHINE_YEN;
    if (c == U'\\') return MACHINE_BACKSLASH;
    if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint8_t>(c);
    // U+FF71 lies 0x10 past the first katakana, so it gives 0xA1 + 0x10 = 0xB1.
    if (c >= KATAKANA_UNICODE_FIRST && c <= KATAKANA_UNICODE_LAST)
        return static_cast<std::uint8_t>(KATAKANA_FIRST + (c - KATAKANA_UNICODE_FIRST));
    for (std::size_t i = 0; i < GRAPHICS_LOW.size(); ++i)
        if (GRAPHICS_LOW[i] == c) return static_cast<std::uint8_t>(GRAPHICS_LOW_FIRST + i);
    for (std::size_t i = 0; i < GRAPHICS_HIGH.size(); ++i)
        if (GRAPHICS_HIGH[i] == c) return static_cast<std::uint8_t>(GRAPHICS_HIGH_FIRST + i);
    return std::nullopt;
}

std::string machine_text(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = machine_character(bytes[i]);
        append_utf8(out, c != 0 ? c : REPLACEMENT_CHARACTER);
    }
    return out;
}

bool starts_escape_text(std::span<const std::uint8_t> next)
{
    return next.size() >= 3 && next[0] == 'x' && hex_value(next[1]) >= 0 && hex_value(next[2]) >= 0;
}

void append_text(std::span<const std::uint8_t> bytes, std::string& out)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The bytes FC 78 34 31 would otherwise print as \x41 and read back as the single byte
        // 0x41; they are written \xFCx41.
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
        out.resize(kept);
        return TextResult{status, column};
    };
    std::size_t column = 1;
    for (std::size_t at = 0; at < line.size(); ++column) {
        const std::optional<Utf8Decoded> d = decode_utf8(line, at);
        if (!d) return fail(TextStatus::InvalidUtf8, column);
        if (d->c == U'\\') {
            // Four characters must remain for an escape; a line ending in \x4 falls through, and
            // its backslash becomes 0xFC.
            const int high = at + 3 < line.size() && line[at + 1] == 'x' ? hex_value(static_cast<unsigned char>(line[at + 2])) : -1;
            const int low = high >= 0 ? hex_value(static_cast<unsigned char>(line[at + 3])) : -1;
            if (low >= 0) {
                out.push_back(static_cast<std::uint8_t>(high << 4 | low));
                at += 4;
                // An escape is four characters wide: three are added here, the fourth by the loop
                // header.
                column += 3;
                continue;
            }
            out.push_back(MACHINE_BACKSLASH);
            at += 1;
            continue;
        }
        // machine_byte has no answer for the tab, so it is mapped here.
        const std::optional<std::uint8_t> b = d->c == U'\t' ? std::optional<std::uint8_t>(MACHINE_TAB) : machine_byte(d->c);
        if (!b) return fail(TextStatus::NotInCharacterSet, column);
        out.push_back(*b);
        at += d->size;
    }
    return {};
}
