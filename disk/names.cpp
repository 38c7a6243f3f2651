#include "disk/names.h"

#include <cstdint>
#include <vector>

namespace {

// The half-width katakana of the machine's character set, 0xA1-0xDF, as U+FF61-U+FF9F; in UTF-8
// the three bytes EF BD A1 .. EF BD BF, then EF BE 80 .. EF BE 9F.
constexpr std::uint8_t KANA_FIRST = 0xA1;
constexpr char32_t KANA_UNICODE_FIRST = 0xFF61;
constexpr char32_t KANA_UNICODE_LAST = 0xFF9F;

constexpr std::uint8_t NAME_SEPARATOR = ':';
constexpr std::uint8_t DELETE_BYTE = 0x7F;

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of a three-byte UTF-8 sequence at text[i], or nothing.
std::optional<char32_t> three_byte_utf8(std::string_view text, std::size_t i)
{
    if (i + 3 > text.size()) return std::nullopt;
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    const auto b1 = static_cast<std::uint8_t>(text[i + 1]);
    const auto b2 = static_cast<std::uint8_t>(text[i + 2]);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return std::nullopt;
    return static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
}

}  // namespace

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
            } else if (i + 3 < text.size() && text[i + 1] == 'x' && hex_value(text[i + 2]) >= 0 &&
                       hex_value(text[i + 3]) >= 0) {
                part.push_back(static_cast<std::uint8_t>(hex_value(text[i + 2]) << 4 | hex_value(text[i + 3])));
                i += 4;
            } else {
                return std::nullopt;
            }
        } else if (c >= 0x20 && c < DELETE_BYTE) {
            part.push_back(c);
            ++i;
        } else {
            const std::optional<char32_t> code = three_byte_utf8(text, i);
            if (!code || *code < KANA_UNICODE_FIRST || *code > KANA_UNICODE_LAST) return std::nullopt;
            part.push_back(static_cast<std::uint8_t>(KANA_FIRST + (*code - KANA_UNICODE_FIRST)));
            i += 3;
        }
        if (name.size() > DIR_NAME_BYTES || extension.size() > DIR_EXTENSION_BYTES) return std::nullopt;
    }
    NameKey key;
    key.fill(' ');
    std::copy(name.begin(), name.end(), key.begin());
    std::copy(extension.begin(), extension.end(), key.begin() + DIR_NAME_BYTES);
    return key;
}

namespace {

std::uint8_t ascii_upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b; }

bool same_but_case(const NameKey& a, const std::uint8_t* b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace

NameMatch match_name(BasicDisk& disk, const NameKey& typed)
{
    NameMatch match;
    bool unreadable = false;
    disk.for_each_slot([&](const DirectorySlot& slot) {
        if (!slot.bytes) {
            unreadable = true;
            return false;
        }
        if (slot.bytes[0] == DIR_END || slot.bytes[0] == DIR_DELETED) return false;
        const DirectoryEntry entry = decode_directory_entry(slot.bytes);
        if (entry.name == typed) {
            match.kind = NameMatchKind::Exact;
            match.key = entry.name;
            return true;
        }
        if (same_but_case(typed, slot.bytes + DIR_NAME_AT)) match.names.push_back(entry.name);
        return false;
    });
    if (match.kind == NameMatchKind::Exact) {
        match.names.clear();
        return match;
    }
    // A sector that cannot be read may hold the exact name, or a second one that matches but for case.
    if (unreadable) match.kind = NameMatchKind::Unreadable;
    else if (match.names.size() == 1) {
        match.kind = NameMatchKind::IgnoringCase;
        match.key = match.names.front();
    } else if (match.names.size() > 1)
        match.kind = NameMatchKind::Ambiguous;
    if (match.kind != NameMatchKind::Ambiguous) match.names.clear();
    return match;
}

NameCheck check_new_name(const NameKey& key)
{
    if (key[0] == ' ') return NameCheck::Empty;
    if (key[0] == DIR_END) return NameCheck::BadByte;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t b = key[i];
        if (b < 0x20 || b == DELETE_BYTE || b == NAME_SEPARATOR) return NameCheck::BadByte;
        if (b == '.' && i < DIR_NAME_BYTES) return NameCheck::DotInName;
    }
    return NameCheck::Ok;
}
