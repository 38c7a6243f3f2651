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

TEST(FileContents, TrimKeepsTheContentsByAttribute)
{
    struct Case {
        const char* what;
        std::uint8_t attribute;
        Bytes bytes;
        std::size_t kept;
    };
    const Bytes program = {0x07, 0x80, 0x0A, 0x00, 0x81, 0x00, 0x00, 0x00, 0x1A, 0x00};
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
    const Bytes code = {0xC9, 0x00, 0x01};
    EXPECT_EQ(tools::machine_code_file(0xC000, code), (Bytes{0x00, 0xC0, 0x02, 0xC0, 0xC9, 0x00, 0x01}));
    EXPECT_EQ(tools::machine_code_file(0xFFFF, Bytes{0x55}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x55}));
}

TEST(FileContents, Addresses)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> address;
    };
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

TEST(FileContents, DefaultKindAndName)
{
    struct Case {
        const char* path;
        FileKind kind;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"hello.txt", FileKind::Text, "HELLO    "},
        {"dir/sub/Prog.ASC", FileKind::Text, "PROG     "},
        {"game.bas", FileKind::Tokenised, "GAME     "},
        {"longfilename.txt.bak", FileKind::Tokenised, "LONGFI   "},
        {"a.b.c", FileKind::Tokenised, "A.B      "},
        {"plain", FileKind::Tokenised, "PLAIN    "},
        {".hidden", FileKind::Tokenised, ".HIDDE   "},
        {"ｹﾞｰﾑ.bas", FileKind::Tokenised, "\xB9\xDE\xB0\xD1     "},
        {"ｱｲｳｴｵｶｷ.bas", FileKind::Tokenised, "\xB1\xB2\xB3\xB4\xB5\xB6   "},
        {"a:b", FileKind::Tokenised, "A:B      "},
        {"caf\xC3\xA9.txt", FileKind::Text, std::nullopt},
        {"\xE6\xBC\xA2.bas", FileKind::Tokenised, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tools::default_kind(c.path), c.kind);
        const std::optional<NameKey> key = tools::default_file_name(c.path);
        ASSERT_EQ(key.has_value(), c.key.has_value());
        if (key) {
            EXPECT_EQ(std::string(key->begin(), key->end()), *c.key);
        }
    }
}

}  // namespace
