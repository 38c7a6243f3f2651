// The byte stores under the disk and tape sides: a file, bytes in memory, and the tests' store
// that wraps another. A disk over bytes in memory changes them exactly as over a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

#include "common/memory_store.h"
#include "disk/disk.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Stores the same file on a disk held in a file and on the same disk held in memory.
TEST(ByteStore, ADiskInMemoryChangesAsTheSameDiskInAFile)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        SCOPED_TRACE(media == Media::TwoD ? "2D" : "2HD");
        // OLD gives remove_file something to delete, so both the directory and the FAT change
        // twice on each side of the comparison.
        const Bytes blank = BlankDisk(media).directory_entry(0, key("OLD"), 0x80, 1).fat_entry(1, 0xC1).build();
        // At 256 bytes a sector, 3000 bytes need twelve sectors, which on the 2D disk is more than
        // one cluster of eight, so the write has to chain clusters.
        const Bytes data(3000, 0x41);

        TempDir dir;
        const std::string path = dir.write("disk.d88", blank);
        {
            // The inner scope destroys this disk, and the image it was opened from, before the
            // file is read back for the comparison below.
            std::optional<BasicDisk> disk = BasicDisk::open(*DiskImage::open(path.c_str(), Access::ReadWrite));
            ASSERT_TRUE(disk);
            ASSERT_EQ(disk->write_file("NEW", 0x80, data), DiskResult::Ok);
            ASSERT_EQ(disk->remove_file(make_name_key("OLD")), DiskResult::Ok);
        }

        // The store works on this very vector and not on a copy, which is how the changes can be
        // read from it afterwards. It is declared before the disk, so it outlives the store that
        // refers to it.
        Bytes held = blank;
        OpenedImage opened = DiskImage::over(std::make_unique<MemoryStore>(held), Access::ReadWrite);
        ASSERT_TRUE(opened.image);
        EXPECT_TRUE(opened.image->regular_file());
        EXPECT_EQ(opened.image->file_size(), blank.size());
        std::optional<BasicDisk> disk = BasicDisk::open(std::move(*opened.image));
        ASSERT_TRUE(disk);
        EXPECT_EQ(write_refusal(*disk), Refusal::None);
        ASSERT_EQ(disk->write_file("NEW", 0x80, data), DiskResult::Ok);
        ASSERT_EQ(disk->remove_file(make_name_key("OLD")), DiskResult::Ok);
        EXPECT_EQ(held, read_bytes(path));
        // Without this check the comparison above would also pass if neither disk had been changed
        // at all.
        EXPECT_NE(held, blank);
    }
}

TEST(ByteStore, MemoryNeverGrowsAndBytesOnlyReadAreNeverWritten)
{
    Bytes held(16, 0x11);
    MemoryStore store(held);
    const Bytes two = {1, 2};
    // The write ends exactly at the last byte: 14 + 2 = 16.
    EXPECT_TRUE(store.write_at(14, two));
    EXPECT_FALSE(store.write_at(15, two)) << "a write past the end";
    // An offset behind the end is refused even when there is nothing to write.
    EXPECT_FALSE(store.write_at(17, {}));
    EXPECT_EQ(held.size(), 16u);
    // The 2 comes from the write at 14. Had the refused write at 15 stored the part that fits, a 1
    // would stand here.
    EXPECT_EQ(held[15], 2);

    Bytes out(4, 0);
    // Four bytes are asked for at 14 of 16, so two are delivered; a short count, not a failure,
    // marks the end.
    EXPECT_EQ(store.read_at(14, out), 2u) << "a read at the end gives what there is";
    EXPECT_EQ(store.read_at(16, out), 0u);
    EXPECT_TRUE(store.sync());

    const Bytes fixed(8, 0x22);
    // The bytes are const here, so this store can only read them; the write below is refused
    // although its offset and length would fit.
    MemoryStore read_only = MemoryStore::read_only(fixed);
    EXPECT_FALSE(read_only.write_at(0, two));
    EXPECT_EQ(read_only.read_at(6, out), 2u);
    EXPECT_EQ(out[0], 0x22);
}

TEST(ByteStore, AFileIsNeverExtendedAndATapeIsARegularFile)
{
    TempDir dir;
    const std::string path = dir.write("image", Bytes(10, 0x33));
    OpenedStore opened = FileStore::open(path.c_str(), Access::ReadWrite);
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.store->size(), 10u);
    const Bytes two = {1, 2};
    // In a file of ten bytes, 8 + 2 reaches the end exactly, while 9 + 2 would need an eleventh
    // byte and is refused as a whole.
    EXPECT_TRUE(opened.store->write_at(8, two));
    EXPECT_FALSE(opened.store->write_at(9, two));
    EXPECT_TRUE(opened.store->sync());
    struct stat st {};
    // The size and identity are taken from the file system by path, independently of what the open
    // store reports.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 10);
    EXPECT_EQ(opened.store->file_identity(), (FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}));
    opened.store.reset();  // its lock with it

    OpenedStore read_only = FileStore::open(path.c_str(), Access::ReadOnly);
    ASSERT_TRUE(read_only.store);
    EXPECT_FALSE(read_only.store->write_at(0, two));

    EXPECT_TRUE(FileStore::open_regular(path.c_str()));
    // A directory and a device both exist and have a path, but neither is a regular file, so they
    // are turned down just as the missing name is.
    EXPECT_FALSE(FileStore::open_regular(dir.path().c_str()));
    EXPECT_FALSE(FileStore::open_regular("/dev/null"));
    EXPECT_FALSE(FileStore::open_regular(dir.file("missing").c_str()));
}

// A store that cuts a sector write short leaves what a replay of its log gives, and the write
// fails; the log holds every write in order.
TEST(ByteStore, TheWrappingStoreCutsAWriteShortAndItsLogReplaysTheImage)
{
    const Bytes blank = BlankDisk(Media::TwoD).build();
    const Bytes data(600, 0x41);  // a cluster of eight data sectors, then three FAT copies and the entry
    struct Case {
        const char* what;
        Fault fault;
        DiskResult result;
    };
    // Faults count writes from one. The 600 bytes fill only three sectors, but the whole cluster
    // is written: writes 1 to 8 are data, 9 to 11 the FAT copies and 12 the directory entry.
    const Case cases[] = {
        {"every write through", Fault::none(), DiskResult::Ok},
        {"the second data sector cut after 100 bytes", Fault::cut_write(2, 100), DiskResult::WriteFailed},
        {"the entry cut after 1 byte", Fault::cut_write(12, 1), DiskResult::WriteFailed},
        {"every write from the first FAT copy", Fault::fail_from(9), DiskResult::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes held = blank;
        // The store moves into the disk and is out of reach from then on, so the log lives out
        // here, where it can be read after the write.
        StoreLog log;
        OpenedImage opened =
            DiskImage::over(std::make_unique<FaultyStore>(std::make_unique<MemoryStore>(held), c.fault, log), Access::ReadWrite);
        ASSERT_TRUE(opened.image);
        std::optional<BasicDisk> disk = BasicDisk::open(std::move(*opened.image));
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->write_file("NEW", 0x80, data), c.result);
        // This proves that the planned fault was really met; a fault numbered beyond the last
        // write would otherwise test nothing.
        EXPECT_EQ(log.fault_struck, c.fault.kind != Fault::Kind::None);
        // Applying the logged events to the blank image must give the bytes in memory, including
        // the part of a cut write that got through.
        EXPECT_EQ(replay(blank, log.events), held);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events[0].bytes, Bytes(data.begin(), data.begin() + 256));
        if (c.fault.kind == Fault::Kind::CutWrite) {
            std::vector<StoreEvent> writes;
            // Only events of the write kind count towards the fault's number, so the others are
            // filtered out before indexing.
            std::copy_if(log.events.begin(), log.events.end(), std::back_inserter(writes),
                         [](const StoreEvent& e) { return e.kind == StoreEvent::Kind::Write; });
            ASSERT_GE(writes.size(), c.fault.at);
            // The fault's number starts at one and the vector at zero: write 12 is writes[11].
            const StoreEvent& cut = writes[c.fault.at - 1];
            EXPECT_FALSE(cut.ok);
            EXPECT_EQ(cut.reached, c.fault.bytes);
            EXPECT_NE(held, blank);
        }
    }
}

}  // namespace
