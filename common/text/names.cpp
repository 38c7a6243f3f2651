#include "common/text/names.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/utf8.h"

namespace {

constexpr std::uint8_t DELETE_BYTE = 0x7F;
constexpr char SAFE_PUNCTUATION[] = "-_+=@#!$&(),;~^[]{}'";

using NameDecoder = std::string (*)(const std::uint8_t* bytes, std::size_t count);

std::string trimmed(const std::uint8_t* bytes, std::size_t count, NameDecoder decode)
{
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return decode(bytes, count);
}

std::string joined(const std::string& name, const std::string& ext) { return ext.empty() ? name : name + "." + ext; }

// Name bytes as name_text writes them, but a '.' as \x2E: typed as itself, a dot ends the name.
std::string dots_escaped(const std::uint8_t* bytes, std::size_t count)
{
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

std::string name_text(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < DELETE_BYTE) {
            out += static_cast<char>(b);
        } else if (is_katakana(b)) {
            append_utf8(out, machine_character(b));
        } else {
            out += "\\x";
            out += hex_bytes(&b, 1);
        }
    }
    return out;
}

std::string name_part_text(const NameKey& key)
{
    if (std::all_of(key.begin(), key.begin() + DIR_NAME_BYTES, [](std::uint8_t b) { return b == ' '; }))
        return "\\x20" + std::string(DIR_NAME_BYTES - 1, ' ');
    return dots_escaped(key.data(), DIR_NAME_BYTES);
}

std::string display_name(const NameKey& key)
{
    std::string name = name_part_text(key);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return joined(name, trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, name_text));
}

std::string plain_display_name(const NameKey& key)
{
    return joined(trimmed(key.data(), DIR_NAME_BYTES, machine_text),
                  trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES, machine_text));
}

std::optional<NameKey> parse_display_name(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::vector<std::uint8_t> name;
    std::vector<std::uint8_t> extension;
    bool in_extension = false;
    for (std::size_t i = 0; i < text.size();) {
        std::vector<std::uint8_t>& part = in_extension ? extension : name;
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c == '.' && !in_extension) {
            in_extension = true;
            ++i;
        } else if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                part.push_back('\\');
                i += 2;
            } else if (i + 3 < text.size() && text[i + 1] == 'x' && hex_value(static_cast<unsigned char>(text[i + 2])) >= 0 &&
                       hex_value(static_cast<unsigned char>(text[i + 3])) >= 0) {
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
            if (!d || d->c < KATAKANA_UNICODE_FIRST || d->c > KATAKANA_UNICODE_LAST) return std::nullopt;
            part.push_back(*machine_byte(d->c));
            i += d->size;
        }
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
    std::string out = safe_file_name(key.data(), name);
    if (extension > 0) {
        out += '.';
        out += safe_file_name(key.data() + DIR_NAME_BYTES, extension);
    }
    return out;
}
