/*
 * Turns UTF-8 text into the bytes of an ASCII-saved program, and finds where a tokenised program
 * ends. The text goes line by line into one growing buffer; the first line that fails ends the
 * work with its position and no bytes. The tokenised walk tests each link only for zero and
 * reaches the next line by stepping through the body.
 */
#include "basic/text_file.h"

#include "basic/tokens.h"
#include "common/little_endian.h"
#include "common/n88_file.h"

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

// The column of the first "\x1A" escape in a line, counted in characters; 0 when there is none.
std::size_t end_mark_column(std::string_view line)
{
    std::size_t column = 1;
    // Columns count characters, not bytes: in `é\x1A` the two bytes of é are one step, so the
    // result is 2.
    for (std::size_t at = 0; at < line.size(); ++column) {
        if (line.compare(at, 4, "\\x1A") == 0 || line.compare(at, 4, "\\x1a") == 0) return column;
        // Continuation bytes of UTF-8 belong to the character before them.
        do ++at;
        while (at < line.size() && (static_cast<std::uint8_t>(line[at]) & 0xC0) == 0x80);
    }
    return 0;
}

}  // namespace

AsciiFile ascii_file_from_text(std::string_view text)
{
    AsciiFile file;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        // Without an LF after it, a CR is no line ending and stays for text_to_bytes to judge.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t kept = file.bytes.size();
        const TextResult converted = text_to_bytes(line, file.bytes);
        if (converted.status != TextStatus::Ok) {
            const auto status = converted.status == TextStatus::InvalidUtf8 ? TextFileStatus::InvalidUtf8
                                                                            : TextFileStatus::NotInCharacterSet;
            return {status, number, converted.column, {}};
        }
        // Only the bytes this line added, from kept on, are searched.
        for (std::size_t i = kept; i < file.bytes.size(); ++i)
            if (file.bytes[i] == END_MARK) return {TextFileStatus::EndMarkInLine, number, end_mark_column(line), {}};
        file.bytes.push_back(CR);
        file.bytes.push_back(LF);
    }
    file.bytes.push_back(END_MARK);
    return file;
}

std::optional<std::size_t> tokenised_program_size(std::span<const std::uint8_t> program)
{
    std::size_t at = 0;
    while (at + LINE_NUMBER_AT <= program.size()) {
        if (read_le16(program.data() + at + LINE_LINK_AT) == 0) return at + LINE_NUMBER_AT;
        // Operands are skipped whole, since a byte in them may equal LINE_END without ending the
        // line.
        std::size_t end = at + LINE_BODY_AT;
        while (end < program.size() && program[end] != LINE_END) end += 1 + operand_size(program[end]);
        // An operand cut short by the end of the data also lands here.
        if (end >= program.size()) return std::nullopt;
        at = end + 1;
    }
    return std::nullopt;
}
