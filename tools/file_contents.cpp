#include "tools/file_contents.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "basic/text_file.h"
#include "common/n88_file.h"
#include "disk/d88_format.h"
#include "common/text/charset.h"
#include "common/text/utf8.h"
#include "disk/names.h"

namespace tools {

namespace {

constexpr std::uint32_t LAST_ADDRESS = 0xFFFF;

bool ends_with_either_case(std::string_view text, std::string_view lower_suffix)
{
    if (text.size() < lower_suffix.size()) return false;
    const std::string_view end = text.substr(text.size() - lower_suffix.size());
    return std::equal(end.begin(), end.end(), lower_suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::string_view base_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::span<const std::uint8_t> trimmed_contents(std::uint8_t attribute, std::span<const std::uint8_t> bytes)
{
    if ((attribute & (ATTR_TOKENISED | ATTR_MACHINE)) == 0) {
        const auto end = std::find(bytes.begin(), bytes.end(), END_MARK);
        return bytes.first(static_cast<std::size_t>(end - bytes.begin()));
    }
    if ((attribute & (ATTR_TOKENISED | ATTR_MACHINE | ATTR_ENCRYPTED)) == ATTR_TOKENISED) {
        if (const std::optional<std::size_t> size = tokenised_program_size(bytes)) return bytes.first(*size);
    }
    return bytes;
}

std::vector<std::uint8_t> machine_code_file(std::uint16_t load_address, std::span<const std::uint8_t> code)
{
    std::vector<std::uint8_t> file(MACHINE_HEADER_SIZE + code.size());
    write_le16(&file[MACHINE_START_AT], load_address);
    write_le16(&file[MACHINE_END_AT], static_cast<std::uint16_t>(load_address + code.size() - 1));
    std::copy(code.begin(), code.end(), file.begin() + MACHINE_HEADER_SIZE);
    return file;
}

std::optional<std::uint16_t> parse_address(const char* text)
{
    const std::string_view t = text;
    int base = 10;
    std::size_t digits = 0;
    if (t.size() > 2 && (t.compare(0, 2, "0x") == 0 || t.compare(0, 2, "0X") == 0 || t.compare(0, 2, "&H") == 0 ||
                         t.compare(0, 2, "&h") == 0)) {
        base = 16;
        digits = 2;
    }
    const std::string_view number = t.substr(digits);
    if (number.empty() || number.size() > 5) return std::nullopt;
    const bool valid = std::all_of(number.begin(), number.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
    if (!valid) return std::nullopt;
    const unsigned long value = std::strtoul(std::string(number).c_str(), nullptr, base);
    if (value > LAST_ADDRESS) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

FileKind default_kind(std::string_view host_path)
{
    return ends_with_either_case(host_path, ".txt") || ends_with_either_case(host_path, ".asc") ? FileKind::Text
                                                                                                : FileKind::Tokenised;
}

std::optional<NameKey> default_file_name(std::string_view host_path)
{
    std::string_view stem = base_name(host_path);
    // A leading dot starts a hidden file's name, not an extension.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    NameKey key;
    key.fill(' ');
    std::size_t used = 0;
    for (std::size_t at = 0; at < stem.size() && used < DIR_NAME_BYTES; ++used) {
        const auto c = static_cast<std::uint8_t>(stem[at]);
        if (c < 0x80) {
            // The byte itself, whatever it is: the name's check tells what the machine refuses.
            key[used] = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
            ++at;
            continue;
        }
        // Beyond ASCII only the half-width katakana have a byte.
        const std::optional<Utf8Decoded> kana = decode_utf8(stem, at);
        if (!kana || kana->c < KATAKANA_UNICODE_FIRST || kana->c > KATAKANA_UNICODE_LAST) return std::nullopt;
        key[used] = *machine_byte(kana->c);
        at += kana->size;
    }
    return key;
}

}  // namespace tools
