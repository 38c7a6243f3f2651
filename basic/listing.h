// N88-BASIC and N-BASIC programs as text: a tokenised program (attribute 0x80) exactly as the
// machine's LIST prints it, and a program saved as text (attribute 0x00), both in UTF-8 through
// the machine's character set (common/text/charset.h). Bytes in, text out: nothing here knows
// where the bytes came from. N-BASIC programs are spaced by N88-BASIC's rules and shown through
// its character set: the PC-8001's own are not confirmed.
//
// Where the format leaves a point open, the listing does this:
// - Lines are walked one after another. The data ending right after a line's 0x00, with no zero
//   link, ends the program without damage. A link cut short (one byte left), a line without its
//   line number, or a body whose 0x00 the data does not hold is damage (CutLine); that line is
//   not printed and the walk ends.
// - A line ends at its first 0x00 that is not an operand byte of a constant (0x0B-0x0F, 0x1C,
//   0x1D, 0x1F), as the machine finds its lines when it rebuilds the links. 0xFF takes the byte
//   after it as its function code unless that byte is the line's end or a constant with operand
//   bytes: the 0xFF is then shown alone, as {FF}, and the byte after it is read on its own. So the
//   listing of a line never leaves the bytes that the walk gave that line.
// - A line pointer (0x0D) can point anywhere in the data given, bytes after the zero link too;
//   {0D lo hi} stands where the two bytes it needs lie outside it, spaced like a constant.
//   {10} and {1E} are spaced like constants; {80}, {B2} and the other codes without a keyword,
//   {FF xx} and {FF} leave the spacing state as it was.
// - A body with no bytes lists as the line number and its space.
// - A single or a double whose exponent byte is 0 lists as 0! or 0#, whatever its other bytes.
// - Lower-case letters are separators both ways: a keyword before one gives it no space.
// - Bytes 0x01-0x08, 0x0A, 0x7F (0x09 too) outside strings, REM and DATA text are characters
//   there as well: \xNN (0x09 a tab), separators, not damage.
// - Toward the 255 characters of a body, a byte shown as \xNN counts as the one character the
//   machine shows for it; the text of an escape in braces counts by its characters.
// - ELSE drops the last character printed before it, then gets its space by the state before the
//   drop: only a hand-made body without the ':' sees the difference.
// - Damage is noted where it is shown: an escape wholly beyond the 255-character cut is not.
// - A 0xFC (the backslash) followed by 'x' and two hex digits is written \xFC, so that the text
//   reads back as the bytes it came from.
// - Text files: the text ends at the first 0x1A; a CR or an LF that is not part of CR LF is shown
//   \x0D or \x0A; text after the last CR LF is a line of its own; data holding no 0x1A is listed
//   whole and reported (NoEndMark).
// - Text to bytes: control characters other than tab are refused (they are written \xNN);
//   columns count characters, so an escape \xNN takes four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "basic/tokens.h"

enum class LineEnd { Lf, CrLf };

enum class Damage {
    None,
    Escape,     // a byte shown as an escape in braces: a code with no keyword, 0x10 or 0x1E, a
                // line pointer whose line number lies outside the data
    CutLine,    // the data ends inside a line
    NoEndMark,  // a text file holds no 0x1A
};

struct [[nodiscard]] ListingResult {
    Damage damage = Damage::None;  // the first damage found
    std::size_t damage_at = 0;     // offset in the input: the escaped byte, or the cut line's start
    std::size_t lines = 0;         // lines printed
    bool damaged() const { return damage != Damage::None; }
};

// Where a listing goes, some thousands of bytes at a time (a command writes them out as they come).
class TextSink {
public:
    virtual void put(std::string_view text) = 0;

protected:
    ~TextSink() = default;
};

// The listing of a tokenised program held as a file holds it (offset = address - 1), one line of
// text per program line, each ended by `end`, with the keywords of the dialect's table. Stops at
// a zero link or the end of the data.
ListingResult list_tokenised(std::span<const std::uint8_t> program, TextSink& out, LineEnd end = LineEnd::Lf,
                             Dialect dialect = Dialect::N88);
// The same, appended to out.
ListingResult list_tokenised(std::span<const std::uint8_t> program, std::string& out, LineEnd end = LineEnd::Lf,
                             Dialect dialect = Dialect::N88);

// The lines of a program saved as text: CR LF ends a line, 0x1A the text.
ListingResult list_ascii(std::span<const std::uint8_t> file, TextSink& out, LineEnd end = LineEnd::Lf);
ListingResult list_ascii(std::span<const std::uint8_t> file, std::string& out, LineEnd end = LineEnd::Lf);
