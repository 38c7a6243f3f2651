// Singles and doubles over their whole range: whatever the bytes, the text LIST gives has the
// listed form and stands for the value to within the last digit the machine's rounding can move.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "basic/numbers.h"

namespace {

// A fixed sequence of pseudo-random 64-bit values.
struct Sequence {
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    std::uint64_t next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

long double value_of(const std::uint8_t* mbf, std::size_t size)
{
    const int bits = static_cast<int>(8 * (size - 1));
    std::uint64_t m = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) m |= static_cast<std::uint64_t>(mbf[i]) << (8 * i);
    const bool negative = (m >> (bits - 1)) & 1;
    m |= std::uint64_t{1} << (bits - 1);
    const long double v = std::ldexp(static_cast<long double>(m), mbf[size - 1] - 0x80 - bits);
    return negative ? -v : v;
}

// Sign, digits with at most one point, no 0 before it and none ending a fraction, an exponent
// with two digits, the type mark.
std::regex form_of(char letter, char mark)
{
    return std::regex("-?([1-9][0-9]*(\\.[0-9]*[1-9])?|\\.[0-9]*[1-9])(" + std::string(1, letter) +
                      "[+-][0-9][0-9])?[" + std::string(1, mark) + "]?");
}

// The text's form, and its value against the bytes' own.
void check_text(const std::string& text, const std::regex& form, long double value, int digits, char letter, char mark)
{
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::regex_match(text, form));
    const bool exponent = text.find(letter) != std::string::npos;
    const bool point = text.find('.') != std::string::npos;
    const bool marked = text.back() == mark;
    EXPECT_EQ(marked, mark == '!' ? !exponent && !point : !exponent);
    // No more significant digits than the precision makes.
    int significant = 0;
    for (char c : text.substr(0, exponent ? text.find(letter) : std::string::npos))
        if (c >= '0' && c <= '9' && (significant > 0 || c != '0')) ++significant;
    EXPECT_LE(significant, digits);
    if (!exponent) {
        // Fixed notation: only below 10^digits, and without more leading zeros than allowed.
        EXPECT_LT(std::fabs(value), std::pow(10.0L, digits));
    }
    std::string number = marked ? text.substr(0, text.size() - 1) : text;
    for (char& c : number)
        if (c == letter) c = 'E';
    const long double parsed = std::strtold(number.c_str(), nullptr);
    const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(value))) - (digits - 1));
    EXPECT_LE(std::fabs(parsed - value), 1.5L * unit) << "value " << static_cast<double>(value);
}

TEST(Numbers, SinglesOverTheirRange)
{
    const std::regex form = form_of('E', '!');
    Sequence random;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t r = random.next();
        std::uint8_t mbf[MBF_SINGLE_SIZE] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                                             static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(1 + (r >> 24) % 255)};
        check_text(std::string(single_text(mbf).view()), form, value_of(mbf, sizeof mbf), 6, 'E', '!');
    }
}

TEST(Numbers, DoublesOverTheirRange)
{
    const std::regex form = form_of('D', '#');
    Sequence random;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t r = random.next();
        std::uint8_t mbf[MBF_DOUBLE_SIZE];
        for (std::size_t b = 0; b < 7; ++b) mbf[b] = static_cast<std::uint8_t>(r >> (8 * b));
        mbf[7] = static_cast<std::uint8_t>(1 + (r >> 56) % 255);
        check_text(std::string(double_text(mbf).view()), form, value_of(mbf, sizeof mbf), 16, 'D', '#');
    }
}

TEST(Numbers, IntegerForms)
{
    EXPECT_EQ(integer_text(0).view(), "0");
    EXPECT_EQ(integer_text(-32768).view(), "-32768");
    EXPECT_EQ(integer_text(65535).view(), "65535");
    EXPECT_EQ(octal_text(8).view(), "&O10");
    EXPECT_EQ(hex_text(0xBEEF).view(), "&HBEEF");
}

}  // namespace
