#include "basic/numbers.h"

#include <bit>

namespace {

__extension__ typedef unsigned __int128 Wide;

// A positive binary number m x 2^e whose mantissa m has exactly `bits` bits: 24 for a single,
// 56 for a double.
struct Binary {
    std::uint64_t m = 0;
    int e = 0;
};

// The number the mantissa bytes and exponent byte of a nonzero MBF value stand for, sign aside.
constexpr Binary decode(std::span<const std::uint8_t> mbf)
{
    const std::size_t mantissa_bytes = mbf.size() - 1;
    const int bits = static_cast<int>(8 * mantissa_bytes);
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < mantissa_bytes; ++i) m |= static_cast<std::uint64_t>(mbf[i]) << (8 * i);
    m |= std::uint64_t{1} << (bits - 1);
    return {m, mbf[mantissa_bytes] - MBF_EXPONENT_BIAS - bits};
}

// The arithmetic is done in integers wide enough for a step's exact result: 64 bits for a single
// (24-bit mantissa), 128 for a double (56 bits; times 1E10 takes 90).
constexpr int bit_length(std::uint64_t n) { return std::bit_width(n); }

constexpr int bit_length(Wide n)
{
    const auto high = static_cast<std::uint64_t>(n >> 64);
    return high ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(n));
}

// How far a mantissa is shifted up before a division by ten, so that the quotient keeps more
// bits than the mantissa has.
template <typename W>
constexpr int DIVISION_SHIFT = sizeof(W) == 8 ? 32 : 64;

// n x 2^e (n not 0) rounded to the nearest number of `bits` bits, halves away from zero. Bits that
// an exact quotient would have beyond n do not matter: they can only lift a remainder that is
// below one half to another that is still below it.
template <typename W>
constexpr Binary rounded(W n, int e, int bits)
{
    const int length = bit_length(n);
    if (length <= bits) return {static_cast<std::uint64_t>(n << (bits - length)), e - (bits - length)};
    const int shift = length - bits;
    const W rest = n & ((W{1} << shift) - 1);
    n >>= shift;
    e += shift;
    if (rest >= W{1} << (shift - 1)) {
        ++n;
        if (n >> bits) {
            n >>= 1;
            ++e;
        }
    }
    return {static_cast<std::uint64_t>(n), e};
}

template <typename W>
constexpr Binary times(Binary x, std::uint64_t k, int bits)
{
    return rounded(W{x.m} * k, x.e, bits);
}

template <typename W>
constexpr Binary tenth(Binary x, int bits)
{
    return rounded((W{x.m} << DIVISION_SHIFT<W>) / 10, x.e - DIVISION_SHIFT<W>, bits);
}

template <typename W>
constexpr Binary plus_half(Binary x, int bits)
{
    if (x.e <= -1) return rounded(W{x.m} + (W{1} << (-1 - x.e)), x.e, bits);
    return rounded((W{x.m} << (x.e + 1)) + 1, -1, bits);
}

constexpr std::uint64_t whole_part(Binary x) { return x.e >= 0 ? x.m << x.e : x.m >> -x.e; }

// Both mantissas have the same width, so the exponents order the numbers first.
constexpr bool at_least(Binary x, Binary bound) { return x.e > bound.e || (x.e == bound.e && x.m >= bound.m); }

// The bounds of the digit loops, as the machine holds them.
constexpr std::uint8_t SINGLE_UPPER[] = {0xF8, 0x23, 0x74, 0x94};  // 999999.5
constexpr std::uint8_t SINGLE_LOWER[] = {0xF9, 0x4F, 0x43, 0x91};  // 99999.9453125
constexpr std::uint8_t DOUBLE_UPPER[] = {0xFE, 0xFF, 0x03, 0xBF, 0xC9, 0x1B, 0x0E, 0xB6};  // 9999999999999999.5
constexpr std::uint8_t DOUBLE_LOWER[] = {0xE1, 0xFF, 0x9F, 0x31, 0xA9, 0x5F, 0x63, 0xB2};  // 999999999999999.515625
// A double below 65536 (exponent byte below 0x91) is first multiplied by 1E10 until it is not.
constexpr std::uint8_t DOUBLE_SMALL_EXPONENT = 0x91;
constexpr std::uint64_t TEN_BILLION = 10000000000u;

// How each precision is printed.
struct Precision {
    int bits;                    // of the mantissa
    std::uint8_t small_exponent; // below this exponent byte, first multiplied by 1E10 (0: never)
    int digits;                  // significant digits made
    Binary upper, lower;         // the digit loops' bounds
    int fixed_below_power;       // fixed notation below 10^this
    int small_digit_limit;       // below .01: fixed while digits + zeros stay below this
    char exponent_letter;
    char type_mark;
    bool point_drops_mark;       // a '.' in the text leaves the type mark out
};

constexpr int SMALL_ZEROS_LIMIT = 16;  // below .01: fixed only while the exponent is below this

constexpr Precision SINGLE = {24, 0, 6, decode(SINGLE_UPPER), decode(SINGLE_LOWER), 6, 9, 'E', '!', true};
constexpr Precision DOUBLE = {56, DOUBLE_SMALL_EXPONENT, 16, decode(DOUBLE_UPPER), decode(DOUBLE_LOWER),
                              16, 18, 'D', '#', false};

// Writes a constant's text into a NumberText through a cursor of its own, so that a character
// stored cannot be taken for a change of the cursor.
class TextBuilder {
public:
    explicit TextBuilder(NumberText& text) : text_(text), at_(text.chars.data()) {}
    void put(char c) { *at_++ = c; }
    void put_zeros(int n)
    {
        for (int i = 0; i < n; ++i) put('0');
    }
    void put_digits(const char* digits, int n)
    {
        for (int i = 0; i < n; ++i) put(digits[i]);
    }
    // Sets the text's size to what was put.
    void finish() { text_.size = size(); }

private:
    std::size_t size() const { return static_cast<std::size_t>(at_ - text_.chars.data()); }

    NumberText& text_;
    char* at_;
};

template <unsigned base>
void put_unsigned(TextBuilder& out, std::uint64_t value)
{
    constexpr char DIGITS[] = "0123456789ABCDEF";
    char digits[24];
    int n = 0;
    do {
        digits[n++] = DIGITS[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0) out.put(digits[--n]);
}

template <typename W>
void put_mbf(TextBuilder& out, std::span<const std::uint8_t> mbf, const Precision& p)
{
    const std::uint8_t exponent = mbf.back();
    if (exponent == 0) {
        out.put('0');
        out.put(p.type_mark);
        return;
    }
    if (mbf[mbf.size() - 2] & MBF_SIGN_BIT) out.put('-');

    // The digits, as the machine makes them: x brought between the bounds by tens, each step
    // rounded to the precision, counting the powers of ten; then x + 0.5 without its fraction.
    Binary x = decode(mbf);
    int power = 0;
    while (x.e + p.bits + MBF_EXPONENT_BIAS < p.small_exponent) {
        x = times<W>(x, TEN_BILLION, p.bits);
        power -= 10;
    }
    while (at_least(x, p.upper)) {
        x = tenth<W>(x, p.bits);
        ++power;
    }
    while (!at_least(x, p.lower)) {
        x = times<W>(x, 10, p.bits);
        --power;
    }
    char digits[24];
    {
        std::uint64_t n = whole_part(plus_half<W>(x, p.bits));
        for (int i = p.digits - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
    }
    int count = p.digits;
    while (count > 1 && digits[count - 1] == '0') --count;

    // The value is 0.digits x 10^point; as d.ddd x 10^(point - 1) in exponent form.
    const int point = power + p.digits;
    const int zeros_after_point = 1 - point;  // for a value below .01
    const bool fixed = point <= p.fixed_below_power &&
                       (point >= -1 || (count + zeros_after_point < p.small_digit_limit &&
                                        zeros_after_point < SMALL_ZEROS_LIMIT));
    if (fixed) {
        if (point >= count) {
            out.put_digits(digits, count);
            out.put_zeros(point - count);
        } else if (point > 0) {
            out.put_digits(digits, point);
            out.put('.');
            out.put_digits(digits + point, count - point);
        } else {
            out.put('.');
            out.put_zeros(-point);
            out.put_digits(digits, count);
        }
    } else {
        out.put(digits[0]);
        if (count > 1) {
            out.put('.');
            out.put_digits(digits + 1, count - 1);
        }
        out.put(p.exponent_letter);
        const int e = point - 1;
        out.put(e < 0 ? '-' : '+');
        if (e > -10 && e < 10) out.put('0');
        put_unsigned<10>(out, static_cast<std::uint64_t>(e < 0 ? -e : e));
    }
    // The mark goes where the text has no exponent (and, for a single, no point).
    const bool has_point = fixed ? point < count : count > 1;
    if (fixed && !(p.point_drops_mark && has_point)) out.put(p.type_mark);
}

template <typename W>
NumberText mbf_text(std::span<const std::uint8_t> mbf, const Precision& p)
{
    NumberText text;
    TextBuilder out(text);
    put_mbf<W>(out, mbf, p);
    out.finish();
    return text;
}

}  // namespace

NumberText octal_text(std::uint16_t value)
{
    NumberText text;
    TextBuilder out(text);
    out.put('&');
    out.put('O');
    put_unsigned<8>(out, value);
    out.finish();
    return text;
}

NumberText hex_text(std::uint16_t value)
{
    NumberText text;
    TextBuilder out(text);
    out.put('&');
    out.put('H');
    put_unsigned<16>(out, value);
    out.finish();
    return text;
}

NumberText single_text(std::span<const std::uint8_t, MBF_SINGLE_SIZE> mbf) { return mbf_text<std::uint64_t>(mbf, SINGLE); }

NumberText double_text(std::span<const std::uint8_t, MBF_DOUBLE_SIZE> mbf) { return mbf_text<Wide>(mbf, DOUBLE); }
