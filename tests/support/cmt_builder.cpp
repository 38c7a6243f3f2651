#include "tests/support/cmt_builder.h"

#include <stdexcept>

#include "tests/support/t88_builder.h"

namespace fixture {

BasicProgram::BasicProgram(std::uint16_t load_address) : next_address_(load_address) {}

BasicProgram& BasicProgram::line(std::uint16_t number, const Bytes& tokens)
{
    next_address_ = static_cast<std::uint16_t>(next_address_ + 4 + tokens.size() + 1);
    // A zero link would end the program here.
    if (next_address_ == 0) throw std::logic_error("fixture: a line link wrapped round to zero");
    const std::uint8_t start[] = {static_cast<std::uint8_t>(next_address_), static_cast<std::uint8_t>(next_address_ >> 8),
                                  static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
    lines_.insert(lines_.end(), std::begin(start), std::end(start));
    lines_.insert(lines_.end(), tokens.begin(), tokens.end());
    lines_.push_back(0x00);
    return *this;
}

BasicProgram& BasicProgram::after_end(std::uint8_t first, std::uint8_t second)
{
    after_[0] = first;
    after_[1] = second;
    return *this;
}

Bytes BasicProgram::lines() const { return lines_; }

Bytes BasicProgram::tape_bytes() const
{
    Bytes b = lines_;
    b.insert(b.end(), {0x00, 0x00, after_[0], after_[1]});
    return b;
}

Bytes BasicProgram::file_bytes() const
{
    Bytes b = tape_bytes();
    b.push_back(0x1A);
    return b;
}

CmtStream& CmtStream::raw(const Bytes& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CmtStream& CmtStream::header(const std::string& name) { return raw(tape_header(name)); }

CmtStream& CmtStream::program(const std::string& name, const BasicProgram& program)
{
    return header(name).raw(program.tape_bytes());
}

Bytes print_program(int lines, const std::string& text)
{
    Bytes tokens{0x91, '"'};
    tokens.insert(tokens.end(), text.begin(), text.end());
    tokens.push_back('"');
    BasicProgram program;
    for (int i = 1; i <= lines; ++i) program.line(static_cast<std::uint16_t>(i * 10), tokens);
    return program.file_bytes();
}

Bytes text_program(int lines, const std::string& text)
{
    std::string listing;
    for (int i = 1; i <= lines; ++i) listing += std::to_string(i * 10) + " PRINT \"" + text + "\"\r\n";
    Bytes out(listing.begin(), listing.end());
    out.push_back(0x1A);
    return out;
}

}  // namespace fixture
