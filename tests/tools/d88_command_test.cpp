// morvane-d88, run as built on D88 files of several disks made by the builders: the list, the
// header's write-protect flag and name changed alone, a disk taken out whole, disks put in at a
// position, and what it refuses with every file left as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Each test joins sample disks in memory, writes them to a temporary folder, runs the command on
// that file and compares exit status, messages and file bytes with a result worked out beforehand.
// The three sample disks are built anew on each call, so the same functions supply both the input
// and the expected bytes, which holds as long as a build gives the same bytes every time. Jobs
// that change the image are checked against the whole file, and refusals against the bytes written
// at the start.
const std::string D88 = MORVANE_D88_PATH;
const std::string LS = MORVANE_LS_PATH;

// The samples differ in what the tests have to tell apart: A carries a file, B is the 2HD one and
// the only one with the write-protect byte set, C is a bare 2D disk. Changing one of them changes
// expectations in several tests.
Bytes disk_a() { return BlankDisk(Media::TwoD).disk_name({'A'}).file(0, key("HELLO"), 0x80, 2, Bytes(100, 0x41)).build(); }
Bytes disk_b() { return BlankDisk(Media::TwoHD).disk_name({'B'}).write_protect(0x10).build(); }
Bytes disk_c() { return BlankDisk(Media::TwoD).disk_name({'C'}).build(); }

}  // namespace

TEST(D88Command, ListsEachDiskOfTheFile)
{
    TempDir dir;
    const std::string path = dir.write("two.d88", join_disks({disk_a(), disk_b()}));
    const RunResult r = run_program({D88, path});
    EXPECT_EQ(r.status, 0) << r.err;
    // Offsets and sizes are right-aligned in ten columns, so the padding is worked out from the
    // number of digits instead of being typed in. The second disk begins where the first ends,
    // which is why the size of A appears twice: as its own size and as the offset of B.
    EXPECT_EQ(r.out, "DISK     OFFSET      BYTES  MEDIA  PROTECTED  NAME\n"
                     "   1          0 " + std::string(10 - std::to_string(disk_a().size()).size(), ' ') +
                         std::to_string(disk_a().size()) + "  2D     no         A\n"
                         "   2 " + std::string(10 - std::to_string(disk_a().size()).size(), ' ') +
                         std::to_string(disk_a().size()) + " " +
                         std::string(10 - std::to_string(disk_b().size()).size(), ' ') + std::to_string(disk_b().size()) +
                         "  2HD    yes        B\n");
    const RunResult json = run_program({D88, "--json", path});
    EXPECT_EQ(json.status, 0);
    // The fields are looked for one by one, so their order and the spacing between them are left
    // open. All but the offset have values that only the second disk can give.
    for (const std::string& part : std::vector<std::string>{"\"number\": 2", "\"offset\": " + std::to_string(disk_a().size()), "\"media\": \"2HD\"",
                                   "\"write_protected\": true", "\"name\": \"B\""})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
}

TEST(D88Command, ChangesTheHeaderBytesAlone)
{
    struct Case {
        std::vector<std::string> args;
        std::size_t disk_start;  // where the changed disk begins
        // Offsets count from the start of the changed disk, not of the file; disk_start is added
        // when the bytes are applied and checked.
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // header offset, value after
    };
    const std::size_t second = disk_a().size();
    // Without --disk the change goes to the first disk. The name takes up to 16 characters with a
    // zero behind it: "GAMES 2" has seven, so its zero falls at 0x07, and the 16-character name
    // puts 'F' at 0x0F and the zero at 0x10. The last case also shows that a name and the flag can
    // be set in one run.
    const Case cases[] = {
        {{"--protect"}, 0, {{0x1A, 0x10}}},
        {{"--disk", "2", "--unprotect"}, second, {{0x1A, 0x00}}},
        {{"--disk", "2", "--name", "GAMES 2"}, second, {{0x00, 'G'}, {0x06, '2'}, {0x07, 0x00}}},
        {{"--name", ""}, 0, {{0x00, 0x00}}},
        {{"--name", "0123456789ABCDEF", "--protect"}, 0, {{0x0F, 'F'}, {0x10, 0x00}, {0x1A, 0x10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        TempDir dir;
        const Bytes before = join_disks({disk_a(), disk_b()});
        const std::string path = dir.write("two.d88", before);
        std::vector<std::string> argv = {D88};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(path);
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        // The expected image is the old one with just the listed bytes patched, so a write to the
        // other disk or to the sectors shows up as a difference.
        Bytes expected = before;
        for (const auto& [at, value] : c.bytes) expected[c.disk_start + at] = value;
        const Bytes after = read_bytes(path);
        ASSERT_EQ(after.size(), expected.size());
        // Only the header bytes 0x00-0x10 (the name) and 0x1A change, and as asked.
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::size_t in_header = i - c.disk_start;
            // For bytes in front of the changed disk the unsigned subtraction wraps to a huge
            // number, so the position is tested as well. Name bytes are left out here, since a new
            // name may rewrite the whole field; the listed ones are checked after the loop. The
            // flag at 0x1A stays in this comparison, so a rename that cleared the protection of B
            // would fail.
            const bool name_byte = i >= c.disk_start && in_header <= 0x10;
            if (!name_byte) {
                ASSERT_EQ(after[i], expected[i]) << "offset " << i;
            }
        }
        for (const auto& [at, value] : c.bytes) EXPECT_EQ(after[c.disk_start + at], value) << "header byte " << at;
    }
}

TEST(D88Command, TakesADiskOutWhole)
{
    TempDir dir;
    const std::string path = dir.write("three.d88", join_disks({disk_a(), disk_b(), disk_c()}));
    const Bytes before = read_bytes(path);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string out = dir.file("disk" + std::to_string(n) + ".d88");
        const RunResult r = run_program({D88, "--disk", std::to_string(n), "--extract", out, path});
        EXPECT_EQ(r.status, 0) << r.err;
        // The output must equal the disk as built by itself, so extraction adds nothing and leaves
        // nothing behind, wherever the disk stood in the file.
        EXPECT_EQ(read_bytes(out), n == 1 ? disk_a() : n == 2 ? disk_b() : disk_c());
        EXPECT_EQ(run_program({LS, out}).status, 0);
    }
    EXPECT_EQ(read_bytes(path), before);
    // An existing output is never touched; a disk the file lacks is no disk.
    const std::string taken = dir.write("taken.d88", Bytes{1, 2, 3});
    EXPECT_EQ(run_program({D88, "--disk", "1", "--extract", taken, path}).status, 1);
    EXPECT_EQ(read_bytes(taken), (Bytes{1, 2, 3}));
    const RunResult absent = run_program({D88, "--disk", "4", "--extract", dir.file("x.d88"), path});
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("holds no disk 4 (it holds 3)"), std::string::npos) << absent.err;
}

TEST(D88Command, PutsDisksInAtAPosition)
{
    struct Case {
        std::vector<std::string> position;
        std::vector<Bytes> after;
    };
    // The number given is the place the new disk will have afterwards. With two disks in the file,
    // 1 puts it in front, 2 between them, and 3, one more than the count, appends it just as
    // leaving out --disk does.
    const Case cases[] = {
        {{}, {disk_a(), disk_b(), disk_c()}},
        {{"--disk", "1"}, {disk_c(), disk_a(), disk_b()}},
        {{"--disk", "2"}, {disk_a(), disk_c(), disk_b()}},
        {{"--disk", "3"}, {disk_a(), disk_b(), disk_c()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.empty() ? "(end)" : c.position[1]);
        TempDir dir;
        const std::string path = dir.write("two.d88", join_disks({disk_a(), disk_b()}));
        const std::string added = dir.write("c.d88", disk_c());
        std::vector<std::string> argv = {D88};
        argv.insert(argv.end(), c.position.begin(), c.position.end());
        argv.insert(argv.end(), {"--insert", added, path});
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(path), join_disks(c.after));
        EXPECT_EQ(run_program({LS, path}).status, 0);
    }
    // Two disks put in at once, in their order.
    TempDir dir;
    const std::string path = dir.write("one.d88", disk_a());
    const std::string added = dir.write("bc.d88", join_disks({disk_b(), disk_c()}));
    EXPECT_EQ(run_program({D88, "--disk", "1", "--insert", added, path}).status, 0);
    EXPECT_EQ(read_bytes(path), join_disks({disk_b(), disk_c(), disk_a()}));
}

TEST(D88Command, RefusesWhatItCannotDoSafely)
{
    const Bytes with_tail = [] {
        Bytes b = disk_a();
        b.insert(b.end(), 100, 0xEE);  // bytes behind the disk its header does not count
        return b;
    }();
    struct Case {
        const char* name;
        Bytes image;
        Bytes added;
        std::vector<std::string> args;  // before the image
        // 1 is a job that failed on its files or values, 2 a command line that makes no sense
        // whatever the files hold.
        int status;
        std::string part;
    };
    // The image holds one disk, so an insert may go to position 1 or 2 and 3 is the first one
    // refused. The long name has 17 characters, one over the limit.
    const Case cases[] = {
        {"a position past the end", disk_a(), disk_c(), {"--disk", "3", "--insert", "ADDED"}, 1, "is 1 to 2"},
        {"bytes behind the last disk", with_tail, disk_c(), {"--insert", "ADDED"}, 1, "disk 1's header gives"},
        {"an added file with bytes behind its disk", disk_a(), with_tail, {"--insert", "ADDED"}, 1, "disk 1's header gives"},
        {"an added file that is no D88 file", disk_a(), Bytes(100, 0), {"--insert", "ADDED"}, 1, "shorter than the 688-byte"},
        {"a name that is not ASCII", disk_a(), {}, {"--name", "\xEF\xBD\xB1"}, 1, "printable ASCII"},
        {"a name too long", disk_a(), {}, {"--name", "0123456789ABCDEFG"}, 1, "at most 16 characters"},
        {"no such disk", disk_a(), {}, {"--disk", "2", "--protect"}, 1, "holds no disk 2"},
        {"both flags", disk_a(), {}, {"--protect", "--unprotect"}, 2, "choose one of --protect and --unprotect"},
        {"two jobs", disk_a(), disk_c(), {"--protect", "--insert", "ADDED"}, 2, "choose one of"},
        {"extract without a disk", disk_a(), {}, {"--extract", "OUT"}, 2, "--extract needs --disk N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("image.d88", c.image);
        const std::string added = dir.write("added.d88", c.added);
        std::vector<std::string> argv = {D88};
        // The table is written before the temporary folder of a case exists, so ADDED and OUT
        // stand in for paths and are swapped for real ones here.
        for (const std::string& a : c.args) argv.push_back(a == "ADDED" ? added : a == "OUT" ? dir.file("out.d88") : a);
        argv.push_back(path);
        const RunResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(path), c.image);
    }
}
