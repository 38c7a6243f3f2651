// morvane-put (new and --force), morvane-rm and morvane-ren run once for every write they make,
// with that write refused, and again with that write and every later one refused, as a process
// killed there leaves the image. Each time the command fails, and the disk holds either what it
// held before or what the command was to leave, every file with exactly its bytes; at worst some
// clusters are lost (taken, in no file), never an entry on free clusters or a cross-link.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"
#include "tests/support/temp_file.h"
#include "tools/file_commands.h"

namespace {

using namespace fixture;

using Command = int (*)(int, char**, StoreOpener&);

// Runs a command in this process over the opener's stores, its standard error (one line on
// failure) set aside.
int run_in_process(Command command, std::vector<std::string> args, FaultyOpener& files)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
    const int status = command(static_cast<int>(args.size()), argv.data(), files);
    ::dup2(saved, 2);
    ::close(saved);
    return status;
}

// The files of a disk by key, each with the bytes of its sectors.
using Files = std::map<std::string, Bytes>;

Files files_of(const Bytes& image)
{
    DiskReader reader(image, Media::TwoD);
    Files files;
    for (const FileEntry& f : reader.files()) files[f.key] = reader.contents(f);
    return files;
}

// The problems the reader finds, lost clusters set aside; after a kill also FAT copies 2 and 3
// that differ from copy 1, which every tool reads as the FAT and the next write puts in all three.
std::vector<std::string> problems_but_lost(const Bytes& image, bool killed = false)
{
    std::vector<std::string> problems = DiskReader(image, Media::TwoD).problems();
    std::erase_if(problems, [&](const std::string& p) {
        return p.find("belongs to no file") != std::string::npos ||
               (killed && p.find("differs from copy 0") != std::string::npos);
    });
    return problems;
}

struct Case {
    const char* what;
    Command command;
    std::vector<std::string> args;  // IMAGE and HOST stand for the paths
};

// OLD (two clusters) and KEEP (one) on a 2D disk; a host file of three clusters.
BlankDisk start_disk()
{
    BlankDisk disk(Media::TwoD);
    disk.directory_entry(0, "OLD      ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC4);
    disk.directory_entry(1, "KEEP     ", 0x00, 3).fat_entry(3, 0xC1);
    for (int s = 1; s <= 16; ++s) disk.fill_sector(0, 0, s, 0x11);  // clusters 0 and 1
    disk.fill_sector(0, 1, 1, 0x22);
    return disk;
}

TEST(FileCommandFaults, EveryWriteFailingOrKilledLeavesOneStateOrTheOther)
{
    const Case cases[] = {
        {"put a new file", tools::run_put, {"morvane-put", "--tokenised", "IMAGE", "HOST", "NEW"}},
        {"put --force over OLD", tools::run_put, {"morvane-put", "--tokenised", "--force", "IMAGE", "HOST", "OLD"}},
        {"rm OLD", tools::run_rm, {"morvane-rm", "IMAGE", "OLD"}},
        {"rm OLD KEEP", tools::run_rm, {"morvane-rm", "IMAGE", "OLD", "KEEP"}},
        {"ren OLD NEW", tools::run_ren, {"morvane-ren", "IMAGE", "OLD", "NEW"}},
    };
    TempDir dir;
    const std::string image_path = dir.file("disk.d88");
    Bytes host(5000);
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<std::uint8_t>(i % 253 + 1);
    const std::string host_path = dir.write("host.bin", host);
    const Bytes before = start_disk().build();
    const Files files_before = files_of(before);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "IMAGE") a = image_path;
            if (a == "HOST") a = host_path;
        }
        // Every write going through: the state the command is to leave, and its writes.
        write_bytes(image_path, before);
        FaultyOpener clean_files;
        ASSERT_EQ(run_in_process(c.command, args, clean_files), 0);
        const std::uint64_t writes = clean_files.log.writes;
        const Bytes done = read_bytes(image_path);
        const Files files_done = files_of(done);
        ASSERT_NE(files_done, files_before);
        ASSERT_TRUE(problems_but_lost(done).empty());

        for (std::uint64_t k = 1; k <= writes; ++k) {
            for (const bool killed : {false, true}) {
                SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes << (killed ? ", killed there" : ", refused"));
                write_bytes(image_path, before);
                FaultyOpener files(killed ? Fault::fail_from(k) : Fault::fail_write(k));
                EXPECT_EQ(run_in_process(c.command, args, files), 1) << "the failure is reported";
                ASSERT_TRUE(files.log.fault_struck);
                const Bytes after = read_bytes(image_path);
                EXPECT_TRUE(same_outside_sector_data(before, after));
                EXPECT_EQ(problems_but_lost(after, killed), std::vector<std::string>{});
                const Files now = files_of(after);
                const bool either = now == files_before || now == files_done;
                // rm of two files may stop between them: the first gone, the second whole.
                bool between = false;
                if (!either && c.command == static_cast<Command>(tools::run_rm) && c.args.size() == 4) {
                    Files first_gone = files_before;
                    first_gone.erase("OLD      ");
                    between = now == first_gone;
                }
                EXPECT_TRUE(either || between);
            }
        }
    }
}

}  // namespace
