// One JSON document written as it is built, for the companions' --json output: each object member
// and each element of an array of objects on a line of its own, indented by two spaces a level,
// and an array of scalars on one line. Texts are UTF-8 and are escaped here.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tools {

class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}

    // A value in place: as a member after key(), as an element of an array, or the document.
    void begin_object();
    void end_object();
    // `one_line` for an array of scalars.
    void begin_array(bool one_line = false);
    void end_array();
    void key(const char* name);
    void string(const std::string& utf8);
    void number(long long value);
    void boolean(bool value);
    void null();

    // A member in one call; an empty optional gives null.
    void member(const char* name, const std::string& utf8)
    {
        key(name);
        string(utf8);
    }
    void member(const char* name, long long value)
    {
        key(name);
        number(value);
    }
    void member(const char* name, std::optional<long long> value);
    void flag(const char* name, bool value)
    {
        key(name);
        boolean(value);
    }

private:
    struct Level {
        bool object;
        bool one_line;
        int members = 0;
    };
    void before_value();
    void new_line(std::size_t depth);
    void end(char close);

    std::FILE* out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace tools
