/*
 * Turns the space-padded bytes of a directory name into text and back. Three forms are written: an
 * escaped one that parse_display_name reads back, a plain one through machine_text, and one fit
 * for host file systems. The writers choose byte by byte between the character itself, a katakana
 * character and an escape; the reader walks UTF-8 text and fills a padded key. display_name_fault
 * repeats the reader's rules to put a refusal into words, so the two must change together. Nothing
 * here keeps state between calls.
 */
#include "common/text/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/utf8.h"

namespace {

// Serves as the exclusive upper bound of printable ASCII: 0x7E stands for itself, while 0x7F is
// escaped when written and refused when typed.
constexpr std::uint8_t DELETE_BYTE = 0x7F;
constexpr char SAFE_PUNCTUATION[] = "-_+=@#!$&(),;~^[]{}'";

using NameDecoder = std::string (*)(const std::uint8_t* bytes, std::size_t count);

// The padding is cut from the bytes before decoding, so decode sees only what is left, possibly
// zero bytes. Spaces inside the field stay.
std::string trimmed(const std::uint8_t* bytes, std::size_t count, NameDecoder decode)
{
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return decode(bytes, count);
}

std::string joined(const std::string& name, const std::string& ext) { return ext.empty() ? name : name + "." + ext; }

// Name bytes as name_text writes them, but a '.' as \x2E: typed as itself, a dot ends the name.
std::string dots_escaped(const std::uint8_t* bytes, std::size_t count)
{
    // name_text leaves a dot as it is, so the bytes are split at the dots and only the runs
    // between them go through it. `start` is the first byte not yet written.
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '.') continue;
        out += name_text(bytes + start, i - start);
        out += "\\x2E";
        start = i + 1;
    }
    // The run after the last dot: the whole input when there was none, and empty when the input
    // ends in a dot.
    return out + name_text(bytes + start, count - start);
}

// The full-width katakana and the marks beside them, with the half-width form the machine has:
// one byte, or a letter and its voiced or semi-voiced mark (a second byte of 0 for none).
struct HalfWidthForm {
    char32_t full;
    std::array<std::uint8_t, 2> bytes;
};
// The mapping cannot be inverted: U+3099 and U+309B both give 0xDE. A voiced letter takes two name
// bytes, as U+30AC gives 0xB6 0xDE, so a name can outgrow its field when converted.
constexpr HalfWidthForm HALF_WIDTH_FORMS[] = {
    {0x3001, {0xA4, 0x00}},
    {0x3002, {0xA1, 0x00}},
    {0x300C, {0xA2, 0x00}},
    {0x300D, {0xA3, 0x00}},
    {0x3099, {0xDE, 0x00}},
    {0x309A, {0xDF, 0x00}},
    {0x309B, {0xDE, 0x00}},
    {0x309C, {0xDF, 0x00}},
    {0x30A1, {0xA7, 0x00}},
    {0x30A2, {0xB1, 0x00}},
    {0x30A3, {0xA8, 0x00}},
    {0x30A4, {0xB2, 0x00}},
    {0x30A5, {0xA9, 0x00}},
    {0x30A6, {0xB3, 0x00}},
    {0x30A7, {0xAA, 0x00}},
    {0x30A8, {0xB4, 0x00}},
    {0x30A9, {0xAB, 0x00}},
    {0x30AA, {0xB5, 0x00}},
    {0x30AB, {0xB6, 0x00}},
    {0x30AC, {0xB6, 0xDE}},
    {0x30AD, {0xB7, 0x00}},
    {0x30AE, {0xB7, 0xDE}},
    {0x30AF, {0xB8, 0x00}},
    {0x30B0, {0xB8, 0xDE}},
    {0x30B1, {0xB9, 0x00}},
    {0x30B2, {0xB9, 0xDE}},
    {0x30B3, {0xBA, 0x00}},
    {0x30B4, {0xBA, 0xDE}},
    {0x30B5, {0xBB, 0x00}},
    {0x30B6, {0xBB, 0xDE}},
    {0x30B7, {0xBC, 0x00}},
    {0x30B8, {0xBC, 0xDE}},
    {0x30B9, {0xBD, 0x00}},
    {0x30BA, {0xBD, 0xDE}},
    {0x30BB, {0xBE, 0x00}},
    {0x30BC, {0xBE, 0xDE}},
    {0x30BD, {0xBF, 0x00}},
    {0x30BE, {0xBF, 0xDE}},
    {0x30BF, {0xC0, 0x00}},
    {0x30C0, {0xC0, 0xDE}},
    {0x30C1, {0xC1, 0x00}},
    {0x30C2, {0xC1, 0xDE}},
    {0x30C3, {0xAF, 0x00}},
    {0x30C4, {0xC2, 0x00}},
    {0x30C5, {0xC2, 0xDE}},
    {0x30C6, {0xC3, 0x00}},
    {0x30C7, {0xC3, 0xDE}},
    {0x30C8, {0xC4, 0x00}},
    {0x30C9, {0xC4, 0xDE}},
    {0x30CA, {0xC5, 0x00}},
    {0x30CB, {0xC6, 0x00}},
    {0x30CC, {0xC7, 0x00}},
    {0x30CD, {0xC8, 0x00}},
    {0x30CE, {0xC9, 0x00}},
    {0x30CF, {0xCA, 0x00}},
    {0x30D0, {0xCA, 0xDE}},
    {0x30D1, {0xCA, 0xDF}},
    {0x30D2, {0xCB, 0x00}},
    {0x30D3, {0xCB, 0xDE}},
    {0x30D4, {0xCB, 0xDF}},
    {0x30D5, {0xCC, 0x00}},
    {0x30D6, {0xCC, 0xDE}},
    {0x30D7, {0xCC, 0xDF}},
    {0x30D8, {0xCD, 0x00}},
    {0x30D9, {0xCD, 0xDE}},
    {0x30DA, {0xCD, 0xDF}},
    {0x30DB, {0xCE, 0x00}},
    {0x30DC, {0xCE, 0xDE}},
    {0x30DD, {0xCE, 0xDF}},
    {0x30DE, {0xCF, 0x00}},
    {0x30DF, {0xD0, 0x00}},
    {0x30E0, {0xD1, 0x00}},
    {0x30E1, {0xD2, 0x00}},
    {0x30E2, {0xD3, 0x00}},
    {0x30E3, {0xAC, 0x00}},
    {0x30E4, {0xD4, 0x00}},
    {0x30E5, {0xAD, 0x00}},
    {0x30E6, {0xD5, 0x00}},
    {0x30E7, {0xAE, 0x00}},
    {0x30E8, {0xD6, 0x00}},
    {0x30E9, {0xD7, 0x00}},
    {0x30EA, {0xD8, 0x00}},
    {0x30EB, {0xD9, 0x00}},
    {0x30EC, {0xDA, 0x00}},
    {0x30ED, {0xDB, 0x00}},
    {0x30EF, {0xDC, 0x00}},
    {0x30F2, {0xA6, 0x00}},
    {0x30F3, {0xDD, 0x00}},
    {0x30F4, {0xB3, 0xDE}},
    {0x30F7, {0xDC, 0xDE}},
    {0x30FA, {0xA6, 0xDE}},
    {0x30FB, {0xA5, 0x00}},
    {0x30FC, {0xB0, 0x00}}
};

std::optional<std::string> half_width_form(char32_t c)
{
    for (const HalfWidthForm& f : HALF_WIDTH_FORMS) {
        if (f.full != c) continue;
        std::string out;
        for (std::uint8_t b : f.bytes)
            if (b != 0) append_utf8(out, machine_character(b));
        return out;
    }
    return std::nullopt;
}

// The text with each full-width character that has a half-width form in that form.
std::string half_width_text(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<Utf8Decoded> d = decode_utf8(text, i);
        // A byte that does not decode counts as one byte and is copied unchanged, which keeps the
        // loop moving forward.
        const std::size_t size = d ? d->size : 1;
        const std::optional<std::string> half = d ? half_width_form(d->c) : std::nullopt;
        out += half ? *half : std::string(text.substr(i, size));
        i += size;
    }
    return out;
}

}  // namespace

std::string name_text(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Must be tested before the printable range, which contains the backslash and would let it
        // through single.
        if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < DELETE_BYTE) {
            out += static_cast<char>(b);
        } else if (is_katakana(b)) {
            append_utf8(out, machine_character(b));
        } else {
            // The escape has exactly two digits, so a hex digit that follows stays separate: byte
            // 0x01 and then 'A' give \x01A, which reads back as those two bytes.
            out += "\\x";
            out += hex_bytes(&b, 1);
        }
    }
    return out;
}

std::string name_part_text(const NameKey& key)
{
    // Only the first space is escaped. display_name strips the literal ones behind it and keeps
    // \x20, which parses to one space and is padded back to the full field.
    if (std::all_of(key.begin(), key.begin() + DIR_NAME_BYTES, [](std::uint8_t b) { return b == ' '; }))
        return "\\x20" + std::string(DIR_NAME_BYTES - 1, ' ');
    return dots_escaped(key.data(), DIR_NAME_BYTES);
}

std::string display_name(const NameKey& key)
{
    // Trimming comes after escaping here, unlike in trimmed. Cutting the raw bytes first would
    // reduce a name of spaces to nothing and lose its \x20.
    std::string name = name_part_text(key);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return joined(name, trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, name_text));
}

std::string plain_display_name(const NameKey& key)
{
    // Neither part goes through name_part_text, so dots and all-space names get no special form,
    // and the result need not parse back to the same key.
    return joined(trimmed(key.data(), DIR_NAME_BYTES, machine_text),
                  trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, machine_text));
}

std::optional<NameKey> parse_display_name(std::string_view text)
{
    // Stops only a text without characters. A lone '.' passes: both parts stay empty and the key
    // is all spaces.
    if (text.empty()) return std::nullopt;
    std::vector<std::uint8_t> name;
    std::vector<std::uint8_t> extension;
    bool in_extension = false;
    for (std::size_t i = 0; i < text.size();) {
        std::vector<std::uint8_t>& part = in_extension ? extension : name;
        const auto c = static_cast<std::uint8_t>(text[i]);
        // Only the first dot separates. A later one falls through to the printable branch and
        // takes a byte of the extension, so A.B.C has the extension B.C.
        if (c == '.' && !in_extension) {
            in_extension = true;
            ++i;
        } else if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                part.push_back('\\');
                i += 2;
            } else if (i + 3 < text.size() && text[i + 1] == 'x' && hex_value(static_cast<unsigned char>(text[i + 2])) >= 0 &&
                       hex_value(static_cast<unsigned char>(text[i + 3])) >= 0) {
                // For \x2E this is 2 << 4 | 14 = 0x2E. The byte goes straight into the part
                // without the separator test above, which is how a name can contain a dot.
                part.push_back(static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(text[i + 2])) << 4 |
                                                         hex_value(static_cast<unsigned char>(text[i + 3]))));
                i += 4;
            } else {
                return std::nullopt;
            }
        } else if (c >= 0x20 && c < DELETE_BYTE) {
            part.push_back(c);
            ++i;
        } else {
            // Beyond ASCII only the half-width katakana have a byte.
            const std::optional<Utf8Decoded> d = decode_utf8(text, i);
            // Control characters and 0x7F also arrive here, decode as themselves and fail the
            // range. The range test must precede the dereference below, which relies on
            // machine_byte having a byte for what passes.
            if (!d || d->c < KATAKANA_UNICODE_FIRST || d->c > KATAKANA_UNICODE_LAST) return std::nullopt;
            part.push_back(*machine_byte(d->c));
            i += d->size;
        }
        // Checked after every step, so both copies below are certain to fit in the key.
        if (name.size() > DIR_NAME_BYTES || extension.size() > DIR_EXTENSION_BYTES) return std::nullopt;
    }
    NameKey key;
    key.fill(' ');
    std::copy(name.begin(), name.end(), key.begin());
    std::copy(extension.begin(), extension.end(), key.begin() + DIR_NAME_BYTES);
    return key;
}

std::string safe_file_name(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // strchr also matches the terminating zero of the list, so a zero byte must be excluded
        // first. '%' is not in the list and becomes %25, which leaves a '%' in the result to mean
        // an escape and nothing else.
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b != 0 && std::strchr(SAFE_PUNCTUATION, b) != nullptr);
        if (plain)
            out += static_cast<char>(b);
        else if (is_katakana(b))
            append_utf8(out, machine_character(b));
        else
            out += format_text("%%%02X", b);
    }
    return out;
}

std::string host_file_name(const NameKey& key)
{
    std::size_t name = DIR_NAME_BYTES;
    while (name > 1 && key[name - 1] == ' ') --name;
    std::size_t extension = DIR_EXTENSION_BYTES;
    while (extension > 0 && key[DIR_NAME_BYTES + extension - 1] == ' ') --extension;
    // A dot within either part comes out as %2E, so the only literal dot is the separator added
    // below: name A.B with extension C gives A%2EB.C.
    std::string out = safe_file_name(key.data(), name);
    if (extension > 0) {
        out += '.';
        out += safe_file_name(key.data() + DIR_NAME_BYTES, extension);
    }
    return out;
}

std::string display_name_fault(std::string_view text)
{
    if (text.empty()) return "it is empty";
    std::size_t name = 0;
    std::size_t extension = 0;
    bool in_extension = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c == '.' && !in_extension) {
            in_extension = true;
            ++i;
            continue;
        }
        if (c == '\\') {
            const bool pair = i + 1 < text.size() && text[i + 1] == '\\';
            const bool hex = i + 3 < text.size() && text[i + 1] == 'x' && hex_value(static_cast<unsigned char>(text[i + 2])) >= 0 &&
                             hex_value(static_cast<unsigned char>(text[i + 3])) >= 0;
            if (!pair && !hex) return "a backslash begins neither \\\\ nor \\xNN";
            // Either form advances by its own length but counts as one byte of the part below.
            i += pair ? 2 : 4;
        } else if (c >= 0x20 && c < DELETE_BYTE) {
            ++i;
        } else {
            const std::optional<Utf8Decoded> d = decode_utf8(text, i);
            // The byte shown is the one where decoding began, which may be a proper lead byte
            // whose sequence is cut short or broken.
            if (!d) return format_text("byte 0x%02X is not UTF-8", c);
            if (d->c < KATAKANA_UNICODE_FIRST || d->c > KATAKANA_UNICODE_LAST) {
                const std::string shown(text.substr(i, d->size));
                const std::optional<std::string> half = half_width_form(d->c);
                if (half) {
                    std::string out = format_text("'%s' (U+%04X) is full-width: the machine has the half-width form, '%s'",
                                                  shown.c_str(), static_cast<unsigned>(d->c), half->c_str());
                    const std::string whole = half_width_text(text);
                    // The suggestion is offered only if the converted text would itself be
                    // accepted: four U+30AC become eight bytes, too long for a name, and are not
                    // suggested. The recursion ends there, since the converted text holds no
                    // character from the table.
                    if (display_name_fault(whole).empty()) out += "; the name is typed '" + whole + "'";
                    return out;
                }
                return format_text("'%s' (U+%04X) is not a character the machine has (its names take ASCII and the "
                                   "half-width katakana, or \\xNN for any byte)",
                                   shown.c_str(), static_cast<unsigned>(d->c));
            }
            i += d->size;
        }
        std::size_t& part = in_extension ? extension : name;
        ++part;
        // Returns at the first byte too many, before the full length is known, so the message
        // gives the limit and not the length.
        if (name > DIR_NAME_BYTES)
            return format_text("its name part is longer than %zu bytes (a '.' starts the extension)", DIR_NAME_BYTES);
        if (extension > DIR_EXTENSION_BYTES) return format_text("its extension is longer than %zu bytes", DIR_EXTENSION_BYTES);
    }
    return "";
}
