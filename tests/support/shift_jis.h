// The console texts of morvane as the tests expect them: readable UTF-8 in the test, converted to
// Shift-JIS (code page 932) by the system's iconv, which shares nothing with the tool.
#pragma once

#include <string>

namespace fixture {

// Throws when iconv is missing or cannot convert the text.
std::string shift_jis(const std::string& utf8);

}  // namespace fixture
