/*
 * Parses JSON text by recursive descent into a tree, and looks values up in it. One index moves
 * forward through the text and is never set back: each routine consumes what it recognises, and a
 * false from any of them passes straight up and ends the parse with no value. Lookups return
 * references into the tree, or to one shared null value when nothing matches.
 */
#include "tests/support/json.h"

#include <cctype>
#include <cstdlib>

namespace fixture {

namespace {

// Being static, it outlives every tree, so a failed lookup can return a reference to it. A missing
// member and one that is present but null look alike through operator[]; has() tells them apart.
const Json NULL_VALUE{};

// The lead byte carries the length and the top bits, and each following byte six more: 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, unsigned long c)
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

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    std::optional<Json> document()
    {
        Json v;
        space();
        if (!value(v, 0)) return std::nullopt;
        space();
        // Anything left over means a second value or stray characters, so "1 2" is refused.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion, so deeply nested input fails to parse instead of exhausting the stack.
    // The outermost value is at depth 0.
    static constexpr int MAX_DEPTH = 64;

    // The first character alone settles the type. v must be freshly made, since the null case sets
    // nothing and the false case relies on the default of boolean.
    bool value(Json& v, int depth)
    {
        if (i_ >= s_.size() || depth > MAX_DEPTH) return false;
        switch (s_[i_]) {
        case '{': return object(v, depth);
        case '[': return array(v, depth);
        case '"': v.type = Json::Type::String; return string(v.text);
        case 't': v.type = Json::Type::Boolean; v.boolean = true; return word("true");
        case 'f': v.type = Json::Type::Boolean; return word("false");
        case 'n': return word("null");
        // Any other character lands here too, and is refused by number() for want of a digit.
        default: v.type = Json::Type::Number; return number(v.number);
        }
    }

    bool object(Json& v, int depth)
    {
        v.type = Json::Type::Object;
        ++i_;
        space();
        if (take('}')) return true;
        for (;;) {
            space();
            std::string key;
            // string() insists on the opening quote, so the '}' after a trailing comma fails here.
            if (!string(key)) return false;
            space();
            if (!take(':')) return false;
            space();
            Json member;
            if (!value(member, depth + 1)) return false;
            if (!v.members.emplace(key, std::move(member)).second) return false;  // a key given twice
            space();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    bool array(Json& v, int depth)
    {
        v.type = Json::Type::Array;
        ++i_;
        space();
        if (take(']')) return true;
        for (;;) {
            space();
            Json element;
            if (!value(element, depth + 1)) return false;
            v.elements.push_back(std::move(element));
            space();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    // The length is checked once for all four digits, so the loop can index without testing for
    // the end.
    bool hex4(unsigned long& out)
    {
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            // Setting bit 0x20 folds a capital onto its small letter: 'C' becomes 'c', giving 2 +
            // 10 = 12.
            out = out * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    }

    bool string(std::string& out)
    {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            // The cast matters where char is signed: bytes of 0x80 and up would otherwise be
            // negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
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
                unsigned long c1 = 0;
                if (!hex4(c1)) return false;
                // A high surrogate counts only with a low one right behind it: D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Either half alone is refused.
                if (c1 >= 0xD800 && c1 < 0xDC00) {
                    unsigned long c2 = 0;
                    if (!take('\\') || !take('u') || !hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                } else if (c1 >= 0xDC00 && c1 < 0xE000) {
                    return false;
                }
                append_utf8(out, c1);
                break;
            }
            default: return false;
            }
        }
        // The text ran out before the closing quote.
        return false;
    }

    bool number(double& out)
    {
        const std::size_t start = i_;
        take('-');
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 left behind
        // is refused by whichever caller comes next.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            // One sign at most: '-' is tried only when there was no '+'.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        // The grammar has been checked by now, so strtod sees only a well-formed number and its
        // looser forms, such as hex or "inf", never get through.
        out = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
        return true;
    }

    bool digits()
    {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > start;
    }

    bool word(const char* w)
    {
        const std::string ws = w;
        // compare() stops at the end of the text, so a cut-short "tru" simply differs.
        if (s_.compare(i_, ws.size(), ws) != 0) return false;
        i_ += ws.size();
        return true;
    }

    bool take(char c)
    {
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }

    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // A reference, not a copy: the text must outlive the parser, as it does within parse_json().
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const
{
    // A wrong type gives the null value as well, so a chain of lookups can run through a value
    // that is no object.
    if (type != Type::Object) return NULL_VALUE;
    auto it = members.find(key);
    return it == members.end() ? NULL_VALUE : it->second;
}

const Json& Json::operator[](std::size_t index) const
{
    return type == Type::Array && index < elements.size() ? elements[index] : NULL_VALUE;
}

std::optional<Json> parse_json(const std::string& text) { return Parser(text).document(); }

}  // namespace fixture
