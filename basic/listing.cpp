#include "basic/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/text/charset.h"
#include "basic/numbers.h"
#include "basic/tokens.h"
#include "common/little_endian.h"

namespace {

// LIST cuts a body once it holds this many characters.
constexpr std::size_t BODY_LIMIT = 255;
// The most bytes of text a line can take: the line number and its space, the body (each of its
// characters at most \xNN), CR LF.
constexpr std::size_t LINE_NUMBER_TEXT_MAX = 6;
constexpr std::size_t LINE_TEXT_MAX = LINE_NUMBER_TEXT_MAX + 4 * BODY_LIMIT + 2;
// Room after the text's end for whole-buffer copies: a character's four bytes are copied whole.
constexpr std::size_t LINE_SLACK = 4;

// A text file: lines end in CR LF, 0x1A ends the text.
constexpr std::uint8_t TEXT_CR = 0x0D;
constexpr std::uint8_t TEXT_LF = 0x0A;
constexpr std::uint8_t TEXT_END_MARK = 0x1A;

// 0xFC, the backslash, where the bytes after it would read as an escape.
constexpr CharText BACKSLASH_ESCAPED = {{'\\', 'x', 'F', 'C'}, 4};

// The `'` form: ':' REM then 0xE9 lists as `'` once the printed text ends in these.
constexpr std::string_view HIDDEN_REM = ":REM";

// What LIST last printed, which decides the spaces it inserts.
enum class Spacing { Separator, Word, Keyword };

// Where in the body the bytes are: tokens, or text whose bytes from 0x80 up are characters.
enum class Region { Code, Quote, Rem, Data, DataQuote };
constexpr std::size_t REGIONS = 5;

// Bytes that a region shows as characters and nothing more: not the line's end, no constant, no
// token, nothing that ends the region or that is looked at with the bytes around it.
constexpr bool is_plain(std::uint8_t apostrophe, Region region, std::uint8_t b)
{
    if (b == LINE_END || (b >= CONST_OCTAL && b <= CONST_DOUBLE)) return false;
    switch (region) {
    case Region::Code: return b < TOKEN_FIRST - 1 && b != CHAR_QUOTE;
    case Region::Quote:
    case Region::DataQuote: return b != CHAR_QUOTE && b != MACHINE_BACKSLASH;
    case Region::Rem: return b != apostrophe && b != MACHINE_BACKSLASH;
    case Region::Data: return b != CHAR_QUOTE && b != CHAR_COLON && b != MACHINE_BACKSLASH;
    }
    return false;
}

// What a region does with a byte: not plain, plain and shown as itself (one byte of ASCII), or
// plain and shown through the character set.
enum class Plain : std::uint8_t { No, Itself, Mapped };
using PlainTable = std::array<std::array<Plain, 256>, REGIONS>;

constexpr PlainTable make_plain_table(std::uint8_t apostrophe)
{
    PlainTable table{};
    for (std::size_t r = 0; r < REGIONS; ++r)
        for (std::size_t b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            table[r][b] = !is_plain(apostrophe, static_cast<Region>(r), byte) ? Plain::No
                          : shows_as_itself(byte)                 ? Plain::Itself
                                                                  : Plain::Mapped;
        }
    return table;
}

constexpr PlainTable N88_PLAIN = make_plain_table(N88_APOSTROPHE);
constexpr PlainTable N_PLAIN = make_plain_table(N_APOSTROPHE);

constexpr bool is_word_char(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.'; }

constexpr std::string_view line_end_text(LineEnd end) { return end == LineEnd::CrLf ? "\r\n" : "\n"; }

void note(ListingResult& result, Damage damage, std::size_t at)
{
    if (result.damaged()) return;
    result.damage = damage;
    result.damage_at = at;
}

// The offset of the 0x00 that ends the body from `at` on, the operand bytes of constants
// skipped, as the machine finds its lines; the data's size when the data holds none.
std::size_t body_end(std::span<const std::uint8_t> program, std::size_t at)
{
    // Most bytes are 0x20 and up, a step of one: a branch taken that way, not a step size loaded
    // from each byte, keeps the walk from waiting on every load.
    for (; at < program.size(); ++at) {
        const std::uint8_t b = program[at];
        if (b >= 0x20) continue;
        if (b == LINE_END) break;
        at += operand_size(b);
    }
    return std::min(at, program.size());
}

// Lines are made in a buffer and handed to the sink some thousands of bytes at a time.
constexpr std::size_t CHUNK_SIZE = 16 * LINE_TEXT_MAX;
using Chunk = std::array<char, CHUNK_SIZE>;

// The listing of one line: its number, then the body from `begin` to the line's 0x00. The line
// is found as it is listed: the lister steps over the bytes exactly as the machine's walk over
// the lines does (a byte, or a constant with its operand bytes), and a 0x00 where that walk
// would stand ends the line.
class LineLister {
public:
    // The line's text goes to `text`, which has room for LINE_TEXT_MAX + LINE_SLACK bytes.
    LineLister(std::span<const std::uint8_t> program, const TokenTable& tokens, const PlainTable& plain, char* text)
        : program_(program), tokens_(tokens), plain_(plain), text_(text)
    {
    }

    // Lists the line into the buffer; returns the offset of its 0x00, or the data's size when the
    // data ends inside the line.
    std::size_t list(std::uint16_t number, std::size_t begin)
    {
        size_ = put_integer(number, text_);
        if (begin >= program_.size() || program_[begin] != CHAR_TAB) text_[size_++] = ' ';
        body_start_ = size_;
        return body(begin);
    }

    // Ends the line's text; notes its first damage. Returns the size of the text.
    std::size_t finish(LineEnd end, ListingResult& result)
    {
        const std::string_view end_text = line_end_text(end);
        std::memcpy(text_ + size_, end_text.data(), end_text.size());
        if (damage_ != Damage::None) note(result, damage_, damage_at_);
        return size_ + end_text.size();
    }

private:
    std::size_t body(std::size_t i)
    {
        const std::size_t size = program_.size();
        Region region = Region::Code;
        for (;;) {
            if (i >= size) return size;
            // Once cut, the rest of the body is not listed, only walked to its end.
            if (full()) return body_end(program_, i);
            const std::uint8_t b = program_[i];
            if (b == LINE_END) return i;
            const auto& plain = plain_[static_cast<std::size_t>(region)];
            if (plain[b] != Plain::No) {
                i = plain_run(i, plain);
                continue;
            }
            if (b >= CONST_OCTAL && b <= CONST_DOUBLE) {
                const std::size_t operands = operand_size(b);
                if (operands >= size - i) return size;
                constant(i);
                i += 1 + operands;
                continue;
            }
            switch (region) {
            case Region::Code:
                if (b >= TOKEN_FIRST - 1) {
                    i = token(i, region);
                    continue;
                }
                region = Region::Quote;  // the only byte below 0x80 that is not plain here
                character(b, false);
                break;
            case Region::Quote:
                if (b == CHAR_QUOTE) region = Region::Code;
                text_character(i);
                break;
            case Region::Rem:
                if (b == tokens_.apostrophe_code && ends_with_hidden_rem()) {
                    apostrophe();
                    break;
                }
                text_character(i);
                break;
            case Region::Data:
                if (b == CHAR_QUOTE) region = Region::DataQuote;
                if (b == CHAR_COLON) region = Region::Code;
                text_character(i);
                break;
            case Region::DataQuote:
                if (b == CHAR_QUOTE) region = Region::Data;
                text_character(i);
                break;
            }
            ++i;
        }
    }

    bool full() const { return count_ == BODY_LIMIT; }

    // Bytes from i that the region shows as plain characters; returns where the run ends. While
    // the state is "after a keyword" each is spaced on its own; after that only the separator or
    // word state can follow, which the run's last byte below 0x80 sets, so the rest is copied
    // through the character set without a look at the spacing.
    std::size_t plain_run(std::size_t i, const std::array<Plain, 256>& plain)
    {
        const std::size_t size = program_.size();
        while (i < size && plain[program_[i]] != Plain::No && spacing_ == Spacing::Keyword && !full())
            character(program_[i++], false);
        const std::size_t start = i;
        const std::size_t stop = std::min(size, i + (BODY_LIMIT - count_));
        char* out = text_ + size_;
        std::size_t last = last_unit_;
        for (; i < stop; ++i) {
            const std::uint8_t b = program_[i];
            const Plain kind = plain[b];
            if (kind == Plain::Itself) {
                // No step size loaded from a table: the next store does not wait on a load.
                *out++ = static_cast<char>(b);
                last = 1;
            } else if (kind == Plain::Mapped) {
                const CharText& t = char_text_of(b);
                std::memcpy(out, t.bytes.data(), t.bytes.size());
                out += t.size;
                last = t.size;
            } else {
                break;
            }
        }
        size_ = static_cast<std::size_t>(out - text_);
        count_ += i - start;
        last_unit_ = last;
        for (std::size_t k = i; k > start; --k) {
            if (program_[k - 1] < 0x80) {
                spacing_ = is_word_char(program_[k - 1]) ? Spacing::Word : Spacing::Separator;
                break;
            }
        }
        return i;
    }

    // One character of the machine's screen, whatever its text. All four bytes are copied, as a
    // body's text never reaches within four bytes of the buffer's end before it is full.
    void unit(const CharText& t)
    {
        if (full()) return;
        std::memcpy(text_ + size_, t.bytes.data(), t.bytes.size());
        size_ += t.size;
        ++count_;
        last_unit_ = t.size;
    }

    void unit(char c)
    {
        if (full()) return;
        text_[size_++] = c;
        ++count_;
        last_unit_ = 1;
    }

    // ASCII text whose every character is one of the screen's: escapes and constants.
    void chars(const NumberText& text)
    {
        if (text.size > BODY_LIMIT - count_) {
            for (char c : text.view()) unit(c);
            return;
        }
        char* out = text_ + size_;
        for (char c : text.view()) *out++ = c;
        size_ += text.size;
        count_ += text.size;
        last_unit_ = 1;
    }

    void space_before_word()
    {
        if (spacing_ == Spacing::Keyword) unit(' ');
    }

    // A byte below 0x80 moves the state; the characters from 0x80 up (found only in text) leave it.
    void character(std::uint8_t b, bool backslash_escaped)
    {
        const bool word = is_word_char(b);
        if (word) space_before_word();
        unit(backslash_escaped ? BACKSLASH_ESCAPED : char_text_of(b));
        if (b < 0x80) spacing_ = word ? Spacing::Word : Spacing::Separator;
    }

    void text_character(std::size_t i)
    {
        const std::uint8_t b = program_[i];
        character(b, b == MACHINE_BACKSLASH && starts_escape_text(program_.subspan(i + 1)));
    }

    // The keywords but the operators (whose integer division is 0x5C, the yen sign) are ASCII
    // letters, '$' and '(', each shown as itself.
    void keyword(std::string_view text, Spacing after)
    {
        if (spacing_ != Spacing::Separator) unit(' ');
        if (text.size() > BODY_LIMIT - count_) {
            for (char c : text) unit(c);
        } else {
            char* out = text_ + size_;
            for (char c : text) *out++ = c;
            size_ += text.size();
            count_ += text.size();
            last_unit_ = 1;
        }
        spacing_ = after;
    }

    void constant_text(const NumberText& text)
    {
        space_before_word();
        chars(text);
        spacing_ = Spacing::Word;
    }

    // An integer constant, its digits written in place when the body has room for the most an
    // integer takes.
    void integer_constant(std::int32_t value)
    {
        constexpr std::size_t INTEGER_TEXT_MAX = 6;  // -32768, 65535
        space_before_word();
        if (BODY_LIMIT - count_ >= INTEGER_TEXT_MAX) {
            const std::size_t n = put_integer(value, text_ + size_);
            size_ += n;
            count_ += n;
            last_unit_ = 1;
        } else {
            chars(integer_text(value));
        }
        spacing_ = Spacing::Word;
    }

    // An escape in braces for bytes that list as nothing: damage, wherever it shows.
    void escape(std::size_t at, std::span<const std::uint8_t> bytes, bool like_constant)
    {
        constexpr char HEX[] = "0123456789ABCDEF";
        NumberText text;
        std::size_t& n = text.size;
        text.chars[n++] = '{';
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            if (k) text.chars[n++] = ' ';
            text.chars[n++] = HEX[bytes[k] >> 4];
            text.chars[n++] = HEX[bytes[k] & 0xF];
        }
        text.chars[n++] = '}';
        if (like_constant) space_before_word();
        if (!full() && damage_ == Damage::None) {
            damage_ = Damage::Escape;
            damage_at_ = at;
        }
        chars(text);
        if (like_constant) spacing_ = Spacing::Word;
    }

    // A constant at i, whose operand bytes the data holds.
    void constant(std::size_t i)
    {
        const std::uint8_t code = program_[i];
        const std::uint8_t* operand = program_.data() + i + 1;
        switch (code) {
        case CONST_OCTAL: constant_text(octal_text(read_le16(operand))); return;
        case CONST_HEX: constant_text(hex_text(read_le16(operand))); return;
        case CONST_LINE_POINTER: {
            const std::size_t number_at = read_le16(operand) + LINE_POINTER_NUMBER_AT;
            if (number_at + 2 <= program_.size())
                integer_constant(read_le16(program_.data() + number_at));
            else
                escape(i, program_.subspan(i, 3), true);
            return;
        }
        case CONST_LINE_NUMBER: integer_constant(read_le16(operand)); return;
        case CONST_BYTE: integer_constant(*operand); return;
        case CONST_WORD: integer_constant(static_cast<std::int16_t>(read_le16(operand))); return;
        case CONST_SINGLE: constant_text(single_text(std::span<const std::uint8_t, MBF_SINGLE_SIZE>(operand, MBF_SINGLE_SIZE))); return;
        case CONST_DOUBLE: constant_text(double_text(std::span<const std::uint8_t, MBF_DOUBLE_SIZE>(operand, MBF_DOUBLE_SIZE))); return;
        case CONST_NO_VALUE_10:
        case CONST_NO_VALUE_1E: escape(i, program_.subspan(i, 1), true); return;
        default: integer_constant(code - CONST_DIGIT_FIRST); return;
        }
    }

    // A token byte (0x80 and up) at i in code; returns where the next byte is.
    std::size_t token(std::size_t i, Region& region)
    {
        const std::uint8_t code = program_[i];
        const std::size_t size = program_.size();
        if (code == TOKEN_FUNCTION) {
            // The code byte after 0xFF, unless it is the line's end or a constant with operands.
            if (i + 1 < size && program_[i + 1] != LINE_END && operand_size(program_[i + 1]) == 0) {
                const std::uint8_t function = program_[i + 1] | 0x80;
                if (const std::string_view text = function_keyword_of(tokens_, function); !text.empty())
                    keyword(text, Spacing::Keyword);
                else
                    escape(i, program_.subspan(i, 2), false);
                return i + 2;
            }
            escape(i, program_.subspan(i, 1), false);
            return i + 1;
        }
        const std::string_view text = keyword_of(tokens_, code);
        if (text.empty()) {
            escape(i, program_.subspan(i, 1), false);
            return i + 1;
        }
        if (code == tokens_.else_code) {
            else_keyword(text);
        } else if (code == TOKEN_REM) {
            keyword(text, Spacing::Keyword);
            region = Region::Rem;
        } else if (code == TOKEN_DATA) {
            keyword(text, Spacing::Keyword);
            region = Region::Data;
        } else if (code == tokens_.while_code) {
            keyword(text, Spacing::Keyword);
            // WHILE is stored with a '+' behind it, which LIST does not show.
            if (i + 1 < size && program_[i + 1] == TOKEN_PLUS) return i + 2;
        } else if (code == tokens_.fn_code || code == tokens_.usr_code || code == tokens_.tab_code ||
                   code == tokens_.spc_code) {
            keyword(text, Spacing::Separator);
        } else if (is_operator(tokens_, code)) {
            unit(char_text_of(static_cast<std::uint8_t>(text[0])));
            spacing_ = Spacing::Separator;
        } else {
            keyword(text, Spacing::Keyword);
        }
        return i + 1;
    }

    // ELSE is stored behind a ':', and LIST drops the last character it printed, whatever it was;
    // at the start of a body that is ELSE's own E.
    void else_keyword(std::string_view text)
    {
        if (size_ == body_start_) {
            keyword(text, Spacing::Keyword);
            --size_;
            std::memmove(text_ + body_start_, text_ + body_start_ + 1, size_ - body_start_);
            return;
        }
        size_ -= last_unit_;
        keyword(text, Spacing::Keyword);
    }

    bool ends_with_hidden_rem() const
    {
        return size_ - body_start_ >= HIDDEN_REM.size() && std::string_view(text_, size_).ends_with(HIDDEN_REM);
    }

    // ':' REM 0xE9 is how `'` is stored: the four characters become one.
    void apostrophe()
    {
        size_ -= HIDDEN_REM.size();
        count_ -= HIDDEN_REM.size();
        unit('\'');
        spacing_ = Spacing::Separator;
    }

    std::span<const std::uint8_t> program_;
    const TokenTable& tokens_;
    const PlainTable& plain_;
    char* text_;
    std::size_t size_ = 0;        // bytes of text_ in use
    std::size_t body_start_ = 0;  // where the body's text starts in text_
    std::size_t count_ = 0;       // characters of the body so far, toward BODY_LIMIT
    std::size_t last_unit_ = 0;   // bytes of text of the last character printed
    Spacing spacing_ = Spacing::Separator;
    Damage damage_ = Damage::None;  // the line's first, noted once the line is whole
    std::size_t damage_at_ = 0;
};

}  // namespace

ListingResult list_tokenised(std::span<const std::uint8_t> program, TextSink& out, LineEnd end, Dialect dialect)
{
    const TokenTable& tokens = token_table(dialect);
    const PlainTable& plain = dialect == Dialect::N ? N_PLAIN : N88_PLAIN;
    ListingResult result;
    Chunk chunk;
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < program.size()) {
        const std::size_t left = program.size() - at;
        if (left < LINE_NUMBER_AT) {
            note(result, Damage::CutLine, at);
            break;
        }
        if (read_le16(program.data() + at + LINE_LINK_AT) == 0) break;
        if (left < LINE_BODY_AT) {
            note(result, Damage::CutLine, at);
            break;
        }
        if (chunk.size() - used < LINE_TEXT_MAX + LINE_SLACK) {
            out.put({chunk.data(), used});
            used = 0;
        }
        LineLister line(program, tokens, plain, chunk.data() + used);
        const std::size_t line_end = line.list(read_le16(program.data() + at + LINE_NUMBER_AT), at + LINE_BODY_AT);
        if (line_end == program.size()) {
            note(result, Damage::CutLine, at);
            break;
        }
        used += line.finish(end, result);
        ++result.lines;
        at = line_end + 1;
    }
    if (used) out.put({chunk.data(), used});
    return result;
}

ListingResult list_ascii(std::span<const std::uint8_t> file, TextSink& out, LineEnd end)
{
    ListingResult result;
    const auto* mark = file.empty() ? nullptr : static_cast<const std::uint8_t*>(std::memchr(file.data(), TEXT_END_MARK, file.size()));
    const std::size_t text_size = mark ? static_cast<std::size_t>(mark - file.data()) : file.size();
    if (!mark) note(result, Damage::NoEndMark, file.size());
    const std::span<const std::uint8_t> text = file.first(text_size);
    const std::string_view end_text = line_end_text(end);
    std::string chunk;
    chunk.reserve(CHUNK_SIZE);
    const auto put_line = [&](std::span<const std::uint8_t> line) {
        append_text(line, chunk);
        chunk += end_text;
        ++result.lines;
        if (chunk.size() >= CHUNK_SIZE) {
            out.put(chunk);
            chunk.clear();
        }
    };
    std::size_t line = 0;
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != TEXT_CR || text[at + 1] != TEXT_LF) continue;
        put_line(text.subspan(line, at - line));
        line = at + 2;
        ++at;
    }
    if (line < text.size()) put_line(text.subspan(line));
    if (!chunk.empty()) out.put(chunk);
    return result;
}

namespace {

class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void put(std::string_view text) override { out_ += text; }

private:
    std::string& out_;
};

}  // namespace

ListingResult list_tokenised(std::span<const std::uint8_t> program, std::string& out, LineEnd end, Dialect dialect)
{
    out.reserve(out.size() + 2 * program.size());
    StringSink sink(out);
    return list_tokenised(program, sink, end, dialect);
}

ListingResult list_ascii(std::span<const std::uint8_t> file, std::string& out, LineEnd end)
{
    out.reserve(out.size() + file.size() + file.size() / 4);
    StringSink sink(out);
    return list_ascii(file, sink, end);
}
