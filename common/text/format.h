// Small text forms every front end shares: printf into a string, hexadecimal both ways, the
// inside of a JSON string, runs of numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// printf into a string, however long the result.
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* form, ...);

// The value of a hex digit of either case, -1 for any other character.
constexpr int hex_value(char32_t c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The bytes as upper-case hexadecimal, two digits each, nothing between.
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count);

// s as the inside of a JSON string: quotes, backslashes and control characters escaped. s is
// UTF-8 and passes through otherwise.
std::string json_escape(std::string_view s);

// Numbers as ranges of consecutive ones: 2-5,7.
std::string cluster_ranges(const std::vector<int>& clusters);
