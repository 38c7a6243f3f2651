// Images whose sector records lie over one another. A write there would change a record header
// or a second sector along with the one asked for, so the disk side writes only the sectors that
// share their bytes with nothing else.
#include <gtest/gtest.h>

#include "disk/disk.h"
#include "tests/hardening/hardening.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

namespace {

using namespace fixture;

std::uint32_t track_offset_of(const Bytes& image, int track)
{
    const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(track);
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<std::uint32_t>(image[at + 3]) << 24;
}

const Bytes& plain_2d()
{
    static const Bytes image = BlankDisk(Media::TwoD).build();
    return image;
}

// Sector data whose bytes from `at` on read as the header of a one-record track of 64 bytes.
Bytes inner_record(std::size_t at)
{
    Bytes bytes(SECTOR_SIZE, 0xE5);
    const Bytes header = {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0};
    std::copy(header.begin(), header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

struct Address {
    std::uint8_t cylinder, head, sector;
};

struct DamageCase {
    const char* what;
    BlankDisk disk;
    std::vector<Address> refused;  // writes that must fail and change nothing
    std::vector<Address> allowed;  // writes that still go through
};

TEST(DamagedImage, WritesOnlySectorsThatShareNoBytes)
{
    const DamageCase cases[] = {
        // Track 3 (cylinder 1, head 1) starts inside the data of track 2's first sector, where
        // those bytes read as one record of 64 bytes: a write of that sector would rewrite what
        // track 3 reads as its record header.
        {"track offset inside another track's sector data",
         BlankDisk(Media::TwoD)
             .sector_bytes(1, 0, 1, inner_record(100))
             .track_offset(3, track_offset_of(plain_2d(), 2) + 16 + 100),
         {{1, 0, 1}},
         {{1, 0, 2}, {0, 0, 1}, {2, 0, 1}}},
        // Tracks 2 and 4 (cylinders 1 and 2, head 0) are the same records: one sector would be
        // two sectors of the disk.
        {"two tracks of one head share their records",
         BlankDisk(Media::TwoD).track_offset(2, track_offset_of(plain_2d(), 4)),
         {{1, 0, 1}, {2, 0, 16}},
         {{3, 0, 1}, {1, 1, 1}}},
        // The first record of track 2 counts 32 sectors: the walk runs on into track 3, whose
        // records carry head 1 and so are never found from track 2. Nothing is shared.
        {"walk that runs on into the next head's track",
         BlankDisk(Media::TwoD).sectors_in_track_field(1, 0, 32),
         {},
         {{1, 0, 1}, {1, 0, 16}, {1, 1, 1}, {1, 1, 16}}},
    };
    std::array<std::uint8_t, SECTOR_SIZE> data;
    data.fill(0x5A);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes before = c.disk.build();
        const std::string path = dir.write("disk.d88", before);
        std::optional<DiskImage> image = DiskImage::open(path.c_str(), Access::ReadWrite);
        ASSERT_TRUE(image);
        for (const Address& a : c.refused) {
            SCOPED_TRACE(testing::Message() << "refused " << int(a.cylinder) << "/" << int(a.head) << "/" << int(a.sector));
            EXPECT_FALSE(image->write_sector({a.cylinder, a.head, a.sector}, data));
            // It is still read as the image holds it.
            std::array<std::uint8_t, SECTOR_SIZE> got{};
            EXPECT_TRUE(image->read_sector({a.cylinder, a.head, a.sector}, got));
        }
        EXPECT_EQ(read_bytes(path), before);
        for (const Address& a : c.allowed) {
            SCOPED_TRACE(testing::Message() << "allowed " << int(a.cylinder) << "/" << int(a.head) << "/" << int(a.sector));
            EXPECT_TRUE(image->write_sector({a.cylinder, a.head, a.sector}, data));
        }
        image.reset();
        EXPECT_TRUE(same_outside_sector_data(before, read_bytes(path)));
    }
}

TEST(DamagedImage, DataTrackThatIsTheDirectoryTrackIsNoDiskToWrite)
{
    // Cluster 2 lies on track 1 (cylinder 0, head 1); here that track is the directory track's
    // records. A file stored there would overwrite the directory and the FAT. The directory
    // sectors, reached from two tracks, cannot be written: the disk is refused before the tape is
    // read and stays as it was, byte for byte.
    const Bytes disk = BlankDisk(Media::TwoD).track_offset(1, track_offset_of(plain_2d(), 37)).build();
    const Bytes tape = T88Tape()
                           .file("FIRST", hardening::basic_program(3, 'A'))
                           .file("SECOND", hardening::basic_program(3, 'B'))
                           .end()
                           .build();
    TempDir dir;
    const std::string tape_path = dir.write("tape.t88", tape);
    const std::string disk_path = dir.write("disk.d88", disk);
    const RunResult run = run_program({MORVANE_PATH, tape_path, disk_path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(shift_jis(disk_path + " はN88-BASICのディスクイメージではありません\n")), std::string::npos);
    const hardening::Outcomes outcomes = hardening::outcomes_of(run.out);
    EXPECT_TRUE(outcomes.in_order.empty());
    EXPECT_FALSE(outcomes.finished);
    EXPECT_EQ(read_bytes(disk_path), disk);
}

}  // namespace
