// Program text into a tokenised program for the companions (morvane-put --tokenise,
// morvane-tokenise): the tokeniser's failure as one line naming the text's line and column, and
// what it did that the text does not show as warnings, each one line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "basic/tokeniser.h"
#include "tools/command_line.h"

namespace tools {

// The option that keeps the other dialect's keywords as names, as the companions spell it.
constexpr const char* KEEP_AS_NAMES_OPTION = "keep-as-names";

struct TokenisedText {
    std::vector<std::uint8_t> bytes;    // the program as a file holds it
    std::vector<std::string> warnings;  // "WHERE:LINE:COLUMN: ..." lines, to say once it is stored
};

// The program of the text, or nothing after a failure said on standard error ("WHERE:LINE:COLUMN:
// why; nothing was written"). `where` names the text in the messages.
std::optional<TokenisedText> tokenise_text(const CommandLine& tool, const char* where, std::span<const std::uint8_t> text,
                                           const TokeniseOptions& options);

// Says each warning on standard error.
void say_warnings(const CommandLine& tool, const std::vector<std::string>& warnings);

}  // namespace tools
