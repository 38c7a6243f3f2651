/*
 * Streams JSON text to a stdio file as the calls arrive, keeping only a stack of the open objects
 * and arrays. Each value passes through before_value(), which takes commas and line breaks from
 * the top level's count; key() does the same for an object's member and sets a flag that keeps the
 * value on the key's line. The caller must open an object before key() and pair each begin with
 * its own end, as nothing here checks it.
 */
#include "tools/json_writer.h"

#include "common/text/format.h"

namespace tools {

void JsonWriter::new_line(std::size_t depth)
{
    std::fputc('\n', out_);
    for (std::size_t i = 0; i < depth; ++i) std::fputs("  ", out_);
}

// Writes what separates a value from the one before it in its array; a member's value follows
// its key directly.
void JsonWriter::before_value()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    // The count rises for the first element too, so a count above 1 below means a comma has just
    // been written.
    if (level.members++ > 0) std::fputc(',', out_);
    if (level.one_line) {
        if (level.members > 1) std::fputc(' ', out_);
    } else {
        new_line(levels_.size());
    }
}

void JsonWriter::key(const char* name)
{
    Level& level = levels_.back();
    if (level.members++ > 0) std::fputc(',', out_);
    new_line(levels_.size());
    std::fprintf(out_, "\"%s\": ", json_escape(name).c_str());
    after_key_ = true;
}

void JsonWriter::begin_object()
{
    before_value();
    std::fputc('{', out_);
    levels_.push_back({true, false});
}

void JsonWriter::begin_array(bool one_line)
{
    before_value();
    std::fputc('[', out_);
    levels_.push_back({false, one_line});
}

void JsonWriter::end(char close)
{
    const Level level = levels_.back();
    levels_.pop_back();
    // The level is popped first, so the indent is its parent's and the bracket lines up with the
    // line that opened it.
    if (level.members > 0 && !level.one_line) new_line(levels_.size());
    std::fputc(close, out_);
    if (levels_.empty()) std::fputc('\n', out_);
}

void JsonWriter::end_object() { end('}'); }
void JsonWriter::end_array() { end(']'); }

void JsonWriter::string(const std::string& utf8)
{
    before_value();
    std::fprintf(out_, "\"%s\"", json_escape(utf8).c_str());
}

void JsonWriter::number(long long value)
{
    before_value();
    std::fprintf(out_, "%lld", value);
}

void JsonWriter::boolean(bool value)
{
    before_value();
    std::fputs(value ? "true" : "false", out_);
}

void JsonWriter::null()
{
    before_value();
    std::fputs("null", out_);
}

void JsonWriter::member(const char* name, std::optional<long long> value)
{
    key(name);
    if (value)
        number(*value);
    else
        null();
}

}  // namespace tools
