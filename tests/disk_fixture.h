// An image written to a private file and opened through the disk library, for the disk tests.
#pragma once

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

namespace fixture {

class OpenDisk {
public:
    explicit OpenDisk(const BlankDisk& disk, bool layout = true)
        : media_(disk.media()), before_(disk.build()), path_(dir_.write("disk.d88", before_))
    {
        EXPECT_TRUE(open_disk_image(path_.c_str()));
        if (layout) {
            select_geometry(media_type());
            load_fat();
        }
    }
    ~OpenDisk() { close_disk_image(); }

    // The image file as it is now.
    Bytes image() const { return read_bytes(path_); }
    const Bytes& before() const { return before_; }
    DiskReader reader() const
    {
        now_ = image();
        return DiskReader(now_, media_);
    }
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    Media media_;
    Bytes before_;
    std::string path_;
    mutable Bytes now_;
};

inline Bytes sector(std::uint8_t fill) { return Bytes(SECTOR_SIZE, fill); }

}  // namespace fixture
