// What the end-to-end tests share: running the built morvane on a tape and a disk image made by
// the fixture builders, the console transcript it should print, and checks of the image after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/disk.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/shift_jis.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

namespace e2e {

using namespace fixture;

struct Outcome {
    RunResult run;
    std::string tape_path;
    std::string disk_path;
    Bytes disk_before;
    Bytes disk_after;
};

// Writes the tape and the disk to a fresh folder and runs morvane TAPE DISK on them.
inline Outcome run_morvane(const Bytes& tape, const Bytes& disk, const std::vector<std::string>& extra = {})
{
    TempDir dir;
    Outcome o;
    o.tape_path = dir.write("tape.img", tape);
    o.disk_path = dir.write("disk.d88", disk);
    o.disk_before = disk;
    std::vector<std::string> argv = {MORVANE_PATH, o.tape_path, o.disk_path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    o.run = run_program(argv);
    o.disk_after = read_bytes(o.disk_path);
    // Whatever happens, nothing reaches standard error.
    EXPECT_EQ(o.run.err, "");
    return o;
}

// The first lines of every run, in UTF-8.
inline std::string banner()
{
    return "Morvane version 0.01\n"
           "T88/CMTテープイメージのBASICプログラムをD88ディスクイメージへ書き込みます\n"
           "\n";
}

// A whole run of a T88 or CMT tape: banner, opening line, what the reader printed (already
// Shift-JIS), the closing line.
inline std::string t88_run_bytes(const Outcome& o, const std::string& reader_sjis)
{
    return shift_jis(banner() + o.tape_path + " をT88ファイルとしてオープンします\n") + reader_sjis +
           shift_jis("完了しました\n");
}
inline std::string cmt_run_bytes(const Outcome& o, const std::string& reader_sjis)
{
    return shift_jis(banner() + o.tape_path + " をCMTファイルとしてオープンします\n") + reader_sjis +
           shift_jis("完了しました\n");
}
// The same with the reader's lines in UTF-8.
inline std::string t88_run(const Outcome& o, const std::string& reader_utf8)
{
    return t88_run_bytes(o, reader_utf8.empty() ? "" : shift_jis(reader_utf8));
}
inline std::string cmt_run(const Outcome& o, const std::string& reader_utf8)
{
    return cmt_run_bytes(o, reader_utf8.empty() ? "" : shift_jis(reader_utf8));
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The image changed only inside sector data, and is a consistent BASIC disk.
inline void expect_sound_disk(const Outcome& o, Media media)
{
    EXPECT_TRUE(same_outside_sector_data(o.disk_before, o.disk_after));
    const std::vector<std::string> problems = DiskReader(o.disk_after, media).problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// The 9-byte keys of the live directory entries, in directory order.
inline std::vector<std::string> keys(const Bytes& disk, Media media)
{
    std::vector<std::string> out;
    for (const FileEntry& f : DiskReader(disk, media).files()) out.push_back(f.key);
    return out;
}

// The file is on the disk with that attribute, and its data sectors are exactly those that the
// bytes fill: the bytes first, then the tail of the last sector (zero unless told otherwise).
inline void expect_file(const Bytes& disk, Media media, const std::string& key9, std::uint8_t attribute,
                        const Bytes& bytes, const Bytes* tail = nullptr)
{
    SCOPED_TRACE("file " + key9);
    DiskReader reader(disk, media);
    const auto entry = reader.file(key9);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->attribute, attribute);
    const Bytes contents = reader.contents(*entry);
    ASSERT_EQ(contents.size(), (bytes.size() + 255) / 256 * 256);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.begin()));
    const Bytes rest(contents.begin() + static_cast<std::ptrdiff_t>(bytes.size()), contents.end());
    if (tail)
        EXPECT_EQ(rest, *tail);
    else
        EXPECT_EQ(rest, Bytes(rest.size(), 0x00));
}

}  // namespace e2e
