#include "basic/tokeniser.h"

#include <algorithm>
#include <array>

#include <optional>

#include "basic/numbers.h"
#include "common/little_endian.h"
#include "common/n88_file.h"
#include "common/text/charset.h"
#include "common/text/format.h"
#include "common/text/utf8.h"

namespace {

// The keywords tried at each letter, in the order of N88-BASIC's line input: the first that
// matches and counts wins. The operators and `'` are no letter's.
constexpr std::array<std::string_view, 26> N88_ORDER = {
    "AUTO AND ABS ATN ASC ATTR$",
    "BSAVE BLOAD BEEP",
    "CONSOLE COPY CLOSE CONT CLEAR CSRLIN CINT CSNG CDBL CVI CVS CVD COS CHR$ CALL COMMON CHAIN COM CIRCLE COLOR "
    "CLS CMD",
    "DELETE DATA DIM DEFSTR DEFINT DEFSNG DEFDBL DSKO$ DEF DSKI$ DSKF DATE$",
    "ELSE END ERASE EDIT ERROR ERL ERR EXP EOF EQV",
    "FOR FIELD FILES FN FRE FIX FPOS",
    "GOTO GO TO GOSUB GET",
    "HEX$ HELP",
    "INPUT ISET IEEE IRESET IF INSTR INT INP IMP INKEY$",
    "",
    "KEY KILL KANJI",
    "LOCATE LPRINT LLIST LPOS LET LINE LOAD LSET LIST LFILES LOG LOC LEN LEFT$ LOF",
    "MOTOR MERGE MOD MKI$ MKS$ MKD$ MID$ MON MAP",
    "NEXT NAME NEW NOT",
    "OPEN OUT ON OR OCT$ OPTION OFF",
    "PRINT PUT POKE POLL POS PEEK PSET PRESET POINT PAINT PEN",
    "",
    "RETURN READ RUN RESTORE RBYTE REM RESUME RSET RIGHT$ RND RENUM RANDOMIZE ROLL",
    "SCREEN SEARCH STOP SWAP SET SRQ STATUS SAVE SPC( STEP SGN SQR SIN STR$ STRING$ SPACE$",
    "THEN TRON TROFF TAB( TO TAN TERM TIME$",
    "USING USR",
    "VAL VIEW VARPTR",
    "WIDTH WINDOW WAIT WHILE WEND WRITE WBYTE",
    "XOR",
    "",
    "",
};

// N-BASIC's order is not known: its keywords that N88-BASIC shares are tried in N88-BASIC's order,
// then its own. Where one keyword begins another, the shorter fails the test of the character
// after it, so no match among these depends on the order.
constexpr std::string_view N_ONLY = "CSAVE CLOAD FORMAT TALK MAT LISTEN REMOVE MOUNT INIT PORT DEC BCD$";

// The keywords after which numbers are line numbers.
constexpr std::string_view LINE_NUMBER_KEYWORDS =
    "GOTO GOSUB THEN ELSE RUN LIST LLIST RESTORE RETURN AUTO RENUM DELETE EDIT RESUME ERL";

constexpr std::string_view GO_TO = "GO TO";
constexpr std::string_view GO_SUB = "GO SUB";

// Line numbers: 0-65529.
constexpr std::uint32_t LINE_NUMBER_MAX = 65529;
// LIST cuts a body at 255 characters: a longer one would not list back.
constexpr std::size_t BODY_MAX = 255;
constexpr std::int32_t INTEGER_MAX = 32767;
constexpr std::uint32_t WORD_MAX = 0xFFFF;

constexpr std::uint8_t CHAR_SPACE = 0x20;
constexpr std::uint8_t CHAR_LF = 0x0A;
constexpr std::uint8_t CHAR_APOSTROPHE = 0x27;
constexpr std::uint8_t CHAR_QUESTION = 0x3F;
constexpr std::uint8_t CHAR_AMPERSAND = 0x26;
constexpr std::uint8_t CHAR_POINT = 0x2E;
constexpr std::uint8_t TOKEN_INTEGER_DIVISION = 0xFE;

constexpr bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 0x20) : c; }
constexpr bool is_name_char(std::uint8_t c) { return is_letter(c) || is_digit(c) || c == CHAR_POINT; }

// The operator characters and their tokens (the same in both tables).
constexpr std::uint8_t operator_token(std::uint8_t c)
{
    switch (c) {
    case '>': return 0xF0;
    case '=': return 0xF1;
    case '<': return 0xF2;
    case '+': return 0xF3;
    case '-': return 0xF4;
    case '*': return 0xF5;
    case '/': return 0xF6;
    case '^': return 0xF7;
    case MACHINE_YEN: return TOKEN_INTEGER_DIVISION;
    default: return 0;
    }
}

// Calls f for each word of a list separated by single spaces; "GO TO" is one word.
template <typename F>
constexpr void each_word(std::string_view list, F f)
{
    while (!list.empty()) {
        std::size_t end = list.find(' ');
        if (list.substr(0, GO_TO.size()) == GO_TO) end = GO_TO.size();
        f(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
}

constexpr bool in_list(std::string_view list, std::string_view word)
{
    bool found = false;
    each_word(list, [&](std::string_view w) { found = found || w == word; });
    return found;
}

struct Keyword {
    std::string_view text;   // as the table has it, upper case
    std::uint8_t code = 0;   // one-byte token, or TOKEN_FUNCTION; 0 for none
    std::uint8_t function = 0;  // the second byte of a two-byte token
    bool free_end = false;   // TAB(, SPC(, FN, USR: counts whatever follows
    bool line_numbers = false;
};

// The token of a keyword's text in a table; code 0 when it has none.
constexpr Keyword find_keyword(const TokenTable& table, std::string_view text)
{
    const std::string_view lookup = text == GO_TO ? std::string_view("GOTO") : text;
    Keyword k;
    k.text = text;
    for (std::size_t i = 0; i < TOKEN_CODES; ++i) {
        if (table.keywords[i] == lookup) {
            k.code = static_cast<std::uint8_t>(TOKEN_FIRST + i);
            break;
        }
        if (table.functions[i] == lookup) {
            k.code = TOKEN_FUNCTION;
            k.function = static_cast<std::uint8_t>(TOKEN_FIRST + i);
            break;
        }
    }
    k.free_end = lookup.back() == '(' || (k.code != 0 && (k.code == table.fn_code || k.code == table.usr_code));
    k.line_numbers = in_list(LINE_NUMBER_KEYWORDS, lookup);
    return k;
}

// The keywords of one letter, in order.
struct LetterKeywords {
    std::array<Keyword, 24> keywords{};
    std::size_t size = 0;
    constexpr void add(const Keyword& k)
    {
        if (size == keywords.size()) throw "too many keywords for one letter";
        keywords[size++] = k;
    }
    constexpr const Keyword* begin() const { return keywords.data(); }
    constexpr const Keyword* end() const { return keywords.data() + size; }
};

// One dialect's keywords by letter, and the other dialect's that this one lacks; made at compile
// time from the token tables.
struct KeywordLists {
    const TokenTable* table = nullptr;
    std::array<LetterKeywords, 26> own{};
    std::array<LetterKeywords, 26> other{};
};

constexpr KeywordLists make_keyword_lists(Dialect dialect)
{
    KeywordLists lists;
    lists.table = &token_table(dialect);
    const TokenTable& other = token_table(dialect == Dialect::N ? Dialect::N88 : Dialect::N);
    for (std::size_t letter = 0; letter < N88_ORDER.size(); ++letter) {
        const auto add = [&](std::string_view text) {
            if (const Keyword own = find_keyword(*lists.table, text); own.code != 0)
                lists.own[letter].add(own);
            else if (const Keyword theirs = find_keyword(other, text); theirs.code != 0)
                lists.other[letter].add(theirs);
        };
        each_word(N88_ORDER[letter], add);
        each_word(N_ONLY, [&](std::string_view text) {
            if (static_cast<std::size_t>(text[0] - 'A') == letter) add(text);
        });
    }
    return lists;
}

constexpr KeywordLists N88_KEYWORD_LISTS = make_keyword_lists(Dialect::N88);
constexpr KeywordLists N_KEYWORD_LISTS = make_keyword_lists(Dialect::N);

constexpr const KeywordLists& keyword_lists(Dialect dialect)
{
    return dialect == Dialect::N ? N_KEYWORD_LISTS : N88_KEYWORD_LISTS;
}

// ---- The machine's input arithmetic ------------------------------------------------------------

constexpr int SINGLE_BITS = 24;
constexpr int DOUBLE_BITS = 56;

enum class NumberType { Integer, Single, Double };

int bit_width(std::uint64_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// A positive binary value m x 2^e, rounded to a mantissa of `bits` bits, halves away from zero
// (upward, the value being positive); m is 0 for zero. overflow is set past MBF's largest exponent.
struct Binary {
    std::uint64_t m = 0;
    int e = 0;

    void round_to(int bits)
    {
        const int width = bit_width(m);
        if (width <= bits) return;
        const int drop = width - bits;
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        const bool up = (m & ((half << 1) - 1)) >= half;
        m >>= drop;
        e += drop;
        if (up && ++m >> bits) {
            m >>= 1;
            ++e;
        }
    }

    // x 10, then rounded.
    void times_ten(int bits)
    {
        m *= 10;
        round_to(bits);
    }

    // + a digit, then rounded. A digit below half of the last place leaves a rounded value as it is.
    void plus(std::uint64_t digit, int bits)
    {
        if (e < 0) {
            m += digit << -e;
        } else if (bit_width(m) + e <= 63) {
            m = (m << e) + digit;
            e = 0;
        } else {
            return;
        }
        round_to(bits);
    }

    // / 10, exactly rounded: the quotient of a 64-bit numerator has at least 60 bits, and a value
    // / 10 is never a half (its binary fraction repeats), so the bits dropped decide.
    void divided_by_ten(int bits)
    {
        if (m == 0) return;
        const int shift = 64 - bit_width(m);
        const std::uint64_t numerator = m << shift;
        e -= shift;
        m = numerator / 10;
        round_to(bits);
    }

    // The MBF exponent byte: the value is 0.1mmm x 2^(byte - 0x80).
    int mbf_exponent() const { return m == 0 ? 0 : e + bit_width(m) + MBF_EXPONENT_BIAS; }
};

struct Number {
    NumberType type = NumberType::Integer;
    std::int32_t integer = 0;
    Binary value;
};

int width_of(NumberType type) { return type == NumberType::Double ? DOUBLE_BITS : SINGLE_BITS; }

// ---- One line ------------------------------------------------------------------------------------

// The characters of a line as the machine's bytes; the column of the character that failed.
struct DecodedLine {
    std::vector<std::uint8_t> bytes;
    TokeniseStatus status = TokeniseStatus::Ok;
    std::size_t column = 0;
};

// The text layer's reading of a line (text_to_bytes), a character at a time, so that each byte
// keeps its column: \xNN the byte NN, a backslash 0xFC, the yen sign 0x5C, the tab, and every
// other character through the character set.
void decode(std::string_view line, DecodedLine& out)
{
    out.bytes.clear();
    out.status = TokeniseStatus::Ok;
    std::uint32_t column = 1;
    for (std::size_t at = 0; at < line.size(); ++column) {
        const auto c = static_cast<std::uint8_t>(line[at]);
        std::optional<std::uint8_t> byte;
        std::size_t size = 1;
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            byte = c;
        } else if (c == '\\') {
            const int high = line.size() - at >= 4 && line[at + 1] == 'x' ? hex_value(static_cast<unsigned char>(line[at + 2])) : -1;
            const int low = high >= 0 ? hex_value(static_cast<unsigned char>(line[at + 3])) : -1;
            byte = low >= 0 ? static_cast<std::uint8_t>(high << 4 | low) : MACHINE_BACKSLASH;
            size = low >= 0 ? 4 : 1;
        } else {
            const std::optional<Utf8Decoded> d = decode_utf8(line, at);
            if (d) byte = d->c == U'\t' ? std::optional<std::uint8_t>(MACHINE_TAB) : machine_byte(d->c);
            if (!byte) {
                out.status = d ? TokeniseStatus::NotInCharacterSet : TokeniseStatus::InvalidUtf8;
                out.column = column;
                return;
            }
            size = d->size;
        }
        out.bytes.push_back(*byte);
        at += size;
        if (size == 4 && c == '\\') column += 3;
    }
}

// The column of the character that gave byte `index` of the decoded line (one past the last
// character for the line's end), walked again as decode walks it: failures and notes are rare,
// so the columns are not kept for every byte.
std::size_t column_of(std::string_view line, std::size_t index)
{
    std::size_t column = 1;
    for (std::size_t at = 0, n = 0; at < line.size() && n < index; ++n) {
        const auto c = static_cast<std::uint8_t>(line[at]);
        std::size_t size = 1;
        if (c == '\\') {
            const bool escape = line.size() - at >= 4 && line[at + 1] == 'x' && hex_value(static_cast<unsigned char>(line[at + 2])) >= 0 &&
                                hex_value(static_cast<unsigned char>(line[at + 3])) >= 0;
            size = escape ? 4 : 1;
            column += size;
        } else {
            if (c >= 0x80)
                if (const std::optional<Utf8Decoded> d = decode_utf8(line, at)) size = d->size;
            ++column;
        }
        at += size;
    }
    return column;
}

class LineCruncher {
public:
    LineCruncher(const KeywordLists& keywords, const TokeniseOptions& options) : keywords_(keywords), options_(options) {}

    TokenisedLine crunch(std::string_view text)
    {
        TokenisedLine out;
        text_ = text;
        decode(text, line_);
        if (line_.status != TokeniseStatus::Ok) {
            out.status = line_.status;
            out.column = line_.column;
            return out;
        }
        out_ = &out;
        const std::vector<std::uint8_t>& b = line_.bytes;
        std::size_t i = 0;
        while (i < b.size() && b[i] == CHAR_SPACE) ++i;
        if (i == b.size()) {
            out.empty = true;
            return out;
        }
        if (!is_digit(b[i])) return fail(TokeniseStatus::NoLineNumber, i);
        std::uint32_t number = 0;
        const std::size_t number_at = i;
        while (i < b.size() && (is_digit(b[i]) || b[i] == CHAR_SPACE)) {
            if (b[i] == CHAR_SPACE) {
                std::size_t k = i;
                while (k < b.size() && b[k] == CHAR_SPACE) ++k;
                if (k == b.size() || !is_digit(b[k])) break;
                i = k;
                continue;
            }
            number = number * 10 + (b[i] - '0');
            if (number > LINE_NUMBER_MAX) return fail(TokeniseStatus::LineNumberOutOfRange, number_at);
            ++i;
        }
        out.number = static_cast<std::uint16_t>(number);
        // A body is about as long as its text: a constant's bytes make up for a keyword's letters.
        out.body.reserve(b.size() - i + 8);
        if (i < b.size() && b[i] == CHAR_SPACE) ++i;
        if (b.size() - i > BODY_MAX) return fail(TokeniseStatus::LineTooLong, i + BODY_MAX);
        body(i);
        return out;
    }

private:
    TokenisedLine& fail(TokeniseStatus status, std::size_t at)
    {
        out_->status = status;
        out_->column = column_of(text_, at);
        out_->body.clear();
        return *out_;
    }

    bool failed() const { return out_->status != TokeniseStatus::Ok; }

    void emit(std::uint8_t b) { out_->body.push_back(b); }

    void note(TokeniseNoteKind kind, std::size_t at, std::string_view keyword = {})
    {
        out_->notes.push_back({kind, 0, column_of(text_, at), out_->number, keyword});
    }

    // Bytes stored as typed, from i to the line's end; the bytes a line cannot hold refused.
    bool literal(std::size_t i, std::size_t end)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        for (; i < end; ++i) {
            if (b[i] == LINE_END || (b[i] >= CONST_OCTAL && b[i] <= CONST_DOUBLE)) {
                fail(TokeniseStatus::ByteNotAllowed, i);
                return false;
            }
            emit(b[i]);
        }
        return true;
    }

    void body(std::size_t i)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        const TokenTable& table = *keywords_.table;
        line_numbers_ = false;
        while (i < b.size() && !failed()) {
            std::uint8_t c = b[i];
            // Outside text the backslash is the integer division, as the yen sign.
            if (c == MACHINE_BACKSLASH) c = MACHINE_YEN;
            if (c == CHAR_QUOTE) {
                line_numbers_ = false;
                std::size_t end = i + 1;
                while (end < b.size() && b[end] != CHAR_QUOTE) ++end;
                if (end < b.size()) ++end;
                if (!literal(i, end)) return;
                i = end;
                continue;
            }
            if (c == CHAR_SPACE || c == CHAR_TAB || c == CHAR_LF) {
                emit(c);
                ++i;
                continue;
            }
            if (c < CHAR_SPACE) {
                emit(CHAR_SPACE);
                ++i;
                continue;
            }
            if (c >= 0x80) {
                note(TokeniseNoteKind::CharacterDropped, i);
                ++i;
                continue;
            }
            if (c == CHAR_APOSTROPHE) {
                emit(CHAR_COLON);
                emit(TOKEN_REM);
                emit(table.apostrophe_code);
                literal(i + 1, b.size());
                return;
            }
            if (const std::uint8_t op = operator_token(c)) {
                emit(op);
                ++i;
                continue;
            }
            if (c == CHAR_QUESTION) {
                line_numbers_ = false;
                emit(TOKEN_PRINT);
                ++i;
                continue;
            }
            if (c == CHAR_COLON) {
                line_numbers_ = false;
                emit(c);
                ++i;
                continue;
            }
            if (is_letter(c)) {
                i = word(i);
                continue;
            }
            if (is_digit(c) || (c == CHAR_POINT && !line_numbers_ && i + 1 < b.size() && is_digit(b[i + 1]))) {
                i = line_numbers_ ? line_number(i) : number(i);
                continue;
            }
            if (c == CHAR_AMPERSAND) {
                i = radix_constant(i);
                continue;
            }
            emit(c);
            ++i;
        }
    }

    // Whether the keyword matches the text at i, in either case, and counts there.
    bool matches(const Keyword& k, std::size_t i) const
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        if (b.size() - i < k.text.size()) return false;
        for (std::size_t n = 0; n < k.text.size(); ++n)
            if (upper(b[i + n]) != static_cast<std::uint8_t>(k.text[n])) return false;
        const std::size_t after = i + k.text.size();
        return k.free_end || after == b.size() || !is_name_char(b[after]);
    }

    bool matches_go_sub(std::size_t i) const
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        if (b.size() - i < GO_SUB.size()) return false;
        for (std::size_t n = 0; n < GO_SUB.size(); ++n)
            if (upper(b[i + n]) != static_cast<std::uint8_t>(GO_SUB[n])) return false;
        return true;
    }

    // A keyword or a name at the letter at i; returns where the next character is.
    std::size_t word(std::size_t i)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        const TokenTable& table = *keywords_.table;
        if (matches_go_sub(i)) {
            emit(find_keyword(table, "GOSUB").code);
            line_numbers_ = true;
            return std::min(b.size(), i + GO_SUB.size() + 1);
        }
        for (const Keyword& k : keywords_.own[upper(b[i]) - 'A']) {
            if (!matches(k, i)) continue;
            return keyword(k, i);
        }
        for (const Keyword& k : keywords_.other[upper(b[i]) - 'A']) {
            if (!matches(k, i)) continue;
            if (!options_.keep_other_keywords) {
                out_->keyword = k.text;
                fail(TokeniseStatus::OtherDialectKeyword, i);
                return b.size();
            }
            note(TokeniseNoteKind::KeptAsName, i, k.text);
            break;
        }
        line_numbers_ = false;
        while (i < b.size() && is_name_char(b[i])) emit(upper(b[i++]));
        return i;
    }

    std::size_t keyword(const Keyword& k, std::size_t i)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        const TokenTable& table = *keywords_.table;
        const std::size_t after = i + k.text.size();
        if (k.code == table.else_code) emit(CHAR_COLON);
        emit(k.code);
        if (k.code == TOKEN_FUNCTION) emit(k.function);
        if (k.code == table.while_code && table.while_code != 0) emit(TOKEN_PLUS);
        line_numbers_ = k.line_numbers;
        if (k.code == TOKEN_REM) {
            literal(after, b.size());
            return b.size();
        }
        if (k.code == TOKEN_DATA) {
            // DATA text runs to a ':' outside quotes, which ends it and is read as code.
            std::size_t end = after;
            bool quoted = false;
            while (end < b.size() && (quoted || b[end] != CHAR_COLON)) {
                if (b[end] == CHAR_QUOTE) quoted = !quoted;
                ++end;
            }
            if (!literal(after, end)) return b.size();
            return end;
        }
        return after;
    }

    // Digits from i, with the spaces between them skipped; returns where the digits end (before
    // the spaces after them).
    template <typename F>
    std::size_t digits(std::size_t i, F take) const
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        while (i < b.size()) {
            if (is_digit(b[i])) {
                if (!take(b[i] - '0')) return i;
                ++i;
                continue;
            }
            std::size_t k = i;
            while (k < b.size() && b[k] == CHAR_SPACE) ++k;
            if (k == i || k == b.size() || !is_digit(b[k])) return i;
            i = k;
        }
        return i;
    }

    std::size_t line_number(std::size_t i)
    {
        if (line_.bytes[i] == CHAR_POINT) {
            emit(CHAR_POINT);
            return i + 1;
        }
        std::uint32_t n = 0;
        bool over = false;
        const std::size_t end = digits(i, [&](int d) {
            n = n * 10 + static_cast<std::uint32_t>(d);
            over = over || n > LINE_NUMBER_MAX;
            return !over;
        });
        if (over) {
            fail(TokeniseStatus::LineNumberOutOfRange, i);
            return line_.bytes.size();
        }
        emit(CONST_LINE_NUMBER);
        emit(static_cast<std::uint8_t>(n));
        emit(static_cast<std::uint8_t>(n >> 8));
        return end;
    }

    // &H hex, &O or & octal.
    std::size_t radix_constant(std::size_t i)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        std::size_t at = i + 1;
        int radix = 8;
        if (at < b.size() && upper(b[at]) == 'H') {
            radix = 16;
            ++at;
        } else if (at < b.size() && upper(b[at]) == 'O') {
            ++at;
        }
        std::uint32_t value = 0;
        for (; at < b.size(); ++at) {
            const std::uint8_t c = upper(b[at]);
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0 || digit >= radix) break;
            value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
            if (value > WORD_MAX) {
                fail(TokeniseStatus::NumberOutOfRange, i);
                return b.size();
            }
        }
        emit(radix == 16 ? CONST_HEX : CONST_OCTAL);
        emit(static_cast<std::uint8_t>(value));
        emit(static_cast<std::uint8_t>(value >> 8));
        return at;
    }

    // A decimal constant by the machine's input routine.
    std::size_t number(std::size_t i)
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        const std::size_t start = i;
        Number v;
        int fraction_digits = 0;
        bool point = false;
        bool overflow = false;
        const auto take = [&](int d) {
            if (v.type == NumberType::Integer) {
                const std::int32_t n = v.integer * 10 + d;
                if (n <= INTEGER_MAX) {
                    v.integer = n;
                    return true;
                }
                v.type = NumberType::Single;
                v.value = {static_cast<std::uint64_t>(v.integer), 0};
            } else if (v.type == NumberType::Single && v.value.mbf_exponent() > 0 && is_at_least_a_million(v.value)) {
                v.type = NumberType::Double;
            }
            const int bits = width_of(v.type);
            v.value.times_ten(bits);
            v.value.plus(static_cast<std::uint64_t>(d), bits);
            if (v.value.mbf_exponent() > 0xFF) overflow = true;
            if (point) ++fraction_digits;
            return !overflow;
        };
        i = digits(i, take);
        if (!overflow && i < b.size() && b[i] == CHAR_POINT) {
            point = true;
            at_least_single(v);
            i = digits(i + 1, take);
        }
        if (overflow) {
            fail(TokeniseStatus::NumberOutOfRange, start);
            return b.size();
        }
        int exponent = 0;
        const std::uint8_t mark = i < b.size() ? b[i] : 0;
        if (mark == '%') {
            if (point) {
                fail(TokeniseStatus::FractionInInteger, start);
                return b.size();
            }
            if (v.type != NumberType::Integer) {
                fail(TokeniseStatus::IntegerOutOfRange, start);
                return b.size();
            }
            ++i;
        } else if (mark == '#') {
            to_float(v, NumberType::Double);
            ++i;
        } else if (mark == '!') {
            to_float(v, NumberType::Single);
            ++i;
        } else if (is_exponent_letter(i)) {
            if (upper(mark) == 'D')
                to_float(v, NumberType::Double);
            else
                at_least_single(v);
            ++i;
            bool negative = false;
            if (i < b.size() && (b[i] == '+' || b[i] == '-')) negative = b[i++] == '-';
            constexpr int EXPONENT_CAP = 100000;
            i = digits(i, [&](int d) {
                exponent = std::min(EXPONENT_CAP, exponent * 10 + d);
                return true;
            });
            if (negative) exponent = -exponent;
        }
        if (v.type != NumberType::Integer && !scale(v, exponent - fraction_digits)) {
            fail(TokeniseStatus::NumberOutOfRange, start);
            return b.size();
        }
        store(v);
        return i;
    }

    static bool is_at_least_a_million(const Binary& v)
    {
        constexpr std::uint64_t MILLION = 1000000;
        // m x 2^e >= 10^6, the value being a whole number while digits come in.
        if (v.e >= 0) return bit_width(v.m) + v.e > 20 || (v.m << v.e) >= MILLION;
        return (v.m >> -v.e) >= MILLION;
    }

    // E, unless ELSE or EQV follows; D.
    bool is_exponent_letter(std::size_t i) const
    {
        const std::vector<std::uint8_t>& b = line_.bytes;
        if (i >= b.size()) return false;
        const std::uint8_t c = upper(b[i]);
        if (c == 'D') return true;
        if (c != 'E') return false;
        const std::uint8_t next = i + 1 < b.size() ? upper(b[i + 1]) : 0;
        return next != 'L' && next != 'Q';
    }

    // `.` and `E` make an integer a single and leave a double as it is; `!` makes a single (a
    // double rounded), `#` and `D` a double.
    static void to_float(Number& v, NumberType type)
    {
        if (v.type == NumberType::Integer) v.value = {static_cast<std::uint64_t>(v.integer), 0};
        if (type == NumberType::Single) v.value.round_to(SINGLE_BITS);
        v.type = type;
    }

    static void at_least_single(Number& v)
    {
        if (v.type == NumberType::Integer) to_float(v, NumberType::Single);
    }

    // The exponent less the digits after the point, one x10 or /10 at a time; false on overflow.
    static bool scale(Number& v, int steps)
    {
        const int bits = width_of(v.type);
        for (; steps > 0 && v.value.m != 0; --steps) {
            v.value.times_ten(bits);
            if (v.value.mbf_exponent() > 0xFF) return false;
        }
        for (; steps < 0 && v.value.m != 0; ++steps) {
            v.value.divided_by_ten(bits);
            if (v.value.mbf_exponent() < 1) v.value = {};
        }
        return v.value.mbf_exponent() <= 0xFF;
    }

    void store(const Number& v)
    {
        if (v.type == NumberType::Integer) {
            const std::int32_t n = v.integer;
            if (n < 10) {
                emit(static_cast<std::uint8_t>(CONST_DIGIT_FIRST + n));
            } else if (n < 256) {
                emit(CONST_BYTE);
                emit(static_cast<std::uint8_t>(n));
            } else {
                emit(CONST_WORD);
                emit(static_cast<std::uint8_t>(n));
                emit(static_cast<std::uint8_t>(n >> 8));
            }
            return;
        }
        const bool single = v.type == NumberType::Single;
        const int bits = width_of(v.type);
        const std::size_t mantissa_bytes = static_cast<std::size_t>(bits / 8);
        emit(single ? CONST_SINGLE : CONST_DOUBLE);
        const int exponent = v.value.mbf_exponent();
        // The mantissa's leading 1 is implied; its place holds the sign, 0 for these.
        const std::uint64_t whole = exponent == 0 ? 0 : v.value.m << (bits - bit_width(v.value.m));
        const std::uint64_t m = whole & ((std::uint64_t{1} << (bits - 1)) - 1);
        for (std::size_t k = 0; k < mantissa_bytes; ++k) emit(static_cast<std::uint8_t>(m >> (8 * k)));
        emit(static_cast<std::uint8_t>(exponent));
    }

    const KeywordLists& keywords_;
    const TokeniseOptions& options_;
    std::string_view text_;  // the line as typed
    DecodedLine line_;
    TokenisedLine* out_ = nullptr;
    bool line_numbers_ = false;
};

}  // namespace

TokenisedLine tokenise_line(std::string_view line, const TokeniseOptions& options)
{
    LineCruncher cruncher(keyword_lists(options.dialect), options);
    return cruncher.crunch(line);
}

TokenisedProgram tokenise_program(std::string_view text, const TokeniseOptions& options)
{
    TokenisedProgram program;
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) text.remove_prefix(BYTE_ORDER_MARK.size());
    LineCruncher cruncher(keyword_lists(options.dialect), options);

    struct Stored {
        std::uint16_t number;
        std::size_t text_line;
        std::vector<std::uint8_t> body;
    };
    std::vector<Stored> lines;
    std::size_t text_line = 0;
    while (!text.empty()) {
        ++text_line;
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        TokenisedLine t = cruncher.crunch(line);
        if (t.status != TokeniseStatus::Ok) {
            program.status = t.status;
            program.line = text_line;
            program.column = t.column;
            program.keyword = t.keyword;
            program.notes.clear();
            return program;
        }
        for (TokeniseNote& n : t.notes) {
            n.line = text_line;
            program.notes.push_back(n);
        }
        if (!t.empty) lines.push_back({t.number, text_line, std::move(t.body)});
    }

    // Sorted by number as the machine keeps them; of two with one number, the later in the text.
    std::stable_sort(lines.begin(), lines.end(), [](const Stored& a, const Stored& b) { return a.number < b.number; });
    std::vector<Stored*> kept;
    for (Stored& s : lines) {
        if (!kept.empty() && kept.back()->number == s.number) {
            program.notes.push_back({TokeniseNoteKind::RepeatedLine, s.text_line, 0, s.number, {}});
            kept.back() = &s;
            continue;
        }
        kept.push_back(&s);
    }

    std::size_t size = 0;
    for (const Stored* s : kept) size += LINE_BODY_AT + s->body.size() + 1;
    // The zero link's two bytes must lie within the address space.
    const std::uint32_t start = text_start(options.dialect);
    if (start + size + 2 > 0x10000) {
        program.status = TokeniseStatus::ProgramTooLarge;
        program.notes.clear();
        return program;
    }
    std::vector<std::uint8_t>& bytes = program.bytes;
    bytes.reserve(size + 3);
    for (const Stored* s : kept) {
        const std::uint32_t next = start + bytes.size() + LINE_BODY_AT + s->body.size() + 1;
        bytes.push_back(static_cast<std::uint8_t>(next));
        bytes.push_back(static_cast<std::uint8_t>(next >> 8));
        bytes.push_back(static_cast<std::uint8_t>(s->number));
        bytes.push_back(static_cast<std::uint8_t>(s->number >> 8));
        bytes.insert(bytes.end(), s->body.begin(), s->body.end());
        bytes.push_back(LINE_END);
    }
    bytes.push_back(0x00);
    bytes.push_back(0x00);
    bytes.push_back(END_MARK);
    return program;
}

std::string_view tokenise_status_text(TokeniseStatus status)
{
    switch (status) {
    case TokeniseStatus::Ok: return "tokenised";
    case TokeniseStatus::InvalidUtf8: return "bytes that are not UTF-8";
    case TokeniseStatus::NotInCharacterSet: return "a character the machine's character set does not hold";
    case TokeniseStatus::ByteNotAllowed:
        return "a byte that a program line cannot hold in quotes, REM or DATA text (0x00, 0x0B-0x1F)";
    case TokeniseStatus::NoLineNumber: return "no line number";
    case TokeniseStatus::LineNumberOutOfRange: return "a line number above 65529";
    case TokeniseStatus::NumberOutOfRange: return "a number out of range";
    case TokeniseStatus::IntegerOutOfRange: return "an integer (%) above 32767";
    case TokeniseStatus::FractionInInteger: return "an integer (%) with a fraction";
    case TokeniseStatus::LineTooLong: return "a line of more than 255 characters after its number";
    case TokeniseStatus::OtherDialectKeyword: return "a keyword the other dialect has and this one lacks";
    case TokeniseStatus::ProgramTooLarge: return "the program does not fit the machine's 64 KiB";
    }
    return "";
}
