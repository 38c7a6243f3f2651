/*
 * Builds the strings used for output: printf-style text, hex digits, JSON escapes and lists of
 * numbers. Each function returns a new string and keeps no state between calls.
 */
#include "common/text/format.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

}  // namespace

std::string format_text(const char* form, ...)
{
    va_list args;
    va_start(args, form);
    // Measuring the text uses up args, so the second vsnprintf needs a copy taken beforehand.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, form, args);
    va_end(args);
    std::string out;
    // A negative size is a formatting error; it gives an empty string, as empty text does.
    if (size > 0) {
        // vsnprintf writes the terminator too: room for it, then the string's own size back.
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), form, again);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return out;
}

std::string hex_bytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += HEX_DIGITS[bytes[i] >> 4];
        out += HEX_DIGITS[bytes[i] & 0xF];
    }
    return out;
}

std::string json_escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\u00";
                out += HEX_DIGITS[u >> 4];
                out += HEX_DIGITS[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Joins only neighbours that rise by one and keeps the given order: {3, 4, 5, 9, 8} gives
// "3-5,9,8". A repeated number starts a new entry, and an empty list gives an empty string.
std::string cluster_ranges(const std::vector<int>& clusters)
{
    std::string out;
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i;
        while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(clusters[i]);
        if (j > i) out += '-' + std::to_string(clusters[j]);
        i = j + 1;
    }
    return out;
}
