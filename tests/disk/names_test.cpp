// File names typed on the command line, read back into directory keys: the inverse of the names
// morvane-ls shows, and the rules a new file's name follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/text/names.h"
#include "disk/names.h"
#include "tests/disk/disk_fixture.h"

namespace {

NameKey key_of(const std::string& nine)
{
    NameKey key{};
    EXPECT_EQ(nine.size(), key.size());
    std::copy_n(nine.begin(), std::min(nine.size(), key.size()), key.begin());
    return key;
}

struct ParseCase {
    const char* text;
    std::string key;  // 9 bytes
};

TEST(Names, ParsesWhatIsShown)
{
    const ParseCase cases[] = {
        {"HELLO", std::string("HELLO    ")},
        {"HELLO.001", std::string("HELLO 001")},
        {"SAMPLE.BA", std::string("SAMPLEBA ")},
        {"A.B.C", std::string("A     B.C")},
        {"lower", std::string("lower    ")},
        {"A B", std::string("A B      ")},
        {"\xEF\xBD\xB1\xEF\xBE\x9F", std::string("\xB1\xDF       ")},  // U+FF71 U+FF9F
        {"\xEF\xBD\xA1", std::string("\xA1        ")},                // U+FF61, the first
        {"C\\x00\\x00", std::string("C\0\0      ", 9)},
        {"A\\x2EB", std::string("A.B      ")},
        {"\\xff\\x7F", std::string("\xFF\x7F       ")},
        {"A\\\\B", std::string("A\\B      ")},
        {"AB  ", std::string("AB       ")},
        {".EXT", std::string("      EXT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<NameKey> key = parse_display_name(c.text);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, key_of(c.key));
    }
}

TEST(Names, RefusesWhatIsNeverShown)
{
    const char* cases[] = {
        "",            // nothing
        "SEVENCH",     // seven bytes of name
        "A.EXTN",      // four of extension
        "A\\B",        // a backslash starting no form
        "A\\x4",       // an escape cut short
        "A\\xG0",      // not hex
        "TAB\t",       // a control character typed as itself
        "\xC3\xA9",    // U+00E9, outside the character set
        "\xEF\xBD\xA0",  // U+FF60, just below the katakana
        "\xEF\xBE\xA0",  // U+FFA0, just above
        "\xEF\xBD",    // UTF-8 cut short
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(parse_display_name(c).has_value());
    }
}

TEST(Names, ShownNamesReadBackAsTheirKeys)
{
    const std::string keys[] = {
        std::string("SAMPLE   "), std::string("GAME  001"), std::string("\xB6\xDE\xD1   BAS"),
        std::string("C\0    \x80\xFF ", 9), std::string("A\\B   X  "), std::string("ZZZZZZZZZ"),
        // Names a tape can give a file: a dot in the name part, a name of spaces alone.
        std::string("..    .  "), std::string("A.B   CDE"), std::string(".\\/\xFF\xFC..\\/"),
        std::string("         "), std::string("      BAS"),
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(display_name(key_of(k)));
        EXPECT_EQ(parse_display_name(display_name(key_of(k))), key_of(k));
    }
}

struct NewNameCase {
    std::string key;
    NameCheck expected;
};

TEST(Names, NewNamesFollowTheMachinesRules)
{
    const NewNameCase cases[] = {
        {"HELLO    ", NameCheck::Ok},
        {"A B   BAS", NameCheck::Ok},
        {"\xB1\xB2    \xDF  ", NameCheck::Ok},
        {"A     B.C", NameCheck::Ok},
        {"         ", NameCheck::Empty},
        {" A       ", NameCheck::Empty},
        {"\xFF""A       ", NameCheck::BadByte},
        {std::string("A\0       ", 9), NameCheck::BadByte},
        {"A\x1F       ", NameCheck::BadByte},
        {"A\x7F       ", NameCheck::BadByte},
        {"A:B      ", NameCheck::BadByte},
        {"AB    X:Y", NameCheck::BadByte},
        {"A.B      ", NameCheck::DotInName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(display_name(key_of(c.key)));
        EXPECT_EQ(check_new_name(key_of(c.key)), c.expected);
    }
}

TEST(Names, AMatchIgnoresCaseOnlyWhenItIsTheOneMatch)
{
    using fixture::BlankDisk;
    using fixture::Media;
    // mlf88 and MLF88 both; Game, and a deleted entry of the same name; HELLO, hello and Hello;
    // sampl1 behind the end mark.
    fixture::OpenDisk disk(BlankDisk(Media::TwoD)
                               .directory_entry(0, "mlf88    ", 0x80, 1)
                               .directory_entry(1, "MLF88    ", 0x80, 2)
                               .directory_entry(2, "Game  BAS", 0x80, 3)
                               .directory_entry(3, "HELLO    ", 0x80, 4)
                               .directory_entry(4, "hello    ", 0x80, 5)
                               .directory_entry(5, std::string("\0ame  BAS", 9), 0x80, 6)
                               .directory_entry(6, "Hello    ", 0x80, 7)
                               .directory_entry(7, "\xB1" "b       ", 0x80, 8)
                               .end_mark(8)
                               .directory_entry(9, "sampl1   ", 0x00, 9));
    struct Case {
        const char* typed;
        NameMatchKind kind;
        std::string key;                 // the name found, 9 bytes
        std::vector<std::string> names;  // the names of an ambiguous match
    };
    const Case cases[] = {
        {"mlf88    ", NameMatchKind::Exact, "mlf88    ", {}},
        {"MLF88    ", NameMatchKind::Exact, "MLF88    ", {}},
        {"Mlf88    ", NameMatchKind::Ambiguous, "", {"mlf88    ", "MLF88    "}},
        {"GAME  BAS", NameMatchKind::IgnoringCase, "Game  BAS", {}},
        {"game  bas", NameMatchKind::IgnoringCase, "Game  BAS", {}},
        {"GAME     ", NameMatchKind::None, "", {}},
        {"hello    ", NameMatchKind::Exact, "hello    ", {}},
        {"hELLO    ", NameMatchKind::Ambiguous, "", {"HELLO    ", "hello    ", "Hello    "}},
        {"\xB1" "B       ", NameMatchKind::IgnoringCase, "\xB1" "b       ", {}},
        {"\x91" "b       ", NameMatchKind::None, "", {}},  // 0x91 and 0xB1 are no letters
        {"SAMPL1   ", NameMatchKind::IgnoringCase, "sampl1   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const NameMatch m = match_name(*disk, key_of(c.typed));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.key, c.key.empty() ? std::nullopt : std::optional<NameKey>(key_of(c.key)));
        std::vector<NameKey> names;
        for (const std::string& n : c.names) names.push_back(key_of(n));
        EXPECT_EQ(m.names, names);
    }
    // A sector that cannot be read may hold the exact name: no match ignoring case stands in.
    fixture::OpenDisk cut(BlankDisk(Media::TwoD).directory_entry(0, "Game     ", 0x80, 3).drop_sector(18, 1, 2));
    EXPECT_EQ(match_name(*cut, key_of("Game     ")).kind, NameMatchKind::Exact);
    EXPECT_EQ(match_name(*cut, key_of("GAME     ")).kind, NameMatchKind::Unreadable);
}

}  // namespace
