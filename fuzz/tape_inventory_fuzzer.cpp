// Fuzzes the tape inventory of morvane-tape: the input is read as it is (a T88 image when it
// begins with the signature, a raw CMT stream otherwise) and once more as the records of a T88
// image behind the signature, so that every input walks both readers. The listing must not crash,
// its JSON form must be one valid JSON document (checked by the validator below), and its text
// form must end with its summary line.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/fuzz_run.h"
#include "tape/t88_format.h"
#include "common/memory_store.h"
#include "tools/tape_inventory.h"
#include "tools/tape_listing.h"

namespace {

// A strict JSON validator (RFC 8259): one value with whitespace around it, strings of valid
// UTF-8 without bare control characters, escapes and numbers in their grammar.
class Validator {
public:
    explicit Validator(const std::string& s) : s_(s) {}

    // Empty when valid; otherwise where and why it is not.
    std::string check()
    {
        space();
        if (!value(0)) return error();
        space();
        if (i_ != s_.size()) return "text after the document at byte " + std::to_string(i_);
        return "";
    }

private:
    static constexpr int MAX_DEPTH = 32;

    std::string error() const { return "not JSON at byte " + std::to_string(i_); }
    bool more() const { return i_ < s_.size(); }
    char peek() const { return s_[i_]; }
    void space()
    {
        while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++i_;
    }
    bool word(const char* w)
    {
        const std::size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    bool digits()
    {
        const std::size_t from = i_;
        while (more() && peek() >= '0' && peek() <= '9') ++i_;
        return i_ > from;
    }
    bool number()
    {
        if (more() && peek() == '-') ++i_;
        if (more() && peek() == '0')
            ++i_;
        else if (!digits())
            return false;
        if (more() && peek() == '.' && (++i_, !digits())) return false;
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            if (more() && (peek() == '+' || peek() == '-')) ++i_;
            if (!digits()) return false;
        }
        return true;
    }
    bool utf8()
    {
        const auto b = static_cast<unsigned char>(peek());
        const int more_bytes = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : -1;
        if (more_bytes < 0 || i_ + static_cast<std::size_t>(more_bytes) >= s_.size()) return false;
        unsigned c = b & (0x3F >> more_bytes);
        for (int k = 1; k <= more_bytes; ++k) {
            const auto t = static_cast<unsigned char>(s_[i_ + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        if ((more_bytes == 2 && c < 0x800) || (more_bytes == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i_ += static_cast<std::size_t>(more_bytes) + 1;
        return true;
    }
    bool string()
    {
        if (!more() || peek() != '"') return false;
        ++i_;
        while (more()) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            ++i_;
            if (c != '\\') continue;
            if (!more()) return false;
            const char e = s_[i_++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++i_)
                    if (!more() || !std::isxdigit(static_cast<unsigned char>(peek()))) return false;
            } else if (!std::strchr("\"\\/bfnrt", e)) {
                return false;
            }
        }
        return false;
    }
    bool value(int depth)
    {
        if (depth > MAX_DEPTH || !more()) return false;
        switch (peek()) {
        case '{': return members(depth, '}', true);
        case '[': return members(depth, ']', false);
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: return number();
        }
    }
    // An object's members or an array's items up to the closing bracket.
    bool members(int depth, char close, bool keyed)
    {
        ++i_;
        space();
        if (more() && peek() == close) {
            ++i_;
            return true;
        }
        for (;;) {
            space();
            if (keyed) {
                if (!string()) return false;
                space();
                if (!more() || s_[i_++] != ':') return false;
                space();
            }
            if (!value(depth + 1)) return false;
            space();
            if (!more()) return false;
            const char c = s_[i_++];
            if (c == close) return true;
            if (c != ',') return false;
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

// The listing of the tape, in JSON or in text, caught in memory.
std::string listing(const fuzz::Bytes& bytes, bool json)
{
    const MemoryStore tape = MemoryStore::read_only(bytes);
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    if (!out) fuzz::finding("open_memstream failed");
    if (json) {
        JsonListing sink(out, tape_kind(tape), "tape");
        take_inventory(tape, sink);
    } else {
        TextListing sink(out, tape_kind(tape), "tape");
        take_inventory(tape, sink);
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void check(const fuzz::Bytes& file)
{
    const std::string json = listing(file, true);
    if (const std::string problem = Validator(json).check(); !problem.empty()) fuzz::finding(problem.c_str(), json);
    if (json.rfind("{\n  \"version\": ", 0) != 0) fuzz::finding("the JSON does not open with its version", json);
    const std::string text = listing(file, false);
    const std::size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    if (text.empty() || text.back() != '\n' || last == std::string::npos ||
        text.find(" BASIC file", last) == std::string::npos)
        fuzz::finding("the text listing does not end with its summary", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(fuzz::Bytes(data, data + size));
    if (!has_t88_signature({data, size})) {
        fuzz::Bytes t88(T88_SIGNATURE, T88_SIGNATURE + T88_SIGNATURE_SIZE);
        t88.insert(t88.end(), data, data + size);
        check(t88);
    }
    return 0;
}
