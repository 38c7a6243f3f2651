#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "plan/disk_name.h"

namespace {

// A directory that holds the taken names, and writes down every name it is asked about.
struct Directory {
    std::set<std::string> taken;
    std::vector<std::string> asked;
    std::function<bool(const char*)> predicate()
    {
        return [this](const char* name) {
            asked.emplace_back(name);
            return taken.count(name) > 0;
        };
    }
};

std::string numbered(const std::string& padded, int n)
{
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    return padded + ext;
}

TEST(ChooseDiskName, PaddedNameThenTheFirstFreeNumberedForm)
{
    struct Case {
        const char* what;
        const char* tape_name;
        std::set<std::string> taken;
        std::string chosen;
    };
    const Case cases[] = {
        {"free", "AB", {}, "AB    "},
        {"six letters", "ABCDEF", {}, "ABCDEF"},
        {"empty name", "", {}, "      "},
        {"padded form taken", "AB", {"AB    "}, "AB    .001"},
        {"001 and 002 taken", "AB", {"AB    ", "AB    .001", "AB    .002"}, "AB    .003"},
        {"001 free, 002 taken", "AB", {"AB    ", "AB    .002"}, "AB    .001"},
        {"only a numbered form taken", "AB", {"AB    .001"}, "AB    "},
        {"six letters taken", "ABCDEF", {"ABCDEF"}, "ABCDEF.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Directory dir{c.taken, {}};
        EXPECT_EQ(std::string(choose_disk_name(c.tape_name, dir.predicate()).data()), c.chosen);
    }
}

TEST(ChooseDiskName, AllNumberedFormsTakenEndsAt999)
{
    Directory dir;
    dir.taken = {"GAME  "};
    for (int n = 1; n <= 999; ++n) dir.taken.insert(numbered("GAME  ", n));
    EXPECT_EQ(std::string(choose_disk_name("GAME", dir.predicate()).data()), "GAME  .999");
    // The padded name and 001 to 998 were asked; nothing beyond 999 is ever made.
    ASSERT_EQ(dir.asked.size(), 999u);
    EXPECT_EQ(dir.asked.front(), "GAME  ");
    EXPECT_EQ(dir.asked.back(), "GAME  .998");
}

}  // namespace
