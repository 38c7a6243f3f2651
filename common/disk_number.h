// The number of a disk in a D88 file that holds several, as every command takes it after --disk:
// decimal, 1 or more, without a sign or leading zeros.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <optional>

inline std::optional<int> parse_disk_number(const char* text)
{
    if (!text || *text < '1' || *text > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > 1000000) return std::nullopt;
    return static_cast<int>(n);
}
