// Constants of a tokenised program as LIST prints them: integers, octal and hexadecimal, and the
// single and double precision numbers in Microsoft binary format, their digits made by the
// machine's own binary arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/n88_program.h"

// Microsoft binary format, little-endian: the mantissa bytes (the top bit of the last one is the
// sign, standing in for the mantissa's implied leading 1), then the exponent byte (0: the value
// is 0; otherwise value = 0.1mmm... (binary) x 2^(exponent - 0x80)). The sizes are the
// program's (MBF_SINGLE_SIZE, MBF_DOUBLE_SIZE).
constexpr std::uint8_t MBF_EXPONENT_BIAS = 0x80;
constexpr std::uint8_t MBF_SIGN_BIT = 0x80;

// The text of one constant; it never holds more than 24 characters.
struct NumberText {
    std::array<char, 32> chars{};
    std::size_t size = 0;
    std::string_view view() const { return {chars.data(), size}; }
};

// Writes a decimal integer, with a '-' when negative, at out (room for 11 characters); returns
// how many it wrote. Inline: a listing writes one for every line.
inline std::size_t put_integer(std::int32_t value, char* out)
{
    std::uint32_t v = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    std::size_t size = 0;
    if (value < 0) out[size++] = '-';
    while (n > 0) out[size++] = digits[--n];
    return size;
}

// A decimal integer, with a '-' when negative.
inline NumberText integer_text(std::int32_t value)
{
    NumberText text;
    text.size = put_integer(value, text.chars.data());
    return text;
}

// "&O" and the octal digits; "&H" and the upper-case hex digits; no leading zeros.
NumberText octal_text(std::uint16_t value);
NumberText hex_text(std::uint16_t value);
// Six significant digits, trailing zeros dropped; fixed notation from .01 to below 1E6 (and
// below .01 while the digits and the zeros after the point stay short), otherwise d.dddddE+nn;
// '!' when the text has no '.' or 'E'. A set sign bit gives a leading '-'.
NumberText single_text(std::span<const std::uint8_t, MBF_SINGLE_SIZE> mbf);
// Sixteen significant digits, fixed below 1E16, 'D' for the exponent, '#' when the text has no
// 'D'.
NumberText double_text(std::span<const std::uint8_t, MBF_DOUBLE_SIZE> mbf);
