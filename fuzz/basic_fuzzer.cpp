// Fuzzes the BASIC lister: the input is listed as a tokenised program and as a text program.
// Beyond not crashing and not reading past the input (the sanitizers see to that), each listing
// must be valid UTF-8 with one line end for each line it reports, and every line of the text
// listing must turn back into the bytes it was made from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/charset.h"
#include "basic/listing.h"

namespace {

[[noreturn]] void finding(const char* check, const std::string& detail = "")
{
    std::fprintf(stderr, "\n*** %s%s%s\n", check, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The offset of the first byte that breaks UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF), or npos.
std::size_t invalid_utf8_at(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t c = 0, min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; min = 0x10000; }
        else return i;
        if (s.size() - i < n) return i;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return i;
            c = c << 6 | (cont & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += n;
    }
    return std::string_view::npos;
}

void check_listing(const char* what, const std::string& text, const ListingResult& result)
{
    if (const std::size_t at = invalid_utf8_at(text); at != std::string_view::npos)
        finding(what, "not UTF-8 at offset " + std::to_string(at));
    std::size_t ends = 0;
    for (char c : text) ends += c == '\n';
    if (ends != result.lines)
        finding(what, std::to_string(result.lines) + " lines reported, " + std::to_string(ends) + " line ends");
}

// The lines of a text program as its bytes hold them: up to the first 0x1A, split at CR LF.
std::vector<std::span<const std::uint8_t>> text_lines(std::span<const std::uint8_t> file)
{
    std::vector<std::span<const std::uint8_t>> lines;
    std::size_t size = 0;
    while (size < file.size() && file[size] != 0x1A) ++size;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (file[i] == 0x0D && file[i + 1] == 0x0A) {
            lines.push_back(file.subspan(start, i - start));
            start = i + 2;
            ++i;
        }
    if (start < size) lines.push_back(file.subspan(start, size - start));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    std::string tokenised;
    check_listing("tokenised listing", tokenised, list_tokenised(input, tokenised));

    std::string text;
    const ListingResult result = list_ascii(input, text);
    check_listing("text listing", text, result);
    const auto lines = text_lines(input);
    if (lines.size() != result.lines) finding("text listing", "line count differs from the CR LF count");
    std::size_t at = 0;
    for (const auto& line : lines) {
        const std::size_t end = text.find('\n', at);
        std::vector<std::uint8_t> back;
        const TextResult r = text_to_bytes(std::string_view(text).substr(at, end - at), back);
        if (r.status != TextStatus::Ok) finding("a listed line does not read back", "column " + std::to_string(r.column));
        if (!std::equal(back.begin(), back.end(), line.begin(), line.end()))
            finding("a listed line reads back as other bytes");
        at = end + 1;
    }
    return 0;
}
