#include "disk/listing_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The PC-8801 character set places the half-width katakana at 0xA1-0xDF, in the same order as
// Unicode's halfwidth forms from U+FF61.
constexpr std::uint8_t KANA_FIRST = 0xA1;
constexpr std::uint8_t KANA_LAST = 0xDF;
constexpr char32_t KANA_UNICODE_FIRST = 0xFF61;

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

std::size_t text_columns(const std::string& utf8)
{
    std::size_t columns = 0;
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

std::string trimmed(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return name_text(bytes, count);
}

}  // namespace

std::string display_name(const NameKey& key)
{
    const std::string name = trimmed(key.data(), DIR_NAME_BYTES);
    const std::string ext = trimmed(key.data() + DIR_NAME_BYTES, DIR_EXTENSION_BYTES);
    return ext.empty() ? name : name + "." + ext;
}

std::string cluster_ranges(const std::vector<int>& clusters)
{
    std::string out;
    char buf[32];
    for (std::size_t i = 0; i < clusters.size();) {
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
