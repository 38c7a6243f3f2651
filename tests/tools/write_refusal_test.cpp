// Disks that the writing commands must leave byte for byte as they were, and say why: records that
// share bytes with a sector the store would write, and a store whose clusters lack a sector.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/shift_jis.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

const std::string PUT = MORVANE_PUT_PATH;
const std::string RM = MORVANE_RM_PATH;
const std::string REN = MORVANE_REN_PATH;
const std::string MORVANE = MORVANE_PATH;

// The record of a sector on track index `track`.
RecordHeader record_of(const Bytes& image, int track, int sector)
{
    for (const RecordHeader& r : track_records(image, track))
        if (r.sector == sector) return r;
    ADD_FAILURE() << "no sector " << sector << " on track " << track;
    return {};
}

// OLD in cluster 2, so that every command has something to work on.
BlankDisk with_old() { return std::move(BlankDisk(Media::TwoD).directory_entry(0, "OLD      ", 0x80, 2).fat_entry(2, 0xC1)); }

// The last record of track 36 (cylinder 18 head 0) says it holds 512 bytes: its data runs over the
// first record of the directory track behind it.
Bytes record_over_the_directory()
{
    Bytes image = with_old().build();
    write_le16(&image[record_of(image, 36, 16).offset + 14], 512);
    return image;
}

// The first disk of the file ends 8 bytes into the record header behind FAT copy 3, and track
// 79's table entry names a record header 6 bytes before that copy's data ends: a header that runs
// over the end of the disk, whose bytes inside it are that copy's last six. Copy 3 differs from
// copy 1 there, so that a store writing copy 1 to it would change them.
Bytes header_over_the_disk_end()
{
    Bytes image = with_old().fat_copy_entry(2, 250, 0x12).build();
    const std::size_t copy3 = record_of(image, 37, 16).offset + 16;
    write_le32(&image[0x1C], static_cast<std::uint32_t>(copy3 + 256 + 8));
    write_le32(&image[0x20 + 4 * 79], static_cast<std::uint32_t>(copy3 + 250));
    return image;
}

TEST(WriteRefusal, RecordsOverTheSectorsAWriteNeedsAreNamedAndNothingIsWritten)
{
    struct Case {
        const char* what;
        Bytes image;
        const char* cause;
    };
    const Case cases[] = {
        {"a record of track 36 over the directory track", record_over_the_directory(),
         "not an N88-BASIC disk image: directory sector 1 (cylinder 18 head 1) cannot be written: its data shares "
         "bytes with the data of a record of track 36 (cylinder 18 head 0); nothing was written"},
        {"a record header over the end of the disk", header_over_the_disk_end(),
         "not an N88-BASIC disk image: FAT copy 3 (cylinder 18 head 1 sector 16) cannot be written: its data shares "
         "bytes with a record header of track 79 (cylinder 39 head 1); nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir.write("disk.d88", c.image);
        const std::string host = dir.write("new.bas", {1, 2, 3});
        const std::vector<std::vector<std::string>> commands = {
            {PUT, image, host},
            {PUT, "--force", image, host, "OLD"},
            {RM, image, "OLD"},
            {REN, image, "OLD", "NEW"},
        };
        for (const auto& argv : commands) {
            SCOPED_TRACE(argv[0]);
            const RunResult r = run_program(argv);
            EXPECT_EQ(r.status, 1);
            const std::string tool = argv[0].substr(argv[0].rfind('/') + 1);
            EXPECT_EQ(r.err, tool + ": " + image + ": " + c.cause + "\n");
            EXPECT_EQ(read_bytes(image), c.image);
        }
        const std::string tape = dir.write("tape.t88", T88Tape().file("NEW", {0x00, 0x00, 0x1A}).end().build());
        const RunResult run = run_program({MORVANE, tape, image});
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(shift_jis(image + " はN88-BASICのディスクイメージではありません\n")), std::string::npos);
        EXPECT_EQ(read_bytes(image), c.image);
    }
}

// The lowest free cluster lacks a sector: a store would write the clusters' other sectors, then
// fail. Nothing is written, the failure is reported, and what needs no such cluster still works.
TEST(WriteRefusal, AStoreOnClustersThatLackASectorWritesNothing)
{
    for (const Media media : {Media::TwoD, Media::TwoHD}) {
        SCOPED_TRACE(media == Media::TwoD ? "2D" : "2HD");
        const Place lacking = cluster_place(media, 3);
        const Bytes disk = BlankDisk(media)
                               .file(0, "OLD      ", 0x80, 2, Bytes(300, 0x41))
                               .drop_sector(lacking.cylinder, lacking.head, lacking.sector + 1)
                               .take_clusters(0, 1)
                               .build();
        TempDir dir;
        const std::string image = dir.write("disk.d88", disk);
        const std::string host = dir.write("new.bas", Bytes(10, 0x42));
        const struct {
            std::vector<std::string> argv;
            const char* name;
        } puts[] = {{{PUT, image, host}, "'NEW'"}, {{PUT, "--force", image, host, "OLD"}, "'OLD'"}};
        for (const auto& [argv, name] : puts) {
            SCOPED_TRACE(name);
            const RunResult r = run_program(argv);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("cylinder " + std::to_string(lacking.cylinder) + " head " + std::to_string(lacking.head) +
                                 " sector " + std::to_string(lacking.sector + 1) + ", which storing " + name +
                                 " needs, is missing"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(read_bytes(image), disk);
        }
        const std::string tape = dir.write("tape.t88", T88Tape().file("NEW", Bytes(10, 0x42)).end().build());
        const RunResult run = run_program({MORVANE, tape, image});
        EXPECT_NE(run.out.find(shift_jis("書き込み失敗 : NEW")), std::string::npos) << run.out;
        EXPECT_EQ(read_bytes(image), disk);
        // A rename needs none of the clusters.
        EXPECT_EQ(run_program({REN, image, "OLD", "KEPT"}).status, 0);
    }
}

}  // namespace
