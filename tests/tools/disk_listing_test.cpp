// The listing of a D88 file built over bytes in memory, as a page that holds the image builds it:
// it shows what the listing of the same bytes in a file shows, every disk of the file included.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/memory_store.h"
#include "tests/support/d88_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"
#include "tools/disk_listing.h"
#include "tools/disk_listing_output.h"

using namespace fixture;

namespace {

// Both listings and the line for standard error, as morvane-ls would write them.
std::string rendered(const ImageListing& listing)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    write_text_listing(out, listing);
    write_json_listing(out, listing);
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text + "stderr: " + (listing.consistent() ? std::string() : failure_line(listing));
}

Bytes disk_with_files(Media media, std::uint8_t write_protect)
{
    return BlankDisk(media)
        .write_protect(write_protect)
        .file(0, "HELLO BAS", 0x80, 5, Bytes(700, 0x41))
        .file(1, "NOTES TXT", 0x00, 9, Bytes(300, 0x42))
        .auto_start("RUN\"HELLO\"")
        .build();
}

TEST(DiskListing, OverMemoryShowsWhatTheFileShows)
{
    const Bytes two = join_disks({disk_with_files(Media::TwoD, 0), disk_with_files(Media::TwoHD, 0x10)});
    struct Case {
        const char* what;
        Bytes image;
        std::optional<int> only;
        const char* error;  // the file's error, or none
        int disks;          // how many disks are listed
    };
    const Case cases[] = {
        {"two disks, both listed", two, std::nullopt, nullptr, 2},
        {"two disks, the second asked for", two, 2, nullptr, 1},
        {"a disk the file does not hold", two, 3, "there is no disk 3: the file holds 2 disks", 0},
        {"a damaged disk", BlankDisk(Media::TwoD).file(0, "A", 0x80, 5, Bytes(10, 1)).fat_entry(5, 0xC9).build(),
         std::nullopt, nullptr, 1},
        {"a T88 tape", T88Tape().version(1, 0).end().build(), std::nullopt, "is a T88 tape image, not a D88 disk image", 0},
        {"shorter than a header", Bytes(100, 0), std::nullopt,
         "not a D88 disk image: 100 bytes, shorter than the 688-byte D88 header", 0},
        {"empty", Bytes{}, std::nullopt, "not a D88 disk image: 0 bytes, shorter than the 688-byte D88 header", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.write("disk.d88", c.image);
        const ImageListing from_file = list_image(path.c_str(), c.only);
        const MemoryStore memory = MemoryStore::read_only(c.image);
        const ImageListing from_memory = list_image(memory, path, c.only);
        EXPECT_EQ(from_memory.error.value_or(""), c.error ? c.error : "");
        EXPECT_EQ(from_memory.disks.size(), static_cast<std::size_t>(c.disks));
        EXPECT_EQ(rendered(from_memory), rendered(from_file));
        EXPECT_EQ(read_bytes(path), c.image);
    }
}

}  // namespace
