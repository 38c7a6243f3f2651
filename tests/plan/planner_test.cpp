// The planner: the name and outcome of each program, over a real disk (stored, or a dry run that
// writes nothing), and over the model of an empty disk.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plan/planner.h"
#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// The bytes of a program as a reader hands them on: a tokenised file of `size` bytes.
struct Program {
    std::string name;
    std::size_t size = 100;
    TapeEnding ending = TapeEnding::Complete;
};

struct Expected {
    PlanOutcome outcome;
    const char* name;  // nullptr: no name
    bool numbered = false;
};

// Hands each program to the planner as a reader would, and gives the plans.
std::vector<ProgramPlan> plan_all(Planner& planner, const std::vector<Program>& programs)
{
    std::vector<ProgramPlan> plans;
    for (const Program& p : programs) {
        const Bytes data(p.size, 0x41);
        TapeProgram program;
        std::strncpy(program.name.data(), p.name.c_str(), TAPE_NAME_SIZE);
        program.attribute = ATTR_TOKENISED;
        program.data = data;
        program.length = data.size();
        program.ending = p.ending;
        plans.push_back(planner.plan(program));
    }
    return plans;
}

void expect_plans(const std::vector<ProgramPlan>& plans, const std::vector<Expected>& expected)
{
    ASSERT_EQ(plans.size(), expected.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        EXPECT_EQ(plans[i].outcome, expected[i].outcome);
        ASSERT_EQ(plans[i].name.has_value(), expected[i].name != nullptr);
        if (expected[i].name) {
            EXPECT_STREQ(plans[i].name->data(), expected[i].name);
        }
        EXPECT_EQ(plans[i].numbered, expected[i].numbered);
    }
}

struct DiskCase {
    const char* what;
    BlankDisk disk;
    TapeKind kind;
    std::vector<Program> programs;
    std::vector<Expected> expected;
};

// The disk without the last sector of cluster `cluster`.
BlankDisk lacking_sector(BlankDisk disk, int cluster)
{
    const Place p = cluster_place(disk.media(), cluster);
    return disk.drop_sector(p.cylinder, p.head, p.sector + layout_of(disk.media()).sectors_per_cluster - 1);
}

std::vector<DiskCase> disk_cases()
{
    const Media m = Media::TwoD;
    return {
        {"free names, then the padded name taken by the first", BlankDisk(m), TapeKind::T88,
         {{"HELLO"}, {"HELLO"}, {"GAME"}},
         {{PlanOutcome::Stored, "HELLO "}, {PlanOutcome::Stored, "HELLO .001", true}, {PlanOutcome::Stored, "GAME  "}}},
        {"a name on the disk, one behind the end mark, a deleted one",
         BlankDisk(m).directory_entry(0, "HELLO    ", ATTR_TOKENISED, 5).directory_entry(2, "GAME     ", ATTR_TOKENISED, 6)
             .directory_entry(1, std::string("\0EMO     ", 9), ATTR_TOKENISED, 7),
         TapeKind::T88, {{"HELLO"}, {"GAME"}, {"MEMO"}},
         {{PlanOutcome::Stored, "HELLO .001", true}, {PlanOutcome::Stored, "GAME  .001", true},
          {PlanOutcome::Stored, "MEMO  "}}},
        {"raw CMT names pass unchanged, a taken one fails", BlankDisk(m).directory_entry(0, "HELLO    ", ATTR_TOKENISED, 5),
         TapeKind::RawCmt, {{"HELLO"}, {"GAME"}, {"GAME"}},
         {{PlanOutcome::NameTaken, "HELLO"}, {PlanOutcome::Stored, "GAME"}, {PlanOutcome::NameTaken, "GAME"}}},
        {"too long, cut short and without data", BlankDisk(m), TapeKind::T88,
         {{"BIG", 100, TapeEnding::TooLong}, {"CUT", 100, TapeEnding::CutShort}, {"NONE", 0, TapeEnding::NoData}},
         {{PlanOutcome::TooLong, "BIG   "}, {PlanOutcome::CutShort, nullptr}, {PlanOutcome::NoData, nullptr}}},
        {"a raw program cut short keeps its name", BlankDisk(m), TapeKind::RawCmt, {{"CUT", 100, TapeEnding::CutShort}},
         {{PlanOutcome::CutShort, "CUT"}}},
        {"a name the directory would read as its end", BlankDisk(m), TapeKind::RawCmt, {{"\xFF" "AB"}},
         {{PlanOutcome::BadName, "\xFF" "AB"}}},
        {"the disk full: two clusters free", BlankDisk(m).take_clusters(0, 157), TapeKind::T88,
         {{"BIG", 5000}, {"FITS", 4096}, {"MORE", 1}},
         {{PlanOutcome::DiskFull, "BIG   "}, {PlanOutcome::Stored, "FITS  "}, {PlanOutcome::DiskFull, "MORE  "}}},
        {"the directory full", BlankDisk(m).fill_directory('X'), TapeKind::T88, {{"HELLO"}},
         {{PlanOutcome::DirectoryFull, "HELLO "}}},
        {"the third free cluster lacks a sector", lacking_sector(BlankDisk(m).take_clusters(0, 9), 12), TapeKind::T88,
         {{"A"}, {"B"}, {"C"}, {"D"}},
         {{PlanOutcome::Stored, "A     "}, {PlanOutcome::Stored, "B     "}, {PlanOutcome::WriteFailed, "C     "},
          {PlanOutcome::WriteFailed, "D     "}}},
    };
}

TEST(Planner, NamesAndOutcomesOnARealDisk)
{
    for (const DiskCase& c : disk_cases()) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        Planner planner(*disk, c.kind, PlanMode::Store);
        expect_plans(plan_all(planner, c.programs), c.expected);
    }
}

// A dry run decides as the store does, and leaves every byte of the image as it was.
TEST(Planner, ADryRunDecidesAsTheStoreAndWritesNothing)
{
    for (const DiskCase& c : disk_cases()) {
        SCOPED_TRACE(c.what);
        OpenDisk dry(c.disk);
        Planner planner(*dry, c.kind, PlanMode::DryRun);
        expect_plans(plan_all(planner, c.programs), c.expected);
        EXPECT_EQ(dry.image(), dry.before());
    }
}

TEST(Planner, WhatIsStoredIsOnTheDisk)
{
    OpenDisk disk(BlankDisk(Media::TwoD).directory_entry(0, "HELLO    ", ATTR_TOKENISED, 5));
    const std::int32_t free = disk->count_free_clusters();
    Planner planner(*disk, TapeKind::T88, PlanMode::Store);
    const std::vector<ProgramPlan> plans = plan_all(planner, {{"HELLO", 3000}, {"GAME", 10}});
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].clusters_needed, 2);
    EXPECT_EQ(plans[0].clusters_free, free);
    EXPECT_EQ(plans[1].clusters_free, free - 2);
    const DiskReader reader = disk.reader();
    EXPECT_TRUE(reader.file("HELLO 001").has_value());
    EXPECT_TRUE(reader.file("GAME     ").has_value());
    EXPECT_EQ(planner.totals()[PlanOutcome::Stored], 2u);
}

// The model of an empty disk: names alone decide, however many files there are.
TEST(Planner, AnEmptyDiskHasRoomForEverything)
{
    Planner t88(TapeKind::T88);
    std::vector<Program> many(200, Program{"HELLO", 60000});
    many.push_back({"\xFF" "X"});
    const std::vector<ProgramPlan> plans = plan_all(t88, many);
    EXPECT_STREQ(plans[0].name->data(), "HELLO ");
    EXPECT_STREQ(plans[199].name->data(), "HELLO .199");
    for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(plans[i].outcome, PlanOutcome::Stored);
    EXPECT_EQ(plans[200].outcome, PlanOutcome::BadName);
    EXPECT_EQ(plans[0].clusters_needed, 0);

    Planner raw(TapeKind::RawCmt);
    expect_plans(plan_all(raw, {{"HELLO"}, {"HELLO"}}), {{PlanOutcome::Stored, "HELLO"}, {PlanOutcome::NameTaken, "HELLO"}});
    EXPECT_EQ(raw.totals().programs, 2u);
    EXPECT_EQ(raw.totals()[PlanOutcome::NameTaken], 1u);
}

}  // namespace
