#include "basic/listing.h"

#include <algorithm>

#include "basic/charset.h"
#include "basic/numbers.h"
#include "basic/tokens.h"
#include "disk/d88_format.h"

namespace {

// LIST cuts a body once it holds this many characters.
constexpr std::size_t BODY_LIMIT = 255;

// A text file: lines end in CR LF, 0x1A ends the text.
constexpr std::uint8_t TEXT_CR = 0x0D;
constexpr std::uint8_t TEXT_LF = 0x0A;
constexpr std::uint8_t TEXT_END_MARK = 0x1A;

// The `'` form: ':' REM then 0xE9 lists as `'` once the printed text ends in these.
constexpr std::string_view HIDDEN_REM = ":REM";

// What LIST last printed, which decides the spaces it inserts.
enum class Spacing { Separator, Word, Keyword };

// Where in the body the bytes are: tokens, or text whose bytes from 0x80 up are characters.
enum class Region { Code, Quote, Rem, Data, DataQuote };

constexpr bool is_word_char(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.'; }

void put_line_end(std::string& out, LineEnd end) { out += end == LineEnd::CrLf ? "\r\n" : "\n"; }

void note(ListingResult& result, Damage damage, std::size_t at)
{
    if (result.damaged()) return;
    result.damage = damage;
    result.damage_at = at;
}

// The listing of one line's body: bytes [begin, end) of the program, end being the line's 0x00.
class BodyLister {
public:
    BodyLister(std::span<const std::uint8_t> program, std::string& out, ListingResult& result)
        : program_(program), out_(out), result_(result), body_start_(out.size())
    {
    }

    void list(std::size_t begin, std::size_t end)
    {
        Region region = Region::Code;
        for (std::size_t i = begin; i < end && count_ < BODY_LIMIT;) {
            const std::uint8_t b = program_[i];
            if (b >= CONST_OCTAL && b <= CONST_DOUBLE) {
                constant(i);
                i += 1 + operand_size(b);
                continue;
            }
            switch (region) {
            case Region::Code:
                if (b >= TOKEN_FIRST - 1) {
                    i = token(i, end, region);
                    continue;
                }
                if (b == CHAR_QUOTE) region = Region::Quote;
                character(b, false);
                break;
            case Region::Quote:
                if (b == CHAR_QUOTE) region = Region::Code;
                text_character(i, end);
                break;
            case Region::Rem:
                if (b == TOKEN_APOSTROPHE && ends_with_hidden_rem()) {
                    apostrophe();
                    break;
                }
                text_character(i, end);
                break;
            case Region::Data:
                if (b == CHAR_QUOTE) region = Region::DataQuote;
                if (b == CHAR_COLON) region = Region::Code;
                text_character(i, end);
                break;
            case Region::DataQuote:
                if (b == CHAR_QUOTE) region = Region::Data;
                text_character(i, end);
                break;
            }
            ++i;
        }
    }

private:
    bool full() const { return count_ == BODY_LIMIT; }

    // One character of the machine's screen, whatever its text.
    void unit(std::string_view text)
    {
        if (full()) return;
        out_ += text;
        ++count_;
        last_unit_ = text.size();
    }

    // Text whose every character is one of the screen's: escapes and constants.
    void chars(std::string_view text)
    {
        for (char c : text) unit(std::string_view(&c, 1));
    }

    void space_before_word()
    {
        if (spacing_ == Spacing::Keyword) unit(" ");
    }

    // A byte below 0x80 moves the state; the characters from 0x80 up (found only in text) leave it.
    void character(std::uint8_t b, bool backslash_escaped)
    {
        const bool word = is_word_char(b);
        if (word) space_before_word();
        unit(backslash_escaped ? "\\xFC" : char_text(b));
        if (b < 0x80) spacing_ = word ? Spacing::Word : Spacing::Separator;
    }

    void text_character(std::size_t i, std::size_t end)
    {
        const std::uint8_t b = program_[i];
        character(b, b == 0xFC && starts_escape_text(program_.subspan(i + 1, end - i - 1)));
    }

    void keyword(const char* text, Spacing after)
    {
        if (spacing_ != Spacing::Separator) unit(" ");
        for (const char* c = text; *c; ++c) unit(char_text(static_cast<std::uint8_t>(*c)));
        spacing_ = after;
    }

    void constant_text(std::string_view text)
    {
        space_before_word();
        chars(text);
        spacing_ = Spacing::Word;
    }

    // An escape in braces for bytes that list as nothing: damage, wherever it shows.
    void escape(std::size_t at, std::span<const std::uint8_t> bytes, bool like_constant)
    {
        constexpr char HEX[] = "0123456789ABCDEF";
        char text[16];
        std::size_t n = 0;
        text[n++] = '{';
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            if (k) text[n++] = ' ';
            text[n++] = HEX[bytes[k] >> 4];
            text[n++] = HEX[bytes[k] & 0xF];
        }
        text[n++] = '}';
        if (like_constant) space_before_word();
        if (!full()) note(result_, Damage::Escape, at);
        chars({text, n});
        if (like_constant) spacing_ = Spacing::Word;
    }

    // A constant at i; its operand bytes lie inside the line, as the walk that found the line's end
    // skipped them.
    void constant(std::size_t i)
    {
        const std::uint8_t code = program_[i];
        const std::uint8_t* operand = program_.data() + i + 1;
        switch (code) {
        case CONST_OCTAL: constant_text(octal_text(read_le16(operand)).view()); return;
        case CONST_HEX: constant_text(hex_text(read_le16(operand)).view()); return;
        case CONST_LINE_POINTER: {
            const std::size_t number_at = read_le16(operand) + LINE_POINTER_NUMBER_AT;
            if (number_at + 2 <= program_.size())
                constant_text(integer_text(read_le16(program_.data() + number_at)).view());
            else
                escape(i, program_.subspan(i, 3), true);
            return;
        }
        case CONST_LINE_NUMBER: constant_text(integer_text(read_le16(operand)).view()); return;
        case CONST_BYTE: constant_text(integer_text(*operand).view()); return;
        case CONST_WORD: constant_text(integer_text(static_cast<std::int16_t>(read_le16(operand))).view()); return;
        case CONST_SINGLE: constant_text(single_text(std::span<const std::uint8_t, MBF_SINGLE_SIZE>(operand, MBF_SINGLE_SIZE)).view()); return;
        case CONST_DOUBLE: constant_text(double_text(std::span<const std::uint8_t, MBF_DOUBLE_SIZE>(operand, MBF_DOUBLE_SIZE)).view()); return;
        case CONST_NO_VALUE_10:
        case CONST_NO_VALUE_1E: escape(i, program_.subspan(i, 1), true); return;
        default: constant_text(integer_text(code - CONST_DIGIT_FIRST).view()); return;
        }
    }

    // A token byte (0x80 and up) at i in code; returns where the next byte is.
    std::size_t token(std::size_t i, std::size_t end, Region& region)
    {
        const std::uint8_t code = program_[i];
        if (code == TOKEN_FUNCTION) {
            // The code byte after 0xFF, unless it is the line's end or a constant with operands.
            if (i + 1 < end && operand_size(program_[i + 1]) == 0) {
                const std::uint8_t function = program_[i + 1] | 0x80;
                if (const char* text = function_keyword_of(function))
                    keyword(text, Spacing::Keyword);
                else
                    escape(i, program_.subspan(i, 2), false);
                return i + 2;
            }
            escape(i, program_.subspan(i, 1), false);
            return i + 1;
        }
        const char* text = keyword_of(code);
        if (!text) {
            escape(i, program_.subspan(i, 1), false);
            return i + 1;
        }
        switch (code) {
        case TOKEN_ELSE: else_keyword(text); break;
        case TOKEN_REM:
            keyword(text, Spacing::Keyword);
            region = Region::Rem;
            break;
        case TOKEN_DATA:
            keyword(text, Spacing::Keyword);
            region = Region::Data;
            break;
        case TOKEN_WHILE:
            keyword(text, Spacing::Keyword);
            // WHILE is stored with a '+' behind it, which LIST does not show.
            if (i + 1 < end && program_[i + 1] == TOKEN_PLUS) return i + 2;
            break;
        case TOKEN_FN:
        case TOKEN_USR:
        case TOKEN_TAB:
        case TOKEN_SPC: keyword(text, Spacing::Separator); break;
        default:
            if (is_operator(code)) {
                unit(char_text(static_cast<std::uint8_t>(*text)));
                spacing_ = Spacing::Separator;
            } else {
                keyword(text, Spacing::Keyword);
            }
        }
        return i + 1;
    }

    // ELSE is stored behind a ':', and LIST drops the last character it printed, whatever it was;
    // at the start of a body that is ELSE's own E.
    void else_keyword(const char* text)
    {
        if (out_.size() == body_start_) {
            keyword(text, Spacing::Keyword);
            out_.erase(body_start_, 1);
            return;
        }
        out_.resize(out_.size() - last_unit_);
        keyword(text, Spacing::Keyword);
    }

    bool ends_with_hidden_rem() const
    {
        return out_.size() - body_start_ >= HIDDEN_REM.size() && std::string_view(out_).ends_with(HIDDEN_REM);
    }

    // ':' REM 0xE9 is how `'` is stored: the four characters become one.
    void apostrophe()
    {
        out_.resize(out_.size() - HIDDEN_REM.size());
        count_ -= HIDDEN_REM.size();
        unit("'");
        spacing_ = Spacing::Separator;
    }

    std::span<const std::uint8_t> program_;
    std::string& out_;
    ListingResult& result_;
    const std::size_t body_start_;
    std::size_t count_ = 0;      // characters of the body so far, toward BODY_LIMIT
    std::size_t last_unit_ = 0;  // bytes of text of the last character printed
    Spacing spacing_ = Spacing::Separator;
};

// The offset of the 0x00 that ends the body starting at `at`, the operand bytes of constants
// skipped; the data's size when it holds none.
std::size_t body_end(std::span<const std::uint8_t> program, std::size_t at)
{
    while (at < program.size() && program[at] != LINE_END) at += 1 + operand_size(program[at]);
    return std::min(at, program.size());
}

}  // namespace

ListingResult list_tokenised(std::span<const std::uint8_t> program, std::string& out, LineEnd end)
{
    ListingResult result;
    out.reserve(out.size() + 2 * program.size());
    std::size_t at = 0;
    while (at < program.size()) {
        const std::size_t left = program.size() - at;
        if (left < LINE_NUMBER_AT) {
            note(result, Damage::CutLine, at);
            break;
        }
        if (read_le16(program.data() + at + LINE_LINK_AT) == 0) break;
        const std::size_t body = at + LINE_BODY_AT;
        const std::size_t line_end = left < LINE_BODY_AT ? program.size() : body_end(program, body);
        if (line_end == program.size()) {
            note(result, Damage::CutLine, at);
            break;
        }
        out += integer_text(read_le16(program.data() + at + LINE_NUMBER_AT)).view();
        if (body == line_end || program[body] != CHAR_TAB) out += ' ';
        BodyLister(program, out, result).list(body, line_end);
        put_line_end(out, end);
        ++result.lines;
        at = line_end + 1;
    }
    return result;
}

ListingResult list_ascii(std::span<const std::uint8_t> file, std::string& out, LineEnd end)
{
    ListingResult result;
    // std::find rather than memchr: an empty span may hold a null pointer, which memchr must not get.
    const auto found = std::find(file.begin(), file.end(), TEXT_END_MARK);
    const auto text_size = static_cast<std::size_t>(found - file.begin());
    if (found == file.end()) note(result, Damage::NoEndMark, file.size());
    const std::span<const std::uint8_t> text = file.first(text_size);
    out.reserve(out.size() + text_size + text_size / 4);
    std::size_t line = 0;
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != TEXT_CR || text[at + 1] != TEXT_LF) continue;
        append_text(text.subspan(line, at - line), out);
        put_line_end(out, end);
        ++result.lines;
        line = at + 2;
        ++at;
    }
    if (line < text.size()) {
        append_text(text.subspan(line), out);
        put_line_end(out, end);
        ++result.lines;
    }
    return result;
}
