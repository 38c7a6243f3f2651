// A run of a tape of several programs stopped in turn at each of its writes, as a kill would stop
// it, then a second run on what it left. Whatever point the first run stopped at, no directory
// entry points at a cluster the FAT calls free and no two files share a cluster, by the test's own
// reader: at worst clusters are taken and belong to no file. Every file with an entry is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/conversion.h"
#include "tests/hardening/hardening.h"
#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"
#include "tests/support/temp_file.h"

namespace {

using namespace fixture;

struct Program {
    std::string tape_name;
    Bytes data;
};

const std::vector<Program>& programs()
{
    static const std::vector<Program> p = {
        {"ALPHA", hardening::basic_program(5, 'A')},
        {"NOTES", hardening::text_program(150)},
        {"ALPHA", hardening::basic_program(40, 'B')},
        {"OMEGA", hardening::basic_program(300, 'C')},
    };
    return p;
}

Bytes tape()
{
    T88Tape t;
    for (const Program& p : programs()) t.file(p.tape_name, p.data, 65535);
    return t.end().build();
}

// Runs morvane TAPE DISK in a child process over a store that counts the writes, ended in place of
// write k (none for 0); returns the wait status and, for k = 0, the writes the run made.
int run_stopped_at(const std::string& tape_path, const std::string& disk_path, std::uint64_t k,
                   std::uint64_t* writes = nullptr)
{
    int counted[2];
    if (::pipe(counted) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(counted[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::string program = "morvane", t = tape_path, d = disk_path;
        char* argv[] = {program.data(), t.data(), d.data(), nullptr};
        FaultyOpener files(k == 0 ? Fault::none() : Fault::stop_at_write(k));
        const int status = run_conversion(3, argv, files);
        const std::uint64_t seen = files.log.writes;
        (void)!::write(counted[1], &seen, sizeof seen);
        ::_exit(status);
    }
    ::close(counted[1]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    std::uint64_t seen = 0;
    if (::read(counted[0], &seen, sizeof seen) == sizeof seen && writes) *writes = seen;
    ::close(counted[0]);
    return status;
}

// Every live entry's file whole: its data as one of the programs holds it.
void expect_whole_files(const DiskReader& reader)
{
    for (const FileEntry& f : reader.live_entries()) {
        SCOPED_TRACE(f.key);
        const Bytes contents = reader.contents(f);
        bool matches = false;
        for (const Program& p : programs())
            matches = matches || (contents.size() >= p.data.size() && std::equal(p.data.begin(), p.data.end(), contents.begin()));
        EXPECT_TRUE(matches);
    }
}

// Only clusters in no file: the one thing a stop may leave.
void expect_at_worst_lost_clusters(const DiskReader& reader)
{
    for (const std::string& p : reader.problems())
        EXPECT_NE(p.find("belongs to no file"), std::string::npos) << p;
}

// The stops are shared out over SHARDS tests for each medium, stop k going to shard k % SHARDS,
// so that the tests run side by side.
constexpr int SHARDS = 4;

class KillSweep : public testing::TestWithParam<std::tuple<Media, int>> {};

TEST_P(KillSweep, AStopAtAnyWriteLeavesNoEntryOnAFreeClusterAndNoSharedCluster)
{
    const auto [media, shard] = GetParam();
    TempDir dir;
    const std::string tape_path = dir.write("tape.t88", tape());
    const std::string disk_path = dir.file("disk.d88");
    const Bytes blank = BlankDisk(media).build();

    write_bytes(disk_path, blank);
    std::uint64_t total = 0;
    const int clean = run_stopped_at(tape_path, disk_path, 0, &total);
    ASSERT_TRUE(WIFEXITED(clean) && WEXITSTATUS(clean) == 0);
    ASSERT_EQ(DiskReader(read_bytes(disk_path), media).files().size(), programs().size());
    ASSERT_GT(total, 4u * 4u) << "data, three FAT copies and an entry for each program";
    RecordProperty("writes", static_cast<int>(total));

    for (std::uint64_t k = 1; k <= total; ++k) {
        if (k % SHARDS != static_cast<std::uint64_t>(shard)) continue;
        SCOPED_TRACE(testing::Message() << "stopped at write " << k << " of " << total);
        write_bytes(disk_path, blank);
        const int stopped = run_stopped_at(tape_path, disk_path, k);
        ASSERT_TRUE(WIFEXITED(stopped));
        ASSERT_EQ(WEXITSTATUS(stopped), STOPPED_AT_WRITE);
        const Bytes after_stop = read_bytes(disk_path);
        const DiskReader stopped_reader(after_stop, media);
        EXPECT_EQ(stopped_reader.chain_problems(), std::vector<std::string>{});
        expect_whole_files(stopped_reader);
        EXPECT_TRUE(same_outside_sector_data(blank, after_stop));

        // The next run takes the disk as it was left; nothing it stores lands on a cluster a
        // file already holds, and copy 1 goes to all three copies.
        const RunResult second = run_program({MORVANE_PATH, tape_path, disk_path});
        EXPECT_EQ(second.status, 0);
        const hardening::Outcomes outcomes = hardening::outcomes_of(second.out);
        EXPECT_TRUE(outcomes.finished);
        EXPECT_EQ(outcomes.in_order.size(), programs().size());
        const Bytes after_second = read_bytes(disk_path);
        const DiskReader second_reader(after_second, media);
        EXPECT_EQ(second_reader.chain_problems(), std::vector<std::string>{});
        expect_at_worst_lost_clusters(second_reader);
        expect_whole_files(second_reader);
        EXPECT_EQ(second_reader.live_entries().size(), stopped_reader.live_entries().size() + outcomes.stored.size());
    }
}

INSTANTIATE_TEST_SUITE_P(, KillSweep, testing::Combine(testing::Values(Media::TwoD, Media::TwoHD), testing::Range(0, SHARDS)),
                         [](const testing::TestParamInfo<std::tuple<Media, int>>& info) {
                             return std::string(std::get<0>(info.param) == Media::TwoD ? "TwoD" : "TwoHD") + "_shard" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
