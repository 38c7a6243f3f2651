// Whether a disk may be written: the refusal each problem kind gives, and which refusal wins.
#include <gtest/gtest.h>

#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

TEST(Refusal, EachProblemKindGivesItsRefusal)
{
    const std::pair<ProblemKind, Refusal> kinds[] = {
        {ProblemKind::DiskSize, Refusal::None},
        {ProblemKind::FatCopyMissing, Refusal::NotBasicDisk},
        {ProblemKind::FatCopiesDiffer, Refusal::None},
        {ProblemKind::DirectorySectorMissing, Refusal::NotBasicDisk},
        {ProblemKind::DirectoryClusterNotReserved, Refusal::NotBasicDisk},
        {ProblemKind::ChainLeavesDisk, Refusal::Damaged},
        {ProblemKind::ChainLoops, Refusal::Damaged},
        {ProblemKind::ChainThroughFreeCluster, Refusal::Damaged},
        {ProblemKind::ChainThroughReservedCluster, Refusal::Damaged},
        {ProblemKind::CrossLinked, Refusal::Damaged},
        {ProblemKind::BadLastCluster, Refusal::Damaged},
        {ProblemKind::DataSectorMissing, Refusal::None},
        {ProblemKind::LostCluster, Refusal::None},
        {ProblemKind::FreeClusterSectorMissing, Refusal::None},
        {ProblemKind::NotRegularFile, Refusal::NotBasicDisk},
        {ProblemKind::HeaderMissing, Refusal::NotBasicDisk},
        {ProblemKind::DiskSizeBelowHeader, Refusal::NotBasicDisk},
        {ProblemKind::DirectorySectorNotWritable, Refusal::NotBasicDisk},
        {ProblemKind::FatCopyNotWritable, Refusal::NotBasicDisk},
        {ProblemKind::BadFatByte, Refusal::NotBasicDisk},
        {ProblemKind::EntryAfterEnd, Refusal::None},
    };
    for (const auto& [kind, refusal] : kinds) {
        SCOPED_TRACE(kind_word(kind));
        EXPECT_EQ(refusal_of(kind), refusal);
    }
}

TEST(Refusal, NoBasicDiskComesFirstThenTheWriteProtectThenDamage)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        Refusal refusal;
    };
    const Case cases[] = {
        {"sound", sample_disk(), Refusal::None},
        {"lost clusters and stale copies", sample_disk().fat_entry(9, 0xC1).fat_copy_entry(2, 30, 0xC1), Refusal::None},
        {"damaged", sample_disk().fat_entry(2, 0xFF), Refusal::Damaged},
        {"write-protected", sample_disk().write_protect(0x10), Refusal::WriteProtected},
        {"write-protected and damaged", sample_disk().fat_entry(2, 0xFF).write_protect(0x10), Refusal::WriteProtected},
        {"write-protected and no BASIC disk", boot_disk(Media::TwoD).write_protect(0x10), Refusal::NotBasicDisk},
        {"damaged and no BASIC disk", sample_disk().fat_entry(2, 0xFF).fat_entry(75, 0x00), Refusal::NotBasicDisk},
        {"no FAT copy at all", sample_disk().drop_sector(18, 1, 14).drop_sector(18, 1, 15).drop_sector(18, 1, 16),
         Refusal::NotBasicDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        const DiskCheck check = check_disk(*disk);
        EXPECT_EQ(check.write_protected, disk->image().write_protected());
        EXPECT_EQ(write_refusal(check), c.refusal);
        EXPECT_EQ(write_refusal(*disk), c.refusal);
        EXPECT_EQ(disk.image(), disk.before()) << "deciding only reads";
    }
}

}  // namespace
