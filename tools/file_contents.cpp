/*
 * Judges and converts bytes in memory, without opening a file or a disk. trimmed_contents serves
 * bytes that come off a disk; the other functions serve a host file on its way to one. There
 * choose_kind is the centre: it puts the bytes through the recognisers in a fixed order, weighs
 * the answer against kind_of_extension and compares the two through attribute_of. Nothing is
 * shared between calls, but returned spans point into the caller's bytes, which must outlive them.
 */
#include "tools/file_contents.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "basic/text_file.h"
#include "basic/tokens.h"
#include "common/little_endian.h"
#include "common/n88_program.h"
#include "common/n88_file.h"
#include "disk/d88_format.h"
#include "common/text/charset.h"
#include "common/text/utf8.h"
#include "disk/names.h"

namespace tools {

namespace {

constexpr std::uint32_t LAST_ADDRESS = 0xFFFF;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

bool seven_bit(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

bool ends_with_either_case(std::string_view text, std::string_view lower_suffix)
{
    // Must come before the subtraction below, which would wrap for a shorter text. Only `text` is
    // folded, so the suffix has to be given in lower case.
    if (text.size() < lower_suffix.size()) return false;
    const std::string_view end = text.substr(text.size() - lower_suffix.size());
    return std::equal(end.begin(), end.end(), lower_suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::string_view base_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The result is always a prefix of `bytes`. take_file relies on that: it uses only the size, to
// shorten its own buffer.
std::span<const std::uint8_t> trimmed_contents(std::uint8_t attribute, std::span<const std::uint8_t> bytes)
{
    if ((attribute & (ATTR_TOKENISED | ATTR_MACHINE)) == 0) {
        // Without an end mark the search gives the end of the bytes, and the same expression then
        // keeps them all.
        const auto end = std::find(bytes.begin(), bytes.end(), END_MARK);
        return bytes.first(static_cast<std::size_t>(end - bytes.begin()));
    }
    // Of the three bits the tokenised one must stand alone; with the machine or encrypted bit
    // beside it the file is left whole.
    if ((attribute & (ATTR_TOKENISED | ATTR_MACHINE | ATTR_ENCRYPTED)) == ATTR_TOKENISED) {
        if (const std::optional<std::size_t> size = tokenised_program_size(bytes)) return bytes.first(*size);
    }
    return bytes;
}

std::vector<std::uint8_t> machine_code_file(std::uint16_t load_address, std::span<const std::uint8_t> code)
{
    std::vector<std::uint8_t> file(MACHINE_HEADER_SIZE + code.size());
    write_le16(&file[MACHINE_START_AT], load_address);
    // The end is the last byte loaded: 16 bytes at 0xC000 give 0xC00F. Empty code would give an
    // end below the start, and code running past 0xFFFF would wrap in the cast, hence the caller's
    // duty to rule out both.
    write_le16(&file[MACHINE_END_AT], static_cast<std::uint16_t>(load_address + code.size() - 1));
    std::copy(code.begin(), code.end(), file.begin() + MACHINE_HEADER_SIZE);
    return file;
}

// `text` must not be null. A prefix with nothing after it is not taken as hexadecimal, so "0x" is
// read as decimal and refused at its "x".
std::optional<std::uint16_t> parse_address(const char* text)
{
    const std::string_view t = text;
    int base = 10;
    std::size_t digits = 0;
    if (t.size() > 2 && (t.compare(0, 2, "0x") == 0 || t.compare(0, 2, "0X") == 0 || t.compare(0, 2, "&H") == 0 ||
                         t.compare(0, 2, "&h") == 0)) {
        base = 16;
        digits = 2;
    }
    const std::string_view number = t.substr(digits);
    // Five characters are enough for 65535 and keep the value far from overflowing. Leading zeros
    // count, so "000001" is refused; "0x10000" passes here and fails the range test below.
    if (number.empty() || number.size() > 5) return std::nullopt;
    // strtoul alone would accept leading blanks, a sign or a second 0x, and would stop quietly at
    // the first wrong character.
    const bool valid = std::all_of(number.begin(), number.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
    if (!valid) return std::nullopt;
    const unsigned long value = std::strtoul(std::string(number).c_str(), nullptr, base);
    if (value > LAST_ADDRESS) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

AsciiFile ascii_file_of_text(std::span<const std::uint8_t> bytes)
{
    std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A byte-order mark that some editors put first is no character of the text.
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    // substr clamps its length, so a text shorter than the mark compares unequal instead of being
    // read past its end.
    if (utf8.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) utf8.remove_prefix(BYTE_ORDER_MARK.size());
    return ascii_file_from_text(utf8);
}

// Several kinds share one attribute, and choose_kind depends on this when it asks whether the
// extension was overruled.
std::uint8_t attribute_of(FileKind kind)
{
    switch (kind) {
    case FileKind::Text:
    case FileKind::Ascii:
    case FileKind::AsciiUnended: return ATTR_TEXT;
    case FileKind::Tokenised: return ATTR_TOKENISED;
    case FileKind::Machine:
    case FileKind::MachineCode: return ATTR_MACHINE;
    }
    return ATTR_TOKENISED;
}

// A name that is nothing but ".bas" counts as having the extension, although default_file_name
// treats a leading dot as part of the name.
std::optional<FileKind> kind_of_extension(std::string_view host_path)
{
    const std::string_view name = base_name(host_path);
    if (ends_with_either_case(name, ".bas")) return FileKind::Tokenised;
    if (ends_with_either_case(name, ".asc")) return FileKind::Ascii;
    if (ends_with_either_case(name, ".txt")) return FileKind::Text;
    if (ends_with_either_case(name, ".bin")) return FileKind::Machine;
    return std::nullopt;
}

namespace {

// Lines that end in CR LF, with no 0x00 and no CR or LF but in such a pair.
bool crlf_lines(std::span<const std::uint8_t> text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b == 0x00) return false;
        // CR and LF are each checked against their neighbour, so CR CR LF fails at its first CR
        // and a lone LF fails too.
        if (b == CR && (i + 1 == text.size() || text[i + 1] != LF)) return false;
        if (b == LF && (i == 0 || text[i - 1] != CR)) return false;
    }
    // The loop has shown that every LF follows a CR, so looking at the last byte is enough to tell
    // that the last line is ended.
    return text.empty() || text.back() == LF;
}

}  // namespace

namespace {

// A tokenised N88-BASIC program whose first line ends right before the address its link gives
// (file offset = address - 1) and whose lines lead to the zero link.
bool first_link_holds(std::span<const std::uint8_t> program)
{
    // The walk below has no bounds test of its own; it relies on tokenised_program_size having
    // found the program complete.
    if (program.size() < LINE_BODY_AT || !tokenised_program_size(program)) return false;
    // Operands are stepped over whole, since a byte inside one may equal LINE_END without ending
    // the line. With a first line of 25 bytes, `end` stops at offset 24, and 24 + 1 + 1 gives 26,
    // the link 0x001A.
    std::size_t end = LINE_BODY_AT;
    while (program[end] != LINE_END) end += 1 + operand_size(program[end]);
    return end + 1 + N88_TEXT_START == read_le16(program.data() + LINE_LINK_AT);
}

}  // namespace

bool is_ascii_save(std::span<const std::uint8_t> bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), END_MARK);
    if (end == bytes.end()) return false;
    // A save of no lines is 0x1A alone; a program whose first line is 25 bytes long opens with
    // its link 0x001A, the same byte.
    if (end == bytes.begin()) return !first_link_holds(bytes);
    return crlf_lines(bytes.first(static_cast<std::size_t>(end - bytes.begin())));
}

// An end mark anywhere rules the bytes out, so nothing passes both this and is_ascii_save.
bool is_ascii_text(std::span<const std::uint8_t> bytes)
{
    return !bytes.empty() && std::find(bytes.begin(), bytes.end(), END_MARK) == bytes.end() && crlf_lines(bytes);
}

bool is_machine_code_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= MACHINE_HEADER_SIZE) return false;
    const std::uint16_t start = read_le16(&bytes[MACHINE_START_AT]);
    const std::uint16_t end = read_le16(&bytes[MACHINE_END_AT]);
    if (end < start) return false;
    // Counted in a wider type because 0x0000 to 0xFFFF is 65536 bytes, which 16 bits cannot hold.
    const std::size_t inclusive = static_cast<std::size_t>(end - start) + 1;
    const std::size_t after = bytes.size() - MACHINE_HEADER_SIZE;
    // For 0xC000 to 0xC00F `inclusive` is 16. As few as 15 bytes may follow the header, when the
    // end is one past the code, and at most 16 + SECTOR_SIZE - 1, when the last sector's rest came
    // along. Adding on the left avoids a subtraction that could wrap.
    return after + 1 >= inclusive && after < inclusive + SECTOR_SIZE;
}

KindChoice choose_kind(std::string_view host_path, std::span<const std::uint8_t> bytes)
{
    const std::optional<FileKind> named = kind_of_extension(host_path);
    const bool text = ascii_file_of_text(bytes).status == TextFileStatus::Ok;
    std::optional<KindChoice> choice;
    // The machine-code test looks only at two addresses and a length, so other bytes may pass it
    // by chance. It goes first only when the name says .bin, and otherwise waits until the
    // stricter tests have failed. Plain ASCII lines in CR LF can be both text and an unended save:
    // a .asc name makes them the save, any other name text.
    if (named == FileKind::Machine && is_machine_code_file(bytes))
        choice = {FileKind::Machine, "a machine-code file", std::nullopt};
    else if (is_ascii_save(bytes))
        choice = {FileKind::Ascii, "an ASCII save", std::nullopt};
    else if (tokenised_program_size(bytes))
        choice = {FileKind::Tokenised, "a tokenised program", std::nullopt};
    else if (is_ascii_text(bytes) && (!text || (named == FileKind::Ascii && seven_bit(bytes))))
        choice = {FileKind::AsciiUnended, "an ASCII save without its end mark", std::nullopt};
    else if (text)
        choice = {FileKind::Text, "UTF-8 text", std::nullopt};
    else if (is_machine_code_file(bytes))
        choice = {FileKind::Machine, "a machine-code file", std::nullopt};
    else if (named == FileKind::Ascii || named == FileKind::Text)
        choice = {FileKind::Text, nullptr, std::nullopt};
    else
        choice = {FileKind::Tokenised, nullptr, std::nullopt};
    // Attributes are compared, not kinds: UTF-8 text in a .asc file overrules nothing, as both are
    // stored as 0x00, but an ASCII save in a .bas file does, 0x00 against 0x80.
    if (named && attribute_of(*named) != attribute_of(choice->kind)) choice->overruled = named;
    return *choice;
}

std::optional<NameKey> default_file_name(std::string_view host_path)
{
    std::string_view stem = base_name(host_path);
    // A leading dot starts a hidden file's name, not an extension.
    const std::size_t dot = stem.rfind('.');
    // Only the last dot cuts, so "game.v2.bas" leaves "game.v2", which is stored as "GAME.V".
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    NameKey key;
    // Blanks pad a short name, and they stay in the extension, which is never filled in here.
    key.fill(' ');
    std::size_t used = 0;
    // `at` counts the bytes of the UTF-8 path and `used` those of the key; they drift apart at a
    // katakana, three bytes there and one here.
    for (std::size_t at = 0; at < stem.size() && used < DIR_NAME_BYTES; ++used) {
        const auto c = static_cast<std::uint8_t>(stem[at]);
        if (c < 0x80) {
            // The byte itself, whatever it is: the name's check tells what the machine refuses.
            key[used] = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
            ++at;
            continue;
        }
        // Beyond ASCII only the half-width katakana have a byte.
        const std::optional<Utf8Decoded> kana = decode_utf8(stem, at);
        if (!kana || kana->c < KATAKANA_UNICODE_FIRST || kana->c > KATAKANA_UNICODE_LAST) return std::nullopt;
        // The range test above is what allows this result to be used without a check of its own.
        key[used] = *machine_byte(kana->c);
        at += kana->size;
    }
    return key;
}

}  // namespace tools
