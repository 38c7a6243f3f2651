// A whole run of a tape of several programs, once for every sector write the run makes, with
// that one write refused by the disk. Every time the run goes on to the end, the file the write
// belonged to is reported failed and only that one, every file reported stored is on the disk
// whole, the failed one has no entry, and the disk stays consistent: the FAT copies written for
// the failed file get the table before it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "disk/disk.h"
#include "driver/conversion.h"
#include "tests/hardening/hardening.h"
#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"
#include "tests/support/temp_file.h"

namespace {

using namespace fixture;

struct Program {
    std::string disk_name;  // the name it is stored under when every write goes through
    Bytes data;
    int clusters;  // on a 2D disk, eight sectors to a cluster
};

// The second ALPHA takes a numbered name because the first is on the disk by then.
const std::vector<Program>& programs()
{
    static const std::vector<Program> p = {
        {"ALPHA ", hardening::basic_program(5, 'A'), 1},
        {"NOTES ", hardening::text_program(150), 2},
        {"ALPHA .001", hardening::basic_program(40, 'B'), 1},
        {"OMEGA ", hardening::basic_program(2, 'C'), 1},
    };
    return p;
}

Bytes tape()
{
    T88Tape t;
    t.version(1, 0);
    for (const Program& p : programs()) t.file(p.disk_name.substr(0, 5), p.data);
    return t.end().build();
}

// Writes of one file: its clusters' sectors, the three FAT copies, the directory sector twice
// (the entry but its first byte, then the first byte).
constexpr int DIRECTORY_WRITES = 2;
constexpr int FAT_WRITES = 3;
int writes_of(const Program& p) { return p.clusters * 8 + DIRECTORY_WRITES + FAT_WRITES; }

std::string key_of(const std::string& disk_name)
{
    return disk_name.size() > 6 ? disk_name.substr(0, 6) + disk_name.substr(7) : key(disk_name);
}

// Runs morvane TAPE DISK in this process over the opener's stores, its standard output caught in
// a file.
std::string run_in_process(const std::string& tape_path, const std::string& disk_path, FaultyOpener& files)
{
    std::fflush(stdout);
    std::FILE* out = std::tmpfile();
    const int saved = ::dup(1);
    ::dup2(::fileno(out), 1);
    std::string program = "morvane", t = tape_path, d = disk_path;
    char* argv[] = {program.data(), t.data(), d.data(), nullptr};
    const int status = run_conversion(3, argv, files);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    EXPECT_EQ(status, 0);
    std::string console;
    std::rewind(out);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) console.append(buf, n);
    std::fclose(out);
    return console;
}

TEST(FaultInjection, EveryFailingWriteIsReportedAndLeavesTheDiskConsistent)
{
    TempDir dir;
    const std::string tape_path = dir.write("tape.t88", tape());
    const Bytes blank = BlankDisk(Media::TwoD).build();
    const std::string disk_path = dir.file("disk.d88");

    // Every write going through: all four stored, and the run makes the writes counted above.
    write_bytes(disk_path, blank);
    FaultyOpener clean_files;
    const hardening::Outcomes clean = hardening::outcomes_of(run_in_process(tape_path, disk_path, clean_files));
    std::vector<std::string> names;
    int total = 0;
    for (const Program& p : programs()) {
        names.push_back(p.disk_name);
        total += writes_of(p);
    }
    ASSERT_EQ(clean.stored, names);
    ASSERT_EQ(clean_files.log.writes, static_cast<std::uint64_t>(total));

    for (int k = 1; k <= total; ++k) {
        // The file the kth write belongs to: the writes of the files before it are as many as
        // without a failure.
        int owner = 0;
        int first = 1;
        while (k >= first + writes_of(programs()[static_cast<std::size_t>(owner)]))
            first += writes_of(programs()[static_cast<std::size_t>(owner++)]);
        const int step = k - first;
        const int data_writes = programs()[static_cast<std::size_t>(owner)].clusters * 8;
        SCOPED_TRACE(testing::Message() << "write " << k << " of " << total << ", file " << owner << ", "
                                        << (step < data_writes                ? "a data sector"
                                            : step < data_writes + FAT_WRITES ? "a FAT copy"
                                                                              : "a write of the directory sector"));

        write_bytes(disk_path, blank);
        FaultyOpener files(Fault::fail_write(static_cast<std::uint64_t>(k)));
        const hardening::Outcomes run = hardening::outcomes_of(run_in_process(tape_path, disk_path, files));
        ASSERT_TRUE(files.log.fault_struck);
        const Bytes after = read_bytes(disk_path);

        // The run went on to its end and reported the one file failed, the others stored.
        EXPECT_TRUE(run.finished);
        ASSERT_EQ(run.in_order.size(), programs().size());
        for (std::size_t i = 0; i < programs().size(); ++i)
            EXPECT_EQ(run.in_order[i].stored, static_cast<int>(i) != owner) << "outcome " << i;

        // Every file reported stored is on the disk, whole, with its own clusters.
        DiskReader reader(after, Media::TwoD);
        for (std::size_t i = 0; i < programs().size(); ++i) {
            if (!run.in_order[i].stored) continue;
            auto entry = reader.file(key_of(run.in_order[i].name));
            ASSERT_TRUE(entry) << run.in_order[i].name;
            const Bytes& data = programs()[i].data;
            Bytes contents = reader.contents(*entry);
            ASSERT_GE(contents.size(), data.size());
            contents.resize(data.size());
            EXPECT_EQ(contents, data) << run.in_order[i].name;
            EXPECT_EQ(static_cast<int>(reader.chain(entry->first_cluster).size()), programs()[i].clusters);
        }
        // The directory holds those files and no other.
        std::vector<std::string> expected_keys, keys;
        for (const hardening::Outcome& o : run.in_order)
            if (o.stored) expected_keys.push_back(key_of(o.name));
        for (const FileEntry& f : reader.files()) keys.push_back(f.key);
        std::sort(expected_keys.begin(), expected_keys.end());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, expected_keys);

        // Only sector data changed, and the disk is consistent.
        EXPECT_TRUE(same_outside_sector_data(blank, after));
        EXPECT_EQ(reader.problems(), std::vector<std::string>{});
    }
}

}  // namespace
