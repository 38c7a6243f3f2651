// The pure pieces of the file commands: what --trim keeps, the machine-code header, the address
// --machine takes, and the kind and name a host file gets by default.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/n88_file.h"
#include "tools/file_contents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tools::FileKind;

// The attribute decides how the end of the contents is looked for: 0x1A ends an ASCII file, a zero
// link ends a tokenised one, and machine code has no mark at all. Where the mark is absent, the
// whole contents are kept.
TEST(FileContents, TrimKeepsTheContentsByAttribute)
{
    struct Case {
        const char* what;
        std::uint8_t attribute;
        Bytes bytes;
        std::size_t kept;
    };
    // Link 0x8007, line number 10, one token and its 0x00 make six bytes; the zero link at offsets
    // 6 and 7 brings the count to 8. The 0x1A and 0x00 behind it are dropped in the tokenised row
    // and kept in the encrypted one.
    const Bytes program = {0x07, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00, 0x1A, 0x00};
    // In the first row A, CR and LF stay, so 3: the first 0x1A ends the text and takes B and the
    // second 0x1A with it. The protected bit changes nothing, while the encrypted bit turns off
    // the search for a zero link.
    const Case cases[] = {
        {"ASCII up to the 0x1A", ATTR_TEXT, {'A', 0x0D, 0x0A, 0x1A, 'B', 0x1A}, 3},
        {"ASCII with no 0x1A whole", ATTR_TEXT, {'A', 'B'}, 2},
        {"ASCII write-protected", ATTR_TEXT | ATTR_PROTECTED, {'A', 0x1A}, 1},
        {"tokenised through its zero link", ATTR_TOKENISED, program, 8},
        {"tokenised with no zero link whole", ATTR_TOKENISED, {0x07, 0x80, 0x0A, 0x00, 0x81}, 5},
        {"encrypted whole", ATTR_TOKENISED | ATTR_ENCRYPTED, program, program.size()},
        {"machine code whole", ATTR_MACHINE, {0x00, 0xC0, 0x00, 0xC0, 0x1A, 0x00}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tools::trimmed_contents(c.attribute, c.bytes).size(), c.kept);
    }
}

TEST(FileContents, MachineCodeHeaderEndsAtTheLastByteLoaded)
{
    // Start and end go in front of the code, low byte first, and the end is inclusive: 0xC000 + 3
    // - 1 = 0xC002, stored as 02 C0.
    const Bytes code = {0xC9, 0x00, 0x01};
    EXPECT_EQ(tools::machine_code_file(0xC000, code), (Bytes{0x00, 0xC0, 0x02, 0xC0, 0xC9, 0x00, 0x01}));
    // One byte at the highest address. With an inclusive end both words are 0xFFFF; start plus
    // length would be 0x10000, which no longer fits 16 bits.
    EXPECT_EQ(tools::machine_code_file(0xFFFF, Bytes{0x55}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x55}));
}

TEST(FileContents, Addresses)
{
    struct Case {
        const char* text;
        // Empty when the text is refused, which keeps address 0 distinct from a failure.
        std::optional<std::uint16_t> address;
    };
    // Plain digits are decimal even after a leading zero, so 010 is 10 and not octal 8.
    // Hexadecimal needs 0x or &H, in either case, and C000 alone is refused. 65536 is refused
    // rather than wrapped to 0, and a stray character spoils the whole text.
    const Case cases[] = {
        {"0", 0},          {"49152", 0xC000}, {"0xC000", 0xC000}, {"0Xc000", 0xC000}, {"&HC000", 0xC000},
        {"&hff", 0xFF},    {"65535", 0xFFFF}, {"010", 10},        {"65536", std::nullopt}, {"0x10000", std::nullopt},
        {"", std::nullopt}, {"0x", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt}, {"C000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tools::parse_address(c.text), c.address);
    }
}

TEST(FileContents, KindOfTheExtensionAndDefaultName)
{
    struct Case {
        const char* path;
        std::optional<FileKind> kind;
        // Nine bytes in the machine's character codes, padded with spaces, or empty when the name
        // cannot be written in them.
        std::optional<std::string> key;
    };
    // The last extension is dropped even when it names no kind, so a.b.c gives A.B; a dot that
    // opens the name or belongs to a folder starts no extension. The cut to six counts converted
    // characters: seven half-width kana are 21 bytes of UTF-8 but seven machine bytes, of which
    // six stay. A kanji has no such byte, so there is no key, yet the kind is still found.
    const Case cases[] = {
        {"hello.txt", FileKind::Text, "HELLO    "},
        {"dir/sub/Prog.ASC", FileKind::Ascii, "PROG     "},
        {"game.bas", FileKind::Tokenised, "GAME     "},
        {"CODE.Bin", FileKind::Machine, "CODE     "},
        {"longfilename.txt.bak", std::nullopt, "LONGFI   "},
        {"a.b.c", std::nullopt, "A.B      "},
        {"plain", std::nullopt, "PLAIN    "},
        {".hidden", std::nullopt, ".HIDDE   "},
        {"dir.bas/plain", std::nullopt, "PLAIN    "},
        {"ｹﾞｰﾑ.bas", FileKind::Tokenised, "\xB9\xDE\xB0\xD1     "},
        {"ｱｲｳｴｵｶｷ.bas", FileKind::Tokenised, "\xB1\xB2\xB3\xB4\xB5\xB6   "},
        {"a:b", std::nullopt, "A:B      "},
        {"caf\xC3\xA9.txt", FileKind::Text, std::nullopt},
        {"\xE6\xBC\xA2.bas", FileKind::Tokenised, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tools::kind_of_extension(c.path), c.kind);
        const std::optional<NameKey> key = tools::default_file_name(c.path);
        // Stops the test on a mismatch, because the comparison below reads *c.key, which is
        // undefined when that optional is empty.
        ASSERT_EQ(key.has_value(), c.key.has_value());
        if (key) {
            EXPECT_EQ(std::string(key->begin(), key->end()), *c.key);
        }
    }
}

}  // namespace

namespace {

// Copies char by char, so \xB1 in a literal becomes the byte 0xB1 whether or not char is signed. A
// literal passed directly ends at its first zero byte; text with a zero inside needs a std::string
// built with a length.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes the first part by value, so appending leaves constants such as MACHINE unchanged.
Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 10 PRINT "HI" as the machine stores it: link, line number, body, 0x00, then the zero link.
const Bytes PROGRAM = {0x0D, 0x00, 0x0A, 0x00, 0x91, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};
// 10 PRINT "HELLO, WORLD!!!!": a first line 25 bytes long, so its link 0x001A opens the file
// with the byte 0x1A; then 20 END and the zero link.
const Bytes PROGRAM_1A = {0x1A, 0x00, 0x0A, 0x00, 0x91, 0x20, 0x22, 'H', 'E', 'L', 'L', 'O', ',', ' ', 'W', 'O',
                          'R', 'L', 'D', '!', '!', '!', '!', 0x22, 0x00, 0x20, 0x00, 0x14, 0x00, 0x81, 0x00, 0x00, 0x00};
// A machine-code file loading 3 bytes at 0xC000, the end address inclusive.
const Bytes MACHINE = {0x00, 0xC0, 0x02, 0xC0, 0x3E, 0x01, 0xC9};

TEST(FileContents, WhatTheBytesOfAHostFileAre)
{
    // At most one of the three flags is set in each row below, and a tokenised program sets none.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ascii_save;
        bool machine;
        bool ascii_text = false;  // an ASCII save but for its end mark
    };
    // MACHINE runs from 0xC000 to 0xC002: 3 bytes after a 4-byte header, 7 in all. Filler up to
    // 256 bytes passes (7 + 249), a whole extra sector does not (7 + 256). An end of 0xC003 is
    // accepted as an exclusive end, but 0xC005 asks for more than is there. PROGRAM read this way
    // would start at 0x000D and end at 0x000A, below its start.
    const Case cases[] = {
        {"an ASCII save", bytes_of("10 PRINT \"\xB1\"\r\n20 END\r\n\x1A"), true, false},
        {"an ASCII save and the rest of its sector", joined(bytes_of("10 END\r\n\x1A"), Bytes(246, 0xE5)), true, false},
        {"the empty ASCII save", {0x1A}, true, false},
        {"the empty ASCII save and the rest of its sector", joined({0x1A}, Bytes(255, 0x00)), true, false},
        {"a tokenised program whose first link is 0x001A", PROGRAM_1A, false, false},
        {"text without the end mark", bytes_of("10 END\r\n"), false, false, true},
        {"the machine's bytes without the end mark", bytes_of("10 PRINT \"\xB1\"\r\n"), false, false, true},
        {"no text at all", {}, false, false},
        {"a last line without CR LF and no end mark", bytes_of("10 END\r\n20"), false, false},
        {"a line ending in LF alone", bytes_of("10 END\n\x1A"), false, false},
        {"a CR alone", bytes_of("10 END\r20 END\r\n\x1A"), false, false},
        {"a last line without its CR LF", bytes_of("10 END\r\n20 END\x1A"), false, false},
        {"a zero byte in the text", bytes_of(std::string("10 A$=\"\0\"\r\n\x1A", 13)), false, false},
        {"a tokenised program", PROGRAM, false, false},
        {"a machine-code file", MACHINE, false, true},
        {"one with the end one past its last byte", {0x00, 0xC0, 0x03, 0xC0, 0x3E, 0x01, 0xC9}, false, true},
        {"one in whole sectors", joined(MACHINE, Bytes(249, 0x00)), false, true},
        {"one a sector too long", joined(MACHINE, Bytes(256, 0x00)), false, false},
        {"one whose end is below its start", {0x00, 0xC0, 0xFF, 0xBF, 0x3E, 0x01, 0xC9}, false, false},
        {"one short of its bytes", {0x00, 0xC0, 0x05, 0xC0, 0x3E, 0x01, 0xC9}, false, false},
        {"a header alone", {0x00, 0xC0, 0x00, 0xC0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A first byte of 0x1A does not settle it: with 255 zeros behind it the file is an empty
        // save, but PROGRAM_1A, which goes on with a line, is not one.
        EXPECT_EQ(tools::is_ascii_save(c.bytes), c.ascii_save);
        EXPECT_EQ(tools::is_machine_code_file(c.bytes), c.machine);
        EXPECT_EQ(tools::is_ascii_text(c.bytes), c.ascii_text);
    }
}

TEST(FileContents, TheBytesChooseTheKindAndOverruleTheName)
{
    struct Case {
        const char* path;
        Bytes bytes;
        FileKind kind;
        // Also empty when a .txt or .asc name gets another of the text kinds: memo.txt holding a
        // save is Ascii, with nothing overruled.
        std::optional<FileKind> overruled;  // the kind the name stood for, when overruled
    };
    const Bytes save = bytes_of("10 END\r\n\x1A");
    // Valid UTF-8 with a line ending in LF alone, so it can be converted as text but cannot pass
    // for the machine's own bytes.
    const Bytes text = bytes_of("10 PRINT \"ﾊﾛｰ\"\n");
    const Case cases[] = {
        {"game.bas", PROGRAM, FileKind::Tokenised, std::nullopt},
        {"game", PROGRAM, FileKind::Tokenised, std::nullopt},
        {"game.asc", PROGRAM, FileKind::Tokenised, FileKind::Ascii},
        {"long.bas", PROGRAM_1A, FileKind::Tokenised, std::nullopt},
        {"memo.asc", save, FileKind::Ascii, std::nullopt},
        {"memo.bas", save, FileKind::Ascii, FileKind::Tokenised},
        {"memo.txt", save, FileKind::Ascii, std::nullopt},
        {"typed.bas", text, FileKind::Text, FileKind::Tokenised},
        // get --trim leaves an ASCII file without its 0x1A: CR LF lines that are no UTF-8 text are
        // the machine's bytes; for a .asc name so are those in ASCII alone.
        {"trimmed.asc", bytes_of("10 PRINT \"\xB1\"\r\n"), FileKind::AsciiUnended, std::nullopt},
        {"trimmed", bytes_of("10 PRINT \"\xB1\"\r\n"), FileKind::AsciiUnended, std::nullopt},
        {"trimmed.bas", bytes_of("10 PRINT \"\xB1\"\r\n"), FileKind::AsciiUnended, FileKind::Tokenised},
        {"plain.asc", bytes_of("10 PRINT \"\\\"\r\n"), FileKind::AsciiUnended, std::nullopt},
        {"plain.txt", bytes_of("10 PRINT \"\\\"\r\n"), FileKind::Text, std::nullopt},
        {"windows.asc", bytes_of("10 PRINT \"ﾊ\"\r\n"), FileKind::Text, std::nullopt},
        {"typed.txt", text, FileKind::Text, std::nullopt},
        {"typed.asc", text, FileKind::Text, std::nullopt},
        {"typed", text, FileKind::Text, std::nullopt},
        {"code.bin", MACHINE, FileKind::Machine, std::nullopt},
        {"code", MACHINE, FileKind::Machine, std::nullopt},
        {"code.bas", MACHINE, FileKind::Machine, FileKind::Tokenised},
        {"walks.bin", PROGRAM, FileKind::Tokenised, FileKind::Machine},
        // Bytes that are none of them: text for a text name, whose conversion says where it
        // fails; as they are, tokenised, for any other.
        {"bad.txt", {0x41, 0x01, 0x0A}, FileKind::Text, std::nullopt},
        {"bad.asc", {0xB1, 0xB2, 0x0A}, FileKind::Text, std::nullopt},
        {"bad.bas", {0xB1, 0xB2, 0x0A}, FileKind::Tokenised, std::nullopt},
        {"bad.bin", {0x01, 0x01, 0x01}, FileKind::Tokenised, FileKind::Machine},
        {"bad", {0x01}, FileKind::Tokenised, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // game.asc and bad.asc show that a tokenised program is recognised from its bytes and not
        // just by default: under the same extension PROGRAM gives Tokenised, while stray bytes
        // fall back to Text.
        const tools::KindChoice choice = tools::choose_kind(c.path, c.bytes);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.overruled, c.overruled);
    }
}

}  // namespace
