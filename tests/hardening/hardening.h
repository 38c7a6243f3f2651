// What the hardening tests share: the outcome lines of a run's console, read back into names, and
// the tape of several programs that they copy.
#pragma once

#include <string>
#include <vector>

#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/shift_jis.h"
#include "tests/support/t88_builder.h"

namespace hardening {

using fixture::Bytes;

struct Outcome {
    bool stored;       // "書き込み完了", or else "書き込み失敗"
    std::string name;  // the name the file was stored, or was to be stored, under
};

struct Outcomes {
    std::vector<Outcome> in_order;    // every outcome line, in console order
    std::vector<std::string> stored;  // the names of the "書き込み完了" lines
    std::vector<std::string> failed;  // the names of the "書き込み失敗" lines
    bool finished = false;            // the run closed with its completion line
};

inline Outcomes outcomes_of(const std::string& console)
{
    static const std::string done = fixture::shift_jis("書き込み完了 : ");
    static const std::string failed = fixture::shift_jis("書き込み失敗 : ");
    static const std::string finished = fixture::shift_jis("完了しました");
    Outcomes out;
    std::size_t start = 0;
    while (start < console.size()) {
        std::size_t end = console.find('\n', start);
        if (end == std::string::npos) end = console.size();
        const std::string line = console.substr(start, end - start);
        if (std::size_t at = line.find(done); at != std::string::npos) {
            out.in_order.push_back({true, line.substr(at + done.size())});
            out.stored.push_back(out.in_order.back().name);
        } else if (std::size_t at2 = line.find(failed); at2 != std::string::npos) {
            out.in_order.push_back({false, line.substr(at2 + failed.size())});
            out.failed.push_back(out.in_order.back().name);
        }
        if (line == finished) out.finished = true;
        start = end + 1;
    }
    return out;
}

// A tokenised N88-BASIC program of `lines` lines of PRINT"..." as it stands on tape and on disk:
// lines, the zero link, two bytes, the end mark.
inline Bytes basic_program(int lines, char letter) { return fixture::print_program(lines, std::string(2, letter)); }

// The same as text, as BASIC saves it with ,A.
inline Bytes text_program(int lines) { return fixture::text_program(lines, "TEXT"); }

}  // namespace hardening
