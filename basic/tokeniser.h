// Program text back into a tokenised program, as the machine's line input stores a typed line:
// the other half of the lister, for N88-BASIC and N-BASIC, from the same keyword tables.
//
// The text is UTF-8 in the form the lister prints: the machine's characters through its
// character set, \xNN for a byte by its code. Each line is a line number and a body; the lines
// are kept sorted by number, and where a number is typed twice the later line stands.
//
// What the machine's line input does is followed as the facts of the format give it: the keyword
// lists of each letter in the machine's order, a keyword counting only when no letter, digit or
// '.' follows (but TAB(, SPC(, FN, USR), names in upper case, constants by the machine's own input
// arithmetic, line numbers after GOTO, THEN and the rest. Where those facts leave a point open,
// the tokeniser does what makes a listing read back as itself:
// - The `\` of the text is the byte the lister prints it for: 0xFC inside quotes, REM and DATA
//   text; elsewhere, where the machine drops bytes from 0x80 up, it is the integer division, like
//   `¥` (0x5C), as a keyboard types it.
// - A '.' that no digit follows is stored as the character '.' (the lister prints that byte as
//   '.'); spaces between digits are skipped only where a digit follows them, so that the spaces
//   LIST prints after a constant are stored again.
// - Lower-case `e` and `d` start an exponent as `E` and `D` do; `&h`, `&o` as `&H`, `&O`.
// - Line numbers after GOTO, THEN, ... go on through operators, commas, spaces and any other
//   character but ':', a quote, a keyword that is not an operator, and a name.
// - A line number above 65529, a constant past the largest value, `&H` or `&O` past 0xFFFF and a
//   `%` after a fraction or past 32767 are errors, as is a body of more than 255 characters (LIST
//   never prints a longer one, so every listed line reads back) and a program whose links would
//   pass 0xFFFF.
// - Inside quotes, REM and DATA text the bytes 0x00 and 0x0B-0x1F are refused: the line's walk
//   would read them as a line end or a constant's operands. Elsewhere a control byte is a space.
// - Bytes from 0x80 up outside quotes, REM and DATA text are dropped, as the machine drops them,
//   and reported.
// - After `GO SUB` the character that follows goes with it, as the machine's line input takes it.
// - A keyword of the other dialect that this one lacks (CSAVE in N88-BASIC, WHILE in N-BASIC) is
//   an error naming it, or, when asked, kept as a name and reported.
// - An empty line or one of spaces alone is passed over; a line number alone is a line with an
//   empty body (the lister prints such a line as the number and a space).
// - The program as a file: the lines, the zero link, then the end mark 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic/tokens.h"

enum class [[nodiscard]] TokeniseStatus {
    Ok,
    InvalidUtf8,           // bytes that are not UTF-8
    NotInCharacterSet,     // a character the machine cannot show, or a control character but tab
    ByteNotAllowed,        // 0x00 or 0x0B-0x1F inside quotes, REM or DATA text
    NoLineNumber,          // a line that does not start with one
    LineNumberOutOfRange,  // a line number above 65529, the line's own or one after GOTO
    NumberOutOfRange,      // a constant past the largest single or double, or &H, &O past 0xFFFF
    IntegerOutOfRange,     // a constant marked % past 32767
    FractionInInteger,     // a constant marked % with a point
    LineTooLong,           // a body of more than 255 characters
    OtherDialectKeyword,   // a keyword that only the other dialect has
    ProgramTooLarge,       // the lines do not fit the address space from the dialect's text start
};

// What the tokeniser did that the text does not show: said to the user, the program stored.
enum class TokeniseNoteKind {
    RepeatedLine,      // a line number given again: the later line stands
    KeptAsName,        // a keyword of the other dialect kept as letters of a name
    CharacterDropped,  // a character from 0x80 up outside quotes, REM and DATA text
};

struct TokeniseNote {
    TokeniseNoteKind kind;
    std::size_t line = 0;    // 1-based line of the text (of a repeated number: the line that stands)
    std::size_t column = 0;  // 1-based, in characters; 0 for a repeated line
    std::uint16_t number = 0;  // the program line's number
    std::string_view keyword;  // KeptAsName: the keyword, as the other dialect's table has it
};

struct TokeniseOptions {
    Dialect dialect = Dialect::N88;
    bool keep_other_keywords = false;  // the other dialect's keywords as names, reported
};

struct [[nodiscard]] TokenisedProgram {
    TokeniseStatus status = TokeniseStatus::Ok;
    std::size_t line = 0;      // 1-based line of the text that failed; 0 when Ok
    std::size_t column = 0;    // 1-based, in characters (an escape \xNN takes four)
    std::string_view keyword;  // OtherDialectKeyword: the keyword
    std::vector<std::uint8_t> bytes;  // the program as a file holds it when Ok, empty otherwise
    std::vector<TokeniseNote> notes;
    bool ok() const { return status == TokeniseStatus::Ok; }
};

// The tokenised program of a text. Lines end at LF, a CR right before it dropped; a byte-order
// mark before the first line is passed over.
TokenisedProgram tokenise_program(std::string_view text, const TokeniseOptions& options = {});

// One typed line, number and body, as the machine's line input stores it.
struct [[nodiscard]] TokenisedLine {
    TokeniseStatus status = TokeniseStatus::Ok;
    std::size_t column = 0;
    std::string_view keyword;
    bool empty = false;  // nothing but spaces: no line at all
    std::uint16_t number = 0;
    std::vector<std::uint8_t> body;  // without the line's closing 0x00
    std::vector<TokeniseNote> notes;
};
TokenisedLine tokenise_line(std::string_view line, const TokeniseOptions& options = {});

// A short English description of a status, for messages.
std::string_view tokenise_status_text(TokeniseStatus status);
