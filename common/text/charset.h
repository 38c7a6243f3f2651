// The PC-8801's character set, both ways: the character the machine shows for each byte, the
// byte of each such character, and the text form the lister writes and reads back.
//
// 0x20-0x7E are ASCII but 0x5C, the yen sign; 0xA1-0xDF the half-width katakana U+FF61-U+FF9F;
// 0x80-0x9F and 0xE0-0xF7 block, line and other graphic characters; 0xFC the backslash. The
// control bytes 0x00-0x1F and 0x7F, and 0xA0, 0xF8-0xFB, 0xFD-0xFF, have no character in general
// use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/utf8.h"

// The yen sign, where ASCII has the backslash, and the backslash.
constexpr std::uint8_t MACHINE_YEN = 0x5C;
constexpr std::uint8_t MACHINE_BACKSLASH = 0xFC;
constexpr char32_t YEN_SIGN = 0x00A5;
constexpr std::uint8_t MACHINE_TAB = 0x09;

// Half-width katakana: 0xA1-0xDF are U+FF61-U+FF9F in order.
constexpr std::uint8_t KATAKANA_FIRST = 0xA1;
constexpr std::uint8_t KATAKANA_LAST = 0xDF;
constexpr char32_t KATAKANA_UNICODE_FIRST = 0xFF61;
constexpr char32_t KATAKANA_UNICODE_LAST = KATAKANA_UNICODE_FIRST + (KATAKANA_LAST - KATAKANA_FIRST);

constexpr bool is_katakana(std::uint8_t b) { return b >= KATAKANA_FIRST && b <= KATAKANA_LAST; }

// The graphic characters 0x80-0x9F, in order.
constexpr std::uint8_t GRAPHICS_LOW_FIRST = 0x80;
constexpr std::array<char32_t, 32> GRAPHICS_LOW = {
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,  // ▁▂▃▄▅▆▇█
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589, 0x253C,  // ▏▎▍▌▋▊▉┼
    0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500, 0x2502, 0x2595,  // ┴┬┤├▔─│▕
    0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,  // ┌┐└┘╭╮╰╯
};
// The graphic characters 0xE0-0xF7, in order.
constexpr std::uint8_t GRAPHICS_HIGH_FIRST = 0xE0;
constexpr std::array<char32_t, 24> GRAPHICS_HIGH = {
    0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4,  // ═╞╪╡◢◣◥◤
    0x2660, 0x2665, 0x2666, 0x2663, 0x2022, 0xFFEE, 0x2571, 0x2572,  // ♠♥♦♣•￮╱╲
    0x2573, 0x5186, 0x5E74, 0x6708, 0x65E5, 0x6642, 0x5206, 0x79D2,  // ╳円年月日時分秒
};

// The character the machine shows for a byte; 0 for a control byte (the tab included) or a byte
// without one.
constexpr char32_t machine_character(std::uint8_t b)
{
    if (b == MACHINE_YEN) return YEN_SIGN;
    if (b == MACHINE_BACKSLASH) return U'\\';
    if (b >= 0x20 && b <= 0x7E) return b;
    if (b >= GRAPHICS_LOW_FIRST && b < GRAPHICS_LOW_FIRST + GRAPHICS_LOW.size()) return GRAPHICS_LOW[b - GRAPHICS_LOW_FIRST];
    if (is_katakana(b)) return KATAKANA_UNICODE_FIRST + (b - KATAKANA_FIRST);
    if (b >= GRAPHICS_HIGH_FIRST && b < GRAPHICS_HIGH_FIRST + GRAPHICS_HIGH.size()) return GRAPHICS_HIGH[b - GRAPHICS_HIGH_FIRST];
    return 0;
}

// The byte whose character c is (machine_character's way back); nothing for a character the
// machine cannot show.
std::optional<std::uint8_t> machine_byte(char32_t c);

// Bytes as the machine shows them, as UTF-8 with nothing escaped, for scripts: a byte without a
// character (the control bytes among them) becomes U+FFFD, so the text is only ever read beside
// the bytes.
std::string machine_text(const std::uint8_t* bytes, std::size_t count);

// ---- The lister's text --------------------------------------------------------------------------
// Each byte as its character, the tab as itself; a byte without one as \xNN, two upper-case hex
// digits; a backslash 0xFC before the look of an escape as \xFC. It reads back as the bytes.

// True for the bytes whose text is the one ASCII character of the same code: the tab and
// 0x20-0x7E but the yen sign.
constexpr bool shows_as_itself(std::uint8_t b) { return b == MACHINE_TAB || (b >= 0x20 && b <= 0x7E && b != MACHINE_YEN); }

// The text of one byte as a character: its UTF-8 bytes (at most 3), or the four characters \xNN.
using CharText = Utf8Char;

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
