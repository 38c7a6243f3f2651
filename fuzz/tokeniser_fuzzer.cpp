// Fuzzes the tokeniser: the input is program text, tokenised as N88-BASIC and as N-BASIC (the
// other dialect's keywords kept as names). Beyond not crashing (the sanitizers see to the rest),
// whatever is accepted must list without damage, one listed line for each program line, and list
// back as the text given, modulo the spacing LIST adds: the listing, tokenised again, lists as
// itself. That last check is passed over for the listings the machine itself cannot take back:
// a body that opens with a number, a body LIST cuts at 255 characters, a double or a single far from 1 (the digits LIST prints do
// not always name one value), and a constant with a character right behind it that would read as
// part of it (a mark, a digit, a point, or an exponent, after a `%` that LIST does not print; a
// digit or a hex letter where a character dropped stood between; a point before it; a single
// right behind a name), an ELSE that LIST joins to the name, keyword or hex constant before it,
// and any text in which the line input dropped a character (what stood apart is listed joined).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "basic/listing.h"
#include "basic/tokeniser.h"
#include "basic/tokens.h"
#include "common/little_endian.h"

namespace {

[[noreturn]] void finding(const char* check, const std::string& detail = "")
{
    std::fprintf(stderr, "\n*** %s%s%s\n", check, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The singles whose listing reads back as the same text (exponent bytes from 0x5A to 0xD0).
constexpr std::uint8_t SINGLE_EXPONENT_LOW = 0x80 - 38;
constexpr std::uint8_t SINGLE_EXPONENT_HIGH = 0x80 + 80;

// Whether the program holds a constant whose listing need not read back as the same text.
bool has_unstable_constant(std::span<const std::uint8_t> program)
{
    std::size_t at = 0;
    while (at + LINE_BODY_AT <= program.size() && read_le16(program.data() + at) != 0) {
        std::size_t i = at + LINE_BODY_AT;
        // A body that opens with a number, spaces before it or not, reads as more of the line
        // number.
        std::size_t first = i;
        while (first < program.size() && program[first] == ' ') ++first;
        if (first < program.size() &&
            ((program[first] >= '0' && program[first] <= '9') || (program[first] >= CONST_OCTAL && program[first] <= CONST_DOUBLE)))
            return true;
        // The tokeniser stores no byte 0x0B-0x1F in quotes, REM or DATA text: every one is a
        // constant of the code.
        for (; i < program.size() && program[i] != LINE_END; ++i) {
            const std::uint8_t b = program[i];
            if (b < CONST_OCTAL || b > CONST_DOUBLE) continue;
            const std::size_t operands = operand_size(b);
            if (b == CONST_DOUBLE) return true;
            if (b == CONST_SINGLE && i + 4 < program.size()) {
                const std::uint8_t exponent = program[i + 4];
                if (exponent != 0 && (exponent < SINGLE_EXPONENT_LOW || exponent > SINGLE_EXPONENT_HIGH)) return true;
            }
            if (b >= CONST_BYTE && i > at + LINE_BODY_AT && program[i - 1] == '.') return true;
            // A single right behind a name (a dropped character stood between) lists as more of
            // the name: `IS1E+06` reads back as the name IS1E, `+` and 6.
            if (b == CONST_SINGLE && i > at + LINE_BODY_AT) {
                const std::uint8_t before = program[i - 1];
                if ((before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9')) return true;
            }
            std::size_t next = i + 1 + operands;
            // A digit, a constant or (after &H) a hex letter behind one, with spaces between or
            // not (a dropped character stood there), reads as more of its digits.
            std::size_t k = next;
            while (k < program.size() && program[k] == ' ') ++k;
            if (k < program.size()) {
                const std::uint8_t c = program[k];
                if ((c >= '0' && c <= '9') || (c >= CONST_OCTAL && c <= CONST_DOUBLE)) return true;
                if (b == CONST_HEX && k == next && c >= 'A' && c <= 'F') return true;
            }
            if (b >= CONST_BYTE && next < program.size()) {
                const std::uint8_t after = program[next];
                if (after == '%' || after == '!' || after == '#' || after == 'E' || after == 'D' || after == '.' ||
                    (after >= '0' && after <= '9') || (after >= CONST_OCTAL && after <= CONST_DOUBLE))
                    return true;
            }
            i += operands;
        }
        at = i + 1;
    }
    return false;
}

// Whether the program holds an ELSE that LIST joins to what stands before it: LIST drops the ':'
// stored before ELSE and gives ELSE no space after it, so behind a name, a keyword or a hex
// constant the ELSE reads back as more of it (`91 3A 9F` lists `PRINTELSE`, a name).
bool has_joined_else(std::span<const std::uint8_t> program, Dialect dialect)
{
    const std::uint8_t else_code = token_table(dialect).else_code;
    std::size_t at = 0;
    while (at + LINE_BODY_AT <= program.size() && read_le16(program.data() + at) != 0) {
        std::size_t i = at + LINE_BODY_AT;
        std::size_t previous = program.size();
        for (; i < program.size() && program[i] != LINE_END; i += 1 + operand_size(program[i])) {
            if (program[i] == ':' && i + 1 < program.size() && program[i + 1] == else_code &&
                previous < program.size()) {
                const std::uint8_t p = program[previous];
                if ((p >= 'A' && p <= 'Z') || (p >= '0' && p <= '9') || p == '.' || p >= 0x80 || p == CONST_HEX)
                    return true;
            }
            previous = i;
        }
        at = i + 1;
    }
    return false;
}

// Whether a line of the listing may have been cut at 255 characters (counted generously: the line
// number's characters too).
bool may_be_cut(std::string_view listing)
{
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string_view line = listing.substr(start, end - start);
        std::size_t characters = 0;
        for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // The character each ELSE drops still counts toward the 255.
        for (std::size_t at = line.find("ELSE"); at != std::string_view::npos; at = line.find("ELSE", at + 1)) ++characters;
        if (characters >= 255) return true;
        start = end + 1;
    }
    return false;
}

std::size_t program_lines(std::span<const std::uint8_t> program)
{
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at + LINE_BODY_AT <= program.size() && read_le16(program.data() + at) != 0) {
        std::size_t i = at + LINE_BODY_AT;
        while (i < program.size() && program[i] != LINE_END) i += 1 + operand_size(program[i]);
        ++lines;
        at = i + 1;
    }
    return lines;
}

void check(std::string_view text, Dialect dialect)
{
    const TokeniseOptions options{dialect, true};
    const TokenisedProgram first = tokenise_program(text, options);
    if (!first.ok()) {
        if (!first.bytes.empty()) finding("a failure leaves bytes");
        return;
    }
    std::string listing;
    const ListingResult listed = list_tokenised(first.bytes, listing, LineEnd::Lf, dialect);
    if (listed.damaged()) finding("the tokenised program lists as damaged", std::to_string(listed.damage_at));
    if (listed.lines != program_lines(first.bytes)) finding("a line of the program is not listed");
    const TokenisedProgram second = tokenise_program(listing, options);
    if (has_unstable_constant(first.bytes) || has_joined_else(first.bytes, dialect) || may_be_cut(listing)) return;
    // A character the line input dropped leaves the text around it joined in the listing
    // (`&Iｱf` lists `&O0IF`, which reads back as the keyword IF): what was typed is not what
    // was listed, so the listing need not read back as itself.
    for (const TokeniseNote& note : first.notes)
        if (note.kind == TokeniseNoteKind::CharacterDropped) return;
    if (!second.ok())
        finding("the listing does not tokenise", std::string(tokenise_status_text(second.status)) + " at line " +
                                                     std::to_string(second.line) + ":\n" + listing);
    std::string again;
    (void)list_tokenised(second.bytes, again, LineEnd::Lf, dialect);
    if (again != listing) finding("the listing does not list back as itself", listing + "---\n" + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, Dialect::N88);
    check(text, Dialect::N);
    return 0;
}
