// What a repair mends and how it writes: the plan made from the shared checks, and the one write
// of the three FAT copies (copy 1 first) and the barrier after it, recorded by a store that sees
// every write and sync; a write that fails or a stop at any point leaves copy 1 the old table or
// the repaired one.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/memory_store.h"
#include "disk/disk.h"
#include "disk/repair.h"
#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"

using namespace fixture;

namespace {

// HELLO in clusters 2 and 3; clusters 5 and 6 lost; FAT copy 3 stale at entry 40.
BlankDisk lost_and_stale()
{
    return BlankDisk(Media::TwoD)
        .file(0, key("HELLO"), 0x80, 2, Bytes(3000, 0x41))
        .fat_entry(5, 6)
        .fat_entry(6, 0xC1)
        .fat_copy_entry(2, 40, 0x00);
}

struct Opened {
    Bytes held;
    StoreLog log;
    std::optional<BasicDisk> disk;
};

void open(Opened& o, const Bytes& image, Fault fault)
{
    o.held = image;
    OpenedImage opened =
        DiskImage::over(std::make_unique<FaultyStore>(std::make_unique<MemoryStore>(o.held), fault, o.log), Access::ReadWrite);
    ASSERT_TRUE(opened.image);
    o.disk = BasicDisk::open(std::move(*opened.image));
    ASSERT_TRUE(o.disk);
}

}  // namespace

TEST(Repair, PlansTheMendableProblemsAndLeavesTheRest)
{
    struct Case {
        const char* name;
        BlankDisk disk;
        std::vector<RepairAction> actions;  // in the check's order
        bool writes;
        bool mends_all;
    };
    const Case cases[] = {
        {"clean", BlankDisk(Media::TwoD), {}, false, true},
        {"lost and stale", lost_and_stale(), {RepairAction::CopyFat, RepairAction::FreeClusters}, true, true},
        {"cross-linked", lost_and_stale().directory_entry(1, key("OTHER"), 0x80, 3),
         {RepairAction::LeftAlone, RepairAction::LeftAlone, RepairAction::LeftAlone}, false, false},
        {"write-protected", lost_and_stale().write_protect(0x10), {RepairAction::LeftAlone, RepairAction::LeftAlone}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o;
        open(o, c.disk.build(), Fault::none());
        const DiskCheck check = check_disk(*o.disk);
        const RepairPlan plan = plan_repair(*o.disk, check);
        std::vector<RepairAction> actions;
        for (const ProblemRepair& r : plan.problems) actions.push_back(r.action);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(plan.writes(), c.writes);
        EXPECT_EQ(plan.mends_all(), c.mends_all);
        EXPECT_TRUE(o.log.events.empty()) << "a plan writes nothing";
    }
}

TEST(Repair, WritesTheThreeCopiesCopyOneFirstThenABarrier)
{
    const Bytes before = lost_and_stale().build();
    Opened o;
    open(o, before, Fault::none());
    const RepairPlan plan = plan_repair(*o.disk, check_disk(*o.disk));
    EXPECT_EQ(apply_repair(*o.disk, plan), DiskResult::Ok);

    std::vector<std::uint8_t> repaired = DiskReader(before, Media::TwoD).fat(0);
    repaired[5] = repaired[6] = 0xFF;
    ASSERT_EQ(o.log.events.size(), 4u);
    std::uint64_t last_offset = 0;
    for (int copy = 0; copy < 3; ++copy) {
        const StoreEvent& e = o.log.events[static_cast<std::size_t>(copy)];
        EXPECT_EQ(e.kind, StoreEvent::Kind::Write);
        EXPECT_EQ(e.bytes, repaired) << "copy " << copy + 1;
        EXPECT_GT(e.offset, last_offset) << "copies in the order 1, 2, 3";
        last_offset = e.offset;
    }
    EXPECT_EQ(o.log.events[3].kind, StoreEvent::Kind::Sync);
    DiskReader after(o.held, Media::TwoD);
    for (int copy = 0; copy < 3; ++copy) EXPECT_EQ(after.fat(copy), repaired);
    EXPECT_EQ(after.problems(), std::vector<std::string>{});
    EXPECT_TRUE(same_outside_sector_data(before, o.held));
}

TEST(Repair, AFailingOrStoppedWriteLeavesCopyOneOldOrRepaired)
{
    const Bytes before = lost_and_stale().build();
    const std::vector<std::uint8_t> old_fat = DiskReader(before, Media::TwoD).fat(0);
    std::vector<std::uint8_t> repaired = old_fat;
    repaired[5] = repaired[6] = 0xFF;
    for (const Fault fault : {Fault::fail_write(1), Fault::fail_write(2), Fault::cut_write(3, 100), Fault::fail_sync(1)}) {
        SCOPED_TRACE(static_cast<int>(fault.kind) * 10 + static_cast<int>(fault.at));
        Opened o;
        open(o, before, fault);
        const RepairPlan plan = plan_repair(*o.disk, check_disk(*o.disk));
        EXPECT_NE(apply_repair(*o.disk, plan), DiskResult::Ok);
        // At every point of the run, as a stop there would leave the image.
        for (std::size_t n = 0; n <= o.log.events.size(); ++n) {
            const Bytes at = replay(before, std::span(o.log.events).first(n));
            const std::vector<std::uint8_t> copy1 = DiskReader(at, Media::TwoD).fat(0);
            EXPECT_TRUE(copy1 == old_fat || copy1 == repaired) << "after event " << n;
        }
    }
}
