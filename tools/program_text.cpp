/*
 * Turns UTF-8 program text into the bytes of a tokenised BASIC file, and the tokeniser's status
 * and notes into lines for the user. A failure is reported at once and gives an empty optional,
 * while the notes of a successful run are only collected as strings for the caller to pass to
 * say_warnings later. The failure lines say that nothing was written, so a caller has to tokenise
 * before it writes.
 */
#include "tools/program_text.h"

#include <cstdio>
#include <string_view>

#include "common/text/format.h"

namespace tools {

namespace {

// This and other_dialect treat every value but N as N88, so a third dialect would need both
// changed.
const char* dialect_title(Dialect dialect) { return dialect == Dialect::N ? "N-BASIC" : "N88-BASIC"; }

Dialect other_dialect(Dialect dialect) { return dialect == Dialect::N ? Dialect::N88 : Dialect::N; }

std::string why_not(const TokenisedProgram& p, const TokeniseOptions& options)
{
    // With N88 chosen, the keyword is reported as N-BASIC's and N88-BASIC as lacking it. The
    // precision of %.*s must be an int, hence the cast of the size.
    if (p.status == TokeniseStatus::OtherDialectKeyword)
        return format_text("%.*s is a keyword of %s that %s has no token for (--%s keeps it as a name)",
                           static_cast<int>(p.keyword.size()), p.keyword.data(), dialect_title(other_dialect(options.dialect)),
                           dialect_title(options.dialect), KEEP_AS_NAMES_OPTION);
    if (p.status == TokeniseStatus::InvalidUtf8)
        return "bytes that are not UTF-8 (the machine's own characters are written through its character set, or "
               "as \\xNN)";
    return std::string(tokenise_status_text(p.status));
}

}  // namespace

std::optional<TokenisedText> tokenise_text(const CommandLine& tool, const char* where, std::span<const std::uint8_t> text,
                                           const TokeniseOptions& options)
{
    const std::string_view utf8(reinterpret_cast<const char*>(text.data()), text.size());
    TokenisedProgram p = tokenise_program(utf8, options);
    if (!p.ok()) {
        // Size is a fault of the whole program, so this message gives no line or column; why_not
        // words the other failures.
        if (p.status == TokeniseStatus::ProgramTooLarge)
            fail(tool, "%s: the program does not fit the %s text area (from 0x%04X up to 0xFFFF); nothing was written",
                 where, dialect_title(options.dialect), text_start(options.dialect));
        else
            fail(tool, "%s:%zu:%zu: %s; nothing was written", where, p.line, p.column, why_not(p, options).c_str());
        return std::nullopt;
    }
    // A program of no lines: the zero link and the end mark alone.
    if (p.bytes.size() <= LINE_NUMBER_AT + 1) {
        fail(tool, "%s: holds no program line; nothing was written", where);
        return std::nullopt;
    }
    TokenisedText out;
    for (const TokeniseNote& n : p.notes) {
        switch (n.kind) {
        case TokeniseNoteKind::RepeatedLine:
            out.warnings.push_back(format_text("%s:%zu: line %u is given again; this later one stands", where, n.line,
                                               static_cast<unsigned>(n.number)));
            break;
        case TokeniseNoteKind::KeptAsName:
            out.warnings.push_back(format_text("%s:%zu:%zu: %.*s, a keyword of %s that %s lacks, is kept as a name", where,
                                               n.line, n.column, static_cast<int>(n.keyword.size()), n.keyword.data(),
                                               dialect_title(other_dialect(options.dialect)), dialect_title(options.dialect)));
            break;
        case TokeniseNoteKind::CharacterDropped:
            out.warnings.push_back(format_text("%s:%zu:%zu: a character outside quotes, REM and DATA is dropped, as the "
                                               "machine's line input drops it",
                                               where, n.line, n.column));
            break;
        }
    }
    out.bytes = std::move(p.bytes);
    return out;
}

void say_warnings(const CommandLine& tool, const std::vector<std::string>& warnings)
{
    // Each warning already starts with its place in the text, so only the program's name is put
    // before it.
    for (const std::string& w : warnings) std::fprintf(stderr, "%s: %s\n", tool.program, w.c_str());
}

}  // namespace tools
