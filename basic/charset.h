// The PC-8801's character set: what the machine shows for each byte, as UTF-8, and the way back
// from a line of UTF-8 text to the machine's bytes.
//
// 0x20-0x7E are ASCII but 0x5C, the yen sign; 0xA1-0xDF the half-width katakana U+FF61-U+FF9F;
// 0x80-0x9F and 0xE0-0xF7 block, line and other graphic characters; 0xFC the backslash. Bytes
// with no Unicode equivalent in general use (0xA0, 0xF8-0xFB, 0xFD-0xFF) and the control bytes
// 0x00-0x1F and 0x7F but the tab 0x09 are written \xNN, two upper-case hex digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The yen sign, where ASCII has the backslash, and the backslash.
constexpr std::uint8_t MACHINE_YEN = 0x5C;
constexpr std::uint8_t MACHINE_BACKSLASH = 0xFC;

// True for the bytes whose text is the one ASCII character of the same code: the tab and
// 0x20-0x7E but the yen sign.
constexpr bool shows_as_itself(std::uint8_t b) { return b == 0x09 || (b >= 0x20 && b <= 0x7E && b != MACHINE_YEN); }

// The text of one byte as a character: its UTF-8 bytes (at most 3), or the four characters \xNN.
struct CharText {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
};

// Indexed by the byte; made once, at compile time.
extern const std::array<CharText, 256> CHAR_TEXTS;

inline const CharText& char_text_of(std::uint8_t byte) { return CHAR_TEXTS[byte]; }
inline std::string_view char_text(std::uint8_t byte) { return CHAR_TEXTS[byte].view(); }

// True when the bytes at `next` would turn a backslash (0xFC) written before them into the start
// of an escape: 'x' and two hex digits. Such a 0xFC is written \xFC, so that the text reads back
// as the bytes it came from.
bool starts_escape_text(std::span<const std::uint8_t> next);

// Appends the bytes as text, each through char_text (0xFC as \xFC before an escape's look).
void append_text(std::span<const std::uint8_t> bytes, std::string& out);

enum class [[nodiscard]] TextStatus {
    Ok,
    NotInCharacterSet,  // a character the machine cannot show, or a control character but tab
    InvalidUtf8,        // bytes that are not UTF-8
};

struct [[nodiscard]] TextResult {
    TextStatus status = TextStatus::Ok;
    std::size_t column = 0;  // 1-based, in characters, of the character that failed; 0 when Ok
};

// The machine's bytes for one line of UTF-8 text, appended to out: the reverse of char_text.
// \xNN (hex digits of either case) stands for the byte NN; a backslash that does not start one
// is 0xFC, the yen sign 0x5C. On failure out is left as it was.
TextResult text_to_bytes(std::string_view line, std::vector<std::uint8_t>& out);
