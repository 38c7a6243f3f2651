#include "tests/support/basic_builder.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace fixture {

namespace {

struct Keyword {
    std::string_view text;
    std::uint8_t code;
    bool function = false;  // stored as 0xFF code
};

const Keyword KEYWORDS[] = {
    {"END", 0x81},     {"FOR", 0x82},      {"NEXT", 0x83},    {"DATA", 0x84},     {"INPUT", 0x85},
    {"DIM", 0x86},     {"READ", 0x87},     {"LET", 0x88},     {"GOTO", 0x89},     {"RUN", 0x8A},
    {"IF", 0x8B},      {"RESTORE", 0x8C},  {"GOSUB", 0x8D},   {"RETURN", 0x8E},   {"REM", 0x8F},
    {"STOP", 0x90},    {"PRINT", 0x91},    {"CLEAR", 0x92},   {"ON", 0x95},       {"DEF", 0x97},
    {"POKE", 0x98},    {"WIDTH", 0x9E},    {"ELSE", 0x9F},    {"LINE", 0xAE},     {"WHILE", 0xAF},
    {"WEND", 0xB0},    {"COLOR", 0xCB},    {"CLS", 0xCE},     {"PSET", 0xCF},     {"SCREEN", 0xD3},
    {"LOCATE", 0xD6},  {"BEEP", 0xD7},     {"TO", 0xDC},      {"THEN", 0xDD},     {"TAB(", 0xDE},
    {"STEP", 0xDF},    {"USR", 0xE0},      {"FN", 0xE1},      {"SPC(", 0xE2},     {"NOT", 0xE3},
    {"STRING$", 0xE6}, {"USING", 0xE7},    {"INKEY$", 0xEF},  {">", 0xF0},        {"=", 0xF1},
    {"<", 0xF2},       {"+", 0xF3},        {"-", 0xF4},       {"*", 0xF5},        {"/", 0xF6},
    {"^", 0xF7},       {"AND", 0xF8},      {"OR", 0xF9},      {"XOR", 0xFA},      {"MOD", 0xFD},
    {"\\", 0xFE},  // the yen sign, 0x5C
    {"LEFT$", 0x81, true}, {"RIGHT$", 0x82, true}, {"MID$", 0x83, true}, {"INT", 0x85, true},
    {"ABS", 0x86, true},   {"RND", 0x88, true},    {"SIN", 0x89, true},  {"LEN", 0x92, true},
    {"STR$", 0x93, true},  {"VAL", 0x94, true},    {"ASC", 0x95, true},  {"CHR$", 0x96, true},
    {"PEEK", 0x97, true},
};

constexpr std::uint8_t REM = 0x8F, DATA = 0x84, ELSE = 0x9F, WHILE = 0xAF, PLUS = 0xF3, PRINT = 0x91;

bool takes_line_numbers(const Keyword& k)
{
    for (std::string_view t : {"GOTO", "GOSUB", "THEN", "ELSE", "RESTORE", "RUN", "RETURN"})
        if (k.text == t) return true;
    return false;
}

// UTF-8 to the machine's bytes: ASCII, the yen sign, the half-width katakana.
std::string machine_text(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (utf8.compare(i, 2, "\xC2\xA5") == 0) {
            out += '\\';
            i += 2;
        } else if (b == 0xEF && i + 2 < utf8.size()) {
            const unsigned c = (b & 0x0F) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6 |
                               (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            if (c < 0xFF61 || c > 0xFF9F) throw std::invalid_argument("basic_builder: not in the character set");
            out += static_cast<char>(0xA1 + (c - 0xFF61));
            i += 3;
        } else {
            throw std::invalid_argument("basic_builder: not in the character set");
        }
    }
    return out;
}

Bytes mbf(long double value, int bits)
{
    Bytes out(static_cast<std::size_t>(bits / 8 + 1), 0);
    if (value == 0) return out;
    const bool negative = value < 0;
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    long double mantissa = std::round(std::ldexp(fraction, bits));
    if (mantissa >= std::ldexp(1.0L, bits)) {
        mantissa /= 2;
        ++exponent;
    }
    auto m = static_cast<std::uint64_t>(mantissa);
    for (int i = 0; i < bits / 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m >> (8 * i));
    out[static_cast<std::size_t>(bits / 8 - 1)] = static_cast<std::uint8_t>((out[static_cast<std::size_t>(bits / 8 - 1)] & 0x7F) | (negative ? 0x80 : 0));
    if (exponent + 0x80 < 1 || exponent + 0x80 > 0xFF) throw std::invalid_argument("basic_builder: out of range");
    out.back() = static_cast<std::uint8_t>(exponent + 0x80);
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c); }

class Tokeniser {
public:
    explicit Tokeniser(std::string text) : t_(std::move(text)) {}

    Bytes run()
    {
        while (at_ < t_.size()) {
            const char c = t_[at_];
            if (c == '"') {
                quoted();
            } else if (c == '\'') {
                out_.insert(out_.end(), {':', REM, 0xE9});
                ++at_;
                rest();
            } else if (c == '?') {
                out_.push_back(PRINT);
                ++at_;
                line_numbers_ = false;
            } else if (c == '&') {
                radix_constant();
            } else if ((is_digit(c) || (c == '.' && at_ + 1 < t_.size() && is_digit(t_[at_ + 1]))) && !in_name_) {
                number();
            } else if (const Keyword* k = keyword_here()) {
                stored_keyword(*k);
            } else {
                if (c != ' ' && c != ',') line_numbers_ = false;
                in_name_ = is_name_char(c) && (in_name_ || !is_digit(c));
                out_.push_back(static_cast<std::uint8_t>(c));
                ++at_;
                continue;
            }
            in_name_ = false;
        }
        return out_;
    }

private:
    const Keyword* keyword_here() const
    {
        const Keyword* best = nullptr;
        for (const Keyword& k : KEYWORDS)
            if (t_.compare(at_, k.text.size(), k.text) == 0 && (!best || k.text.size() > best->text.size())) best = &k;
        return best;
    }

    void stored_keyword(const Keyword& k)
    {
        at_ += k.text.size();
        if (k.function) {
            out_.insert(out_.end(), {0xFF, k.code});
        } else if (k.code == ELSE) {
            out_.insert(out_.end(), {':', ELSE});
        } else if (k.code == WHILE) {
            out_.insert(out_.end(), {WHILE, PLUS});
        } else {
            out_.push_back(k.code);
        }
        line_numbers_ = takes_line_numbers(k);
        if (k.code == REM && !k.function) rest();
        if (k.code == DATA && !k.function) data();
    }

    void quoted()
    {
        const std::size_t close = t_.find('"', at_ + 1);
        const std::size_t end = close == std::string::npos ? t_.size() : close + 1;
        out_.insert(out_.end(), t_.begin() + static_cast<std::ptrdiff_t>(at_), t_.begin() + static_cast<std::ptrdiff_t>(end));
        at_ = end;
        line_numbers_ = false;
    }

    void rest()
    {
        out_.insert(out_.end(), t_.begin() + static_cast<std::ptrdiff_t>(at_), t_.end());
        at_ = t_.size();
    }

    void data()
    {
        bool quote = false;
        while (at_ < t_.size() && (quote || t_[at_] != ':')) {
            if (t_[at_] == '"') quote = !quote;
            out_.push_back(static_cast<std::uint8_t>(t_[at_++]));
        }
    }

    void radix_constant()
    {
        ++at_;
        int base = 8;
        std::uint8_t code = 0x0B;
        if (at_ < t_.size() && (t_[at_] == 'H' || t_[at_] == 'O')) {
            if (t_[at_] == 'H') {
                base = 16;
                code = 0x0C;
            }
            ++at_;
        }
        const char* start = t_.c_str() + at_;
        char* stop = nullptr;
        const unsigned long v = std::strtoul(start, &stop, base);
        at_ += static_cast<std::size_t>(stop - start);
        out_.insert(out_.end(), {code, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
        line_numbers_ = false;
    }

    void number()
    {
        const std::size_t start = at_;
        bool real = false, twice = false;
        while (at_ < t_.size() && (is_digit(t_[at_]) || t_[at_] == '.')) real |= t_[at_++] == '.';
        if (at_ < t_.size() && (t_[at_] == 'E' || t_[at_] == 'D') && at_ + 1 < t_.size() &&
            (is_digit(t_[at_ + 1]) || t_[at_ + 1] == '+' || t_[at_ + 1] == '-')) {
            real = true;
            twice = t_[at_] == 'D';
            ++at_;
            if (t_[at_] == '+' || t_[at_] == '-') ++at_;
            while (at_ < t_.size() && is_digit(t_[at_])) ++at_;
        }
        std::string digits = t_.substr(start, at_ - start);
        for (char& c : digits)
            if (c == 'D') c = 'E';
        if (at_ < t_.size() && (t_[at_] == '!' || t_[at_] == '#')) {
            real = true;
            twice |= t_[at_] == '#';
            ++at_;
        }
        const long double value = std::strtold(digits.c_str(), nullptr);
        if (line_numbers_ && !real) {
            const auto n = static_cast<unsigned>(value);
            out_.insert(out_.end(), {0x0E, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
            return;
        }
        line_numbers_ = false;
        if (!real && value <= 9) {
            out_.push_back(static_cast<std::uint8_t>(0x11 + static_cast<int>(value)));
        } else if (!real && value <= 255) {
            out_.insert(out_.end(), {0x0F, static_cast<std::uint8_t>(value)});
        } else if (!real && value <= 32767) {
            const auto n = static_cast<unsigned>(value);
            out_.insert(out_.end(), {0x1C, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
        } else {
            out_.push_back(twice ? 0x1F : 0x1D);
            const Bytes m = twice ? mbf_double(value) : mbf_single(value);
            out_.insert(out_.end(), m.begin(), m.end());
        }
    }

    std::string t_;
    std::size_t at_ = 0;
    bool line_numbers_ = false;
    bool in_name_ = false;  // after a letter of a name, whose digits stay characters
    Bytes out_;
};

}  // namespace

Bytes mbf_single(long double value) { return mbf(value, 24); }
Bytes mbf_double(long double value) { return mbf(value, 56); }

Bytes tokenise_body(const std::string& text) { return Tokeniser(machine_text(text)).run(); }

BasicProgram tokenise(const std::string& text)
{
    BasicProgram program;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        std::size_t body = line.find_first_not_of("0123456789");
        const auto number = static_cast<std::uint16_t>(std::stoul(line.substr(0, body)));
        if (body < line.size() && line[body] == ' ') ++body;
        program.line(number, tokenise_body(body < line.size() ? line.substr(body) : ""));
        at = end + 1;
    }
    return program;
}

}  // namespace fixture
