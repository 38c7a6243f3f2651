// What the hardening tests share: the outcome lines of a run's console, read back into names, and
// the tape of several programs that they copy.
#pragma once

#include <string>
#include <vector>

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
inline Bytes basic_program(int lines, char letter)
{
    Bytes out;
    std::uint16_t address = 0x8021;
    for (int i = 1; i <= lines; ++i) {
        const Bytes body = {0x91, '"', static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(letter), '"', 0x00};
        address = static_cast<std::uint16_t>(address + 4 + body.size());
        out.push_back(static_cast<std::uint8_t>(address));
        out.push_back(static_cast<std::uint8_t>(address >> 8));
        out.push_back(static_cast<std::uint8_t>(i * 10));
        out.push_back(static_cast<std::uint8_t>((i * 10) >> 8));
        out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x1A});
    return out;
}

// The same as text, as BASIC saves it with ,A.
inline Bytes text_program(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i) text += std::to_string(i * 10) + " PRINT \"TEXT\"\r\n";
    Bytes out(text.begin(), text.end());
    out.push_back(0x1A);
    return out;
}

}  // namespace hardening
