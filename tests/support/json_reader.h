// Reads a JSON document for the tests, strictly (RFC 8259: no trailing commas, no bare control
// characters in strings, strings valid UTF-8), into a tree of values.
//
//   const Json doc = parse_json(out).value();
//   EXPECT_EQ(doc.at("files").items[0].at("name").text, "HELLO");
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixture {

struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // a string's value, or a number as written
    std::vector<Json> items;  // an array's items; an object's member values
    std::vector<std::string> names;  // an object's member names, in document order, beside items

    bool is_null() const { return type == Type::Null; }
    bool has(const std::string& key) const;
    // The member of that key; throws std::out_of_range when there is none.
    const Json& at(const std::string& key) const;
    // A number that is a whole non-negative integer; throws std::domain_error otherwise.
    std::uint64_t count() const;
    // The keys in document order.
    std::vector<std::string> keys() const;
};

// Nothing when text is not one valid JSON document (whitespace around it allowed).
std::optional<Json> parse_json(const std::string& text);

}  // namespace fixture
