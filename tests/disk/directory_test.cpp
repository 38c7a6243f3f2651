/*
 * Checks how names become nine-byte keys, how 16-byte directory slots are searched, filled,
 * overwritten and deleted, and how the ID sector is kept apart from them. Tests build an image
 * with BlankDisk, open it through OpenDisk, which writes it to a private file, and compare both
 * the returned results and the raw sectors. disk.before() is the image as built and disk.image()
 * the file as it is now, so a refused operation must leave the two equal. Slot i lies in sector 1
 * + i / 16 of the directory track: cylinder 35 head 0 on 2HD, cylinder 18 head 1 on 2D.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "disk/id_sector.h"
#include "tests/disk/disk_fixture.h"

using namespace fixture;

namespace {

// Takes the nine bytes literally, with no padding: at() throws when an expected key is written too
// short, so a miscounted literal fails its test instead of being filled up.
NameKey key_of(const std::string& nine)
{
    NameKey k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(nine.at(i));
    return k;
}

// The first dot splits name from extension: "AB.CDE" pads the name to six bytes and puts CDE in
// bytes 6 to 8. An extension of one or two characters is followed by a zero byte, then a space, so
// "AB.C" and "AB.C  " have different keys. A numbered suffix such as .001 takes the last three
// bytes only where no extension stands before it. With a leading space the key is simply the first
// nine characters.
TEST(NameKey, WorkedKeys)
{
    using namespace std::string_literals;
    // The key is a std::string because some keys hold a zero byte; those literals need the s
    // suffix, or the string would end at the zero and key_of would throw.
    struct Case { const char* name; std::string key; };
    const Case cases[] = {
        {"SAMPLE", "SAMPLE   "},     {"SAMPLE.001", "SAMPLE001"}, {"GAME  ", "GAME     "},
        {"GAME  .001", "GAME  001"}, {"AB", "AB       "},         {"", "         "},
        {" ", "         "},          {"ABCDE.", "ABCDE    "},     {"AB.CDE", "AB    CDE"},
        {"AB.CDE.001", "AB    CDE"}, {"ABC.DE", "ABC   DE\0"s},   {"ABCD.E", "ABCD  E\0 "s},
        {"ABCD.E.001", "ABCD  E.0"}, {"AB.C", "AB    C\0 "s},     {"AB.C  ", "AB    C  "},
        {".BAS", ".BAS  BAS"},       {" ABC  ", " ABC     "},     {" ABC  .001", " ABC  .00"},
        {"ABCDEFGHIJ", "ABCDEFGHI"}, {"\xB1\xB2\x80", "\xB1\xB2\x80      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make_name_key(c.name), key_of(c.key));
    }
}

TEST(Directory, EmptyDirectory)
{
    OpenDisk disk{BlankDisk(Media::TwoHD)};
    EXPECT_EQ(disk->find_before_end_mark("SAMPLE"), none(DiskResult::NotFound));
    EXPECT_EQ(disk->find_free_entry(), found(0));
    ASSERT_EQ(disk->add_entry("SAMPLE", 0x80, 12), DiskResult::Ok);
    EXPECT_EQ(disk->find_before_end_mark("SAMPLE"), found(0));
    EXPECT_EQ(disk->find_before_end_mark("sample"), none(DiskResult::NotFound));
    // On 2HD slot 0 is the first 16 bytes of cylinder 35, head 0, sector 1. The entry is nine key
    // bytes, the attribute and the first cluster; the other five bytes keep the 0xFF of the blank
    // directory.
    Bytes first = *sector_of(disk.image(), 35, 0, 1);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
              (Bytes{'S', 'A', 'M', 'P', 'L', 'E', ' ', ' ', ' ', 0x80, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(first.begin() + 16, first.end()), Bytes(240, 0xFF));
    EXPECT_TRUE(same_outside_sector_data(disk.before(), disk.image()));
}

// Slot 16 is the first whose sector differs: 1 + 16 / 16 = 2, at offset 0. The first cluster is
// set to the loop counter, so byte 10 of that sector must read 16.
TEST(Directory, SeventeenthEntryOpensTheSecondSector)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    for (int i = 0; i < 17; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%d", i);
        ASSERT_EQ(disk->add_entry(name, 0x00, static_cast<std::uint8_t>(i)), DiskResult::Ok);
    }
    EXPECT_EQ(disk->find_before_end_mark("F16"), found(16));
    Bytes second = *sector_of(disk.image(), 18, 1, 2);
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 4), (Bytes{'F', '1', '6', ' '}));
    EXPECT_EQ(second[10], 16);
}

TEST(Directory, DeletedSlotsAreSkippedCountedAndReused)
{
    // Slot 0 deleted (its key still says OLD), slot 1 holds GAME, slot 3 lies past the end.
    OpenDisk disk(BlankDisk(Media::TwoD)
                      .directory_slot(0, {0x00, 'O', 'L', 'D', ' ', ' ', ' ', ' ', ' ', 0x80, 5, 1, 2, 3, 4, 5})
                      .directory_entry(1, "GAME     ", 0x80, 7)
                      .directory_entry(3, "LATER    ", 0x80, 9));
    // A deleted slot does not end the search, but the untouched slot 2 is an end mark, so LATER in
    // slot 3 stays hidden although its bytes are intact.
    EXPECT_EQ(disk->find_before_end_mark("GAME"), found(1));
    EXPECT_EQ(disk->find_before_end_mark("\x01OLD"), none(DiskResult::NotFound));
    EXPECT_EQ(disk->find_before_end_mark("LATER"), none(DiskResult::NotFound));
    EXPECT_EQ(disk->find_free_entry(), found(0));
    ASSERT_EQ(disk->add_entry("NEW", 0x00, 20), DiskResult::Ok);
    EXPECT_EQ(disk->find_before_end_mark("NEW"), found(0));
    // With slot 0 taken again and slot 1 in use, the next free slot is the end mark itself.
    EXPECT_EQ(disk->find_free_entry(), found(2));
    Bytes first = *sector_of(disk.image(), 18, 1, 1);
    // Reusing a slot replaces its first 11 bytes; 1 to 5 are left over from the deleted entry.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
              (Bytes{'N', 'E', 'W', ' ', ' ', ' ', ' ', ' ', ' ', 0x00, 20, 1, 2, 3, 4, 5}));
}

// "AB.CDE" and "AB.CDE.001" both give the key "AB    CDE", so either form finds the entry. "AB.C"
// gives C, a zero and a space in the last three bytes and matches nothing, as the key is no prefix
// pattern.
TEST(Directory, NumberedFormsShareTheKeyOfAShortExtension)
{
    OpenDisk disk{BlankDisk(Media::TwoD)};
    ASSERT_EQ(disk->add_entry("AB.CDE", 0x80, 3), DiskResult::Ok);
    EXPECT_EQ(disk->find_before_end_mark("AB.CDE.001"), found(0));
    EXPECT_EQ(disk->find_before_end_mark("AB.C"), none(DiskResult::NotFound));
}

// With no end mark to stop at, a search for an absent name runs through the whole directory and
// must still answer NotFound, while the search for a free slot answers DirectoryFull.
TEST(Directory, FullDirectoryOnBothMedia)
{
    for (Media media : {Media::TwoHD, Media::TwoD}) {
        OpenDisk disk(BlankDisk(media).fill_directory('X'));
        EXPECT_EQ(disk->find_free_entry(), none(DiskResult::DirectoryFull));
        EXPECT_EQ(disk->add_entry("NEW", 0x80, 3), DiskResult::DirectoryFull);
        EXPECT_EQ(disk->find_before_end_mark("ABSENT"), none(DiskResult::NotFound));
        EXPECT_EQ(disk.image(), disk.before());
    }
}

TEST(Directory, TheIdSectorIsNoPartOfTheDirectory)
{
    // Read as slots, the auto-start command's bytes would be entries; the zeros of a blank ID
    // sector would be deleted slots, free for a new entry.
    const std::string command = "KEY 3,\"POLL \":KEY 5,\"POLL P\"+CHR$(13):RUN\"mlf88\"";
    struct Case {
        const char* what;
        Media media;
        BlankDisk disk;
        // Directory sectors times 16 slots: 12 * 16 = 192 on 2D and 22 * 16 = 352 on 2HD. The ID
        // sector follows directly, as sector 13 or 23.
        std::size_t slots;
    };
    const Case cases[] = {
        {"2D, an auto-start command", Media::TwoD, BlankDisk(Media::TwoD).auto_start(command), 192},
        {"2HD, an auto-start command", Media::TwoHD, BlankDisk(Media::TwoHD).auto_start(command), 352},
        {"2D, blank", Media::TwoD, BlankDisk(Media::TwoD), 192},
        {"2HD, blank", Media::TwoHD, BlankDisk(Media::TwoHD), 352},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout& l = layout_of(c.media);
        // The cases are const and fill_directory changes its disk, so it works on a copy.
        BlankDisk full = c.disk;
        OpenDisk disk(full.fill_directory('X'));
        std::size_t slots = 0;
        disk->for_each_slot([&](const DirectorySlot& slot) {
            EXPECT_NE(slot.sector, l.id_sector);
            ++slots;
            // False lets the walk go on; returning true would end it and spoil the count.
            return false;
        });
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(disk->find_free_entry(), none(DiskResult::DirectoryFull));
        EXPECT_EQ(disk->add_entry("NEW", 0x80, 3), DiskResult::DirectoryFull);
        // The two bytes 00 01 and the 14 characters of KEY 3,"POLL ": fill 16 bytes, so the second
        // KEY would start exactly at a slot boundary. These nine bytes are the key that slot would
        // have if the walk read the ID sector.
        EXPECT_EQ(disk->find_before_end_mark(NameKey{'K', 'E', 'Y', ' ', '5', ',', '"', 'P', 'O'}), none(DiskResult::NotFound));
        EXPECT_EQ(disk.image(), disk.before());
    }
}

// AutoStart needs both the bytes 00 01 and at least one command byte after them; the command runs
// up to the first zero. Blank needs a sector of zeros, and other contents give Other with an empty
// command.
TEST(IdSector, WhatItHolds)
{
    struct Case {
        const char* what;
        Bytes bytes;
        IdSectorState state;
        std::string command;
    };
    const Case cases[] = {
        {"all zero", {}, IdSectorState::Blank, ""},
        {"00 01, a command, zeros", {0x00, 0x01, 'R', 'U', 'N', '"', 'a', '"'}, IdSectorState::AutoStart, "RUN\"a\""},
        {"a command cut at its first zero", {0x00, 0x01, 'R', 'U', 'N', 0x00, 'X'}, IdSectorState::AutoStart, "RUN"},
        {"00 01 and no command", {0x00, 0x01}, IdSectorState::Other, ""},
        {"another first byte", {0x01, 0x01, 'R', 'U', 'N'}, IdSectorState::Other, ""},
        {"text without the two bytes", {'R', 'U', 'N'}, IdSectorState::Other, ""},
        {"the 0xFF of an unformatted track", Bytes(256, 0xFF), IdSectorState::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero-filled first, so a case lists only its leading bytes and the rest of the sector
        // ends the command.
        std::array<std::uint8_t, SECTOR_SIZE> sector{};
        std::copy(c.bytes.begin(), c.bytes.end(), sector.begin());
        const IdSector id = decode_id_sector(sector);
        EXPECT_EQ(id.state, c.state);
        EXPECT_EQ(std::string(id.command.begin(), id.command.end()), c.command);
    }
    // Sector 13 of cylinder 18, head 1 is the ID sector of 2D. Its absence is a state of its own,
    // not Blank.
    OpenDisk missing(BlankDisk(Media::TwoD).drop_sector(18, 1, 13));
    EXPECT_EQ(read_id_sector(*missing).state, IdSectorState::Missing);
    OpenDisk marked(BlankDisk(Media::TwoHD).auto_start("RUN\"b\""));
    EXPECT_EQ(read_id_sector(*marked).state, IdSectorState::AutoStart);
}

// A full directory has no end mark, so only the sector limit ends the walk. The FAT is filled with
// 0x00 because that is the first byte of a deleted slot, which find_free_entry would accept.
TEST(Directory, FullDirectoryWalkStopsBeforeTheFat)
{
    // FAT sectors laid out like free entries would be taken for a slot if the walk went on.
    OpenDisk disk(BlankDisk(Media::TwoD).fill_directory('X').fill_fat(0x00));
    EXPECT_EQ(disk->find_free_entry(), none(DiskResult::DirectoryFull));
}

TEST(Directory, UnreadableDirectorySectorFailsTheOperation)
{
    // Sector 1 full, sector 2 missing: the walks that need sector 2 fail instead of going on.
    BlankDisk blank(Media::TwoD);
    // Four letters, two digits and three spaces make the nine key bytes; the names run from FILE10
    // to FILE25 and fill the 16 slots of sector 1.
    for (int i = 0; i < 16; ++i) blank.directory_entry(i, "FILE" + std::to_string(10 + i) + "   ", 0x80, 1);
    blank.drop_sector(18, 1, 2);
    OpenDisk disk(blank);
    EXPECT_EQ(disk->find_before_end_mark("FILE10"), found(0));
    // The unread sector could hold the name, so the answer must be the read error: NotFound would
    // let a caller add a duplicate.
    EXPECT_EQ(disk->find_before_end_mark("ABSENT"), none(DiskResult::SectorNotFound));
    EXPECT_EQ(disk->find_free_entry(), none(DiskResult::SectorNotFound));
    EXPECT_EQ(disk->add_entry("NEW", 0x80, 3), DiskResult::SectorNotFound);
    EXPECT_EQ(disk.image(), disk.before());
}

// The sector exists here but has the wrong size, which is reported with the same result as a
// missing one.
TEST(Directory, UnwritableDirectorySectorFailsAddEntry)
{
    // A 128-byte directory sector cannot be read or written as a 256-byte sector.
    OpenDisk disk(BlankDisk(Media::TwoD).sector_data_size(18, 1, 1, 128));
    EXPECT_EQ(disk->add_entry("NEW", 0x80, 3), DiskResult::SectorNotFound);
    EXPECT_EQ(disk.image(), disk.before());
}

// The search also takes a ready key. The two deleted slots ahead still count in the slot number,
// and all nine bytes must agree: CD and a space does not match CDE.
TEST(Directory, FindsAFileByItsKey)
{
    OpenDisk disk(BlankDisk(Media::TwoD)
                      .directory_slot(0, Bytes(16, DIR_DELETED))
                      .directory_slot(1, Bytes(16, DIR_DELETED))
                      .directory_entry(2, "AB    CDE", 0x80, 4));
    EXPECT_EQ(disk->find_before_end_mark(make_name_key("AB.CDE")), found(2));
    EXPECT_EQ(disk->find_before_end_mark(NameKey{'A', 'B', ' ', ' ', ' ', ' ', 'C', 'D', 'E'}), found(2));
    EXPECT_EQ(disk->find_before_end_mark(NameKey{'A', 'B', ' ', ' ', ' ', ' ', 'C', 'D', ' '}), none(DiskResult::NotFound));
}

TEST(Directory, WalkShowsEverySlotWithItsBytesAndWhetherItStandsAfterTheEnd)
{
    // 2D: 12 directory sectors of 16 slots. Slot 0 a file, slot 1 the end mark, slot 2 an entry
    // after it; sector 3 (slots 32 to 47) missing.
    OpenDisk disk(BlankDisk(Media::TwoD)
                      .directory_entry(0, "GAME     ", 0x80, 7)
                      .directory_slot(1, {DIR_END})
                      .directory_entry(2, "LATER    ", 0x80, 9)
                      .drop_sector(18, 1, 3));
    struct Seen {
        SlotIndex index;
        int sector;
        int first_byte;  // -1 when its sector cannot be read
        bool after_end;
    };
    std::vector<Seen> seen;
    // The visitor copies the fields out, including a null check on slot.bytes, which is null for
    // slots on an unreadable sector.
    disk->for_each_slot([&](const DirectorySlot& slot) {
        seen.push_back({slot.index, slot.sector, slot.bytes ? slot.bytes[0] : -1, slot.after_end});
        return false;
    });
    // Slots on the missing sector are visited too, so the numbering stays unbroken and later slots
    // keep their index.
    ASSERT_EQ(seen.size(), 12u * 16u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].index, static_cast<SlotIndex>(i));
        EXPECT_EQ(seen[i].sector, static_cast<int>(1 + i / 16));
        // The end mark in slot 1 is not itself after the end; slot 2 is the first that is.
        EXPECT_EQ(seen[i].after_end, i > 1);
    }
    EXPECT_EQ(seen[0].first_byte, 'G');
    EXPECT_EQ(seen[1].first_byte, DIR_END);
    EXPECT_EQ(seen[2].first_byte, 'L');
    EXPECT_EQ(seen[32].first_byte, -1);
    EXPECT_EQ(seen[47].first_byte, -1);
    // Slot 48 is the first of sector 4, so its readable bytes show that the walk recovers after
    // the missing sector 3.
    EXPECT_EQ(seen[48].first_byte, DIR_END);

    // A walk stops where its visitor says.
    int visited = 0;
    disk->for_each_slot([&](const DirectorySlot& slot) {
        ++visited;
        return slot.index == 5;
    });
    // Slots 0 to 5 make six calls, as the slot that asks for the stop is counted as well.
    EXPECT_EQ(visited, 6);
}

}  // namespace

namespace {

// Slot 17 is the second slot of sector 2, bytes 16 to 31, with a neighbour on either side to show
// damage. Slot 0 is still an end mark here: write_entry goes by the index alone and does not care
// that the slot lies after the end.
TEST(Directory, WriteEntryChangesOneSlotOnly)
{
    OpenDisk disk(BlankDisk(Media::TwoD).directory_entry(16, "FIRST    ", 0x80, 3).directory_entry(18, "THIRD    ", 0x00, 5));
    Bytes bytes(DIR_ENTRY_SIZE, 0x00);
    const std::string key9 = "RENAMEBAS";
    std::copy(key9.begin(), key9.end(), bytes.begin());
    bytes[DIR_ATTRIBUTE_AT] = 0x80;
    bytes[DIR_FIRST_CLUSTER_AT] = 9;
    ASSERT_EQ(disk->write_entry(17, std::span<const std::uint8_t, DIR_ENTRY_SIZE>(bytes.data(), DIR_ENTRY_SIZE)),
              DiskResult::Ok);
    const Bytes after = *sector_of(disk.image(), 18, 1, 2);
    const Bytes before = *sector_of(disk.before(), 18, 1, 2);
    EXPECT_EQ(Bytes(after.begin() + 16, after.begin() + 32), bytes);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 16), Bytes(before.begin(), before.begin() + 16));
    EXPECT_EQ(Bytes(after.begin() + 32, after.end()), Bytes(before.begin() + 32, before.end()));
    EXPECT_TRUE(same_outside_sector_data(disk.before(), disk.image()));
}

// The first byte becomes the deleted mark and not the end mark, otherwise KEPT in slot 1 would
// vanish from searches along with GONE.
TEST(Directory, DeleteEntryMarksTheFirstByteAndKeepsTheRest)
{
    OpenDisk disk(BlankDisk(Media::TwoD).directory_entry(0, "GONE     ", 0x80, 3).directory_entry(1, "KEPT     ", 0x80, 4));
    ASSERT_EQ(disk->delete_entry(0), DiskResult::Ok);
    const Bytes after = *sector_of(disk.image(), 18, 1, 1);
    Bytes expected = *sector_of(disk.before(), 18, 1, 1);
    expected[0] = DIR_DELETED;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(disk->find_before_end_mark("KEPT"), found(1));
    EXPECT_EQ(disk->find_before_end_mark("GONE"), none(DiskResult::NotFound));
}

// The index must be checked against the directory's own size, since plain arithmetic reaches other
// sectors of the track: 192 / 16 + 1 = 13 is the ID sector on 2D, 368 / 16 + 1 = 24 the first FAT
// copy on 2HD. Slot 35 is in range but falls in the dropped sector, 1 + 35 / 16 = 3.
TEST(Directory, SlotsPastTheDirectoryOrOnAMissingSectorAreNotWritten)
{
    struct Case {
        const char* what;
        BlankDisk disk;
        SlotIndex slot;
    };
    const Case cases[] = {
        {"past the 12 sectors of 2D: the ID sector", BlankDisk(Media::TwoD), 12 * 16},
        {"the ID sector on 2HD", BlankDisk(Media::TwoHD), 22 * 16},
        {"the first FAT copy's sector on 2HD", BlankDisk(Media::TwoHD), 23 * 16},
        {"negative", BlankDisk(Media::TwoD), -1},
        {"its sector missing", BlankDisk(Media::TwoD).drop_sector(18, 1, 3), 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisk disk(c.disk);
        EXPECT_EQ(disk->delete_entry(c.slot), DiskResult::SectorNotFound);
        const Bytes bytes(DIR_ENTRY_SIZE, 0x41);
        EXPECT_EQ(disk->write_entry(c.slot, std::span<const std::uint8_t, DIR_ENTRY_SIZE>(bytes.data(), DIR_ENTRY_SIZE)),
                  DiskResult::SectorNotFound);
        EXPECT_EQ(disk.image(), disk.before());
    }
}

}  // namespace
