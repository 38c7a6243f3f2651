// A small JSON reader for the tests of --json output: parses one document into a tree of values
// that a test can look into. Strict on the grammar, so that a malformed document fails to parse.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct Json {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's value, as UTF-8 with its escapes undone
    std::vector<Json> elements;
    std::map<std::string, Json> members;

    bool is_null() const { return type == Type::Null; }
    bool has(const std::string& key) const { return type == Type::Object && members.count(key) > 0; }
    // The member or element, or a null value when there is none (so that lookups chain).
    const Json& operator[](const std::string& key) const;
    const Json& operator[](std::size_t index) const;
    std::size_t size() const { return type == Type::Object ? members.size() : elements.size(); }
};

// Nothing when text is not exactly one well-formed JSON document (white space around it aside).
std::optional<Json> parse_json(const std::string& text);

}  // namespace fixture
