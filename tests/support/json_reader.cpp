/*
 * Parses JSON text by recursive descent into a tree that keeps document order, and answers lookups
 * on it. A single index advances through the text, and a false from any routine ends the whole
 * parse with no value. Arrays and objects both store their values in items; an object also stores
 * its keys in names, and the two lists must stay the same length because lookups pair them by
 * position. Numbers are kept as written and converted only when a count is asked for.
 */
#include "tests/support/json_reader.h"

#include <cstdlib>

namespace fixture {

namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    std::optional<Json> document()
    {
        Json v;
        skip_space();
        if (!value(v, 0)) return std::nullopt;
        skip_space();
        // Text after the first value, other than white space, makes the document invalid.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    // A value nested deeper than this fails the parse, which keeps the recursion from running
    // through the stack.
    static constexpr int MAX_DEPTH = 64;

    void skip_space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool literal(const char* word)
    {
        const std::string w = word;
        // A word cut off by the end of the text compares unequal, so no separate length check is
        // needed. The index moves only on a match.
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Dispatches on the first character without consuming it; the routine called does that. v has
    // to be new, because a null leaves it untouched.
    bool value(Json& v, int depth)
    {
        if (depth > MAX_DEPTH || i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.type = Json::Type::String;
            return string(v.text);
        }
        if (c == 't' || c == 'f') {
            v.type = Json::Type::Bool;
            v.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return literal("null");
        // Whatever starts no other value is tried as a number, which refuses it unless it begins
        // with '-' or a digit.
        return number(v);
    }
    bool digits()
    {
        const std::size_t from = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > from;
    }
    bool number(Json& v)
    {
        const std::size_t from = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        // After a leading 0 no more digits are taken, so "012" stops at the 1 and is refused by
        // the caller.
        if (i_ < s_.size() && s_[i_] == '0')
            ++i_;
        else if (!digits())
            return false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return false;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        v.type = Json::Type::Number;
        // Keeping the spelling avoids rounding: a large integer stays exact, and 1.0 stays
        // distinct from 1.
        v.text = s_.substr(from, i_ - from);
        return true;
    }
    // Takes a code point with surrogates already ruled out or joined. 0xE9, for one, is split into
    // 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
    static void put_utf8(std::string& out, unsigned c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool hex4(unsigned& out)
    {
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            // Each digit shifts the earlier ones up by four bits, so "00e9" builds 0xE9.
            out <<= 4;
            if (h >= '0' && h <= '9') out |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') out |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') out |= static_cast<unsigned>(h - 'A' + 10);
            else return false;
        }
        return true;
    }
    // One UTF-8 sequence from i_, shortest form, no surrogates.
    bool utf8(std::string& out)
    {
        // The caller has checked that i_ is inside the text and that the byte there is 0x80 or
        // more.
        const auto b = static_cast<unsigned char>(s_[i_]);
        int more = 0;
        unsigned c = 0;
        // The lead byte fixes the length. C0 and C1 could only begin an overlong form and F5
        // upwards would exceed 0x10FFFF, so they are refused here, as is a stray continuation
        // byte.
        if (b >= 0xC2 && b <= 0xDF) { more = 1; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { more = 2; c = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { more = 3; c = b & 0x07; }
        else return false;
        // The last byte of the sequence is at i_ + more, which must still be inside the text.
        if (i_ + static_cast<std::size_t>(more) >= s_.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto t = static_cast<unsigned char>(s_[i_ + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        // Catches what the lead byte can't show: E0 80 AF decodes to 0x2F, which fits in one byte,
        // and ED A0 80 to the surrogate 0xD800.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        // The checked bytes are copied unchanged; the decoded value served only for the checks.
        out.append(s_, i_, static_cast<std::size_t>(more) + 1);
        i_ += static_cast<std::size_t>(more) + 1;
        return true;
    }
    bool string(std::string& out)
    {
        // Steps over the opening quote without looking, so callers must have seen it first, as
        // value() and object() do.
        ++i_;
        for (;;) {
            if (i_ >= s_.size()) return false;
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            // utf8() moves the index past the whole sequence itself, hence the continue before the
            // increment below.
            if (c >= 0x80) {
                if (!utf8(out)) return false;
                continue;
            }
            ++i_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned u;
                if (!hex4(u)) return false;
                if (u >= 0xD800 && u <= 0xDBFF) {
                    unsigned low;
                    // The second escape must follow at once. D834 DD1E joins to 0x10000 + (0x34 <<
                    // 10) + 0x11E = 0x1D11E.
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    return false;
                }
                put_utf8(out, u);
                break;
            }
            default: return false;
            }
        }
    }
    bool array(Json& v, int depth)
    {
        v.type = Json::Type::Array;
        ++i_;
        skip_space();
        // Only an empty array may close here; after a comma the loop demands another value, so
        // "[1,]" fails.
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            Json item;
            skip_space();
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            skip_space();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ']') {
                ++i_;
                return true;
            }
            // Reads the separator and steps past it in one go; the end of the text was ruled out
            // above.
            if (s_[i_++] != ',') return false;
        }
    }
    bool object(Json& v, int depth)
    {
        v.type = Json::Type::Object;
        ++i_;
        skip_space();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            // The quote is tested here because string() takes it for granted.
            if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
            skip_space();
            if (i_ >= s_.size() || s_[i_++] != ':') return false;
            skip_space();
            Json member;
            if (!value(member, depth + 1)) return false;
            // Name and value are added together, and only once the value has parsed, so both lists
            // keep step. A repeated key is kept as a further entry.
            v.names.push_back(std::move(key));
            v.items.push_back(std::move(member));
            skip_space();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '}') {
                ++i_;
                return true;
            }
            if (s_[i_++] != ',') return false;
        }
    }

    // Refers to the caller's text, which has to stay alive while the parser is in use.
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

bool Json::has(const std::string& key) const
{
    for (const std::string& n : names)
        if (n == key) return true;
    return false;
}

const Json& Json::at(const std::string& key) const
{
    // Searches from the front, so the first of several equal keys wins. On anything but an object
    // names is empty, and the lookup throws.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return items[i];
    throw std::out_of_range("no JSON member " + key);
}

std::uint64_t Json::count() const
{
    // Works on the spelling, so "-1", "1.0" and "1e3" are all refused, even where the value is
    // whole.
    if (type != Type::Number || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::domain_error("not a whole number: " + text);
    return std::strtoull(text.c_str(), nullptr, 10);
}

std::vector<std::string> Json::keys() const { return names; }

std::optional<Json> parse_json(const std::string& text) { return Parser(text).document(); }

}  // namespace fixture
