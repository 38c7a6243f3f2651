// Every command that writes a disk (put, put --force, rm, ren and morvane), on 2D and 2HD, under
// the faults a disk or a file system can bring and the power cut:
//   - each of its writes refused whole, or cut short after 1, 11, 128 or 255 bytes, and then the
//     cut write failing alone, every write from there on failing (as a kill there leaves the
//     image), or the rest of the cut write going through;
//   - its writes and barriers recorded in a clean run and replayed onto the image it started from,
//     as a power cut leaves it: every write before the last barrier, and of the writes after it
//     any subset (every one of them for a short epoch, a large sample of a long one, every prefix
//     always).
// The independent reader then finds no entry on a free cluster, no cluster in two files, no
// damaged chain, the D88 header and record headers untouched, the old files whole, and the files
// either as they were or as the command was to leave them; a command that reports success has
// done all it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/conversion.h"
#include "tests/hardening/hardening.h"
#include "tests/support/d88_reader.h"
#include "tests/support/faulty_store.h"
#include "tests/support/temp_file.h"
#include "tools/file_commands.h"

namespace {

using namespace fixture;

// The plain build cuts every write and replays every subset of an epoch of up to 12 writes, and
// 512 more of a longer one. Under the sanitizers, which run each command some forty times slower,
// the sweep cuts only the writes where the write order is decided, those of the directory track,
// and the replay takes every subset of up to 5 writes and 16 more.
#ifdef MORVANE_SANITIZED
constexpr bool EVERY_WRITE = false;
constexpr std::size_t EVERY_SUBSET_UP_TO = 5;
constexpr int SAMPLED_SUBSETS = 16;
#else
constexpr bool EVERY_WRITE = true;
constexpr std::size_t EVERY_SUBSET_UP_TO = 12;
constexpr int SAMPLED_SUBSETS = 512;
#endif

using Files = std::map<std::string, Bytes>;  // by 9-byte key, each file's data sectors

Files files_of(const Bytes& image, Media media)
{
    DiskReader reader(image, media);
    Files files;
    for (const FileEntry& f : reader.live_entries()) files[f.key] = reader.contents(f);
    return files;
}

Bytes pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 13 + seed) % 251 + 1);
    return b;
}

// Slot 0 deleted, its old first cluster KEEP's: a store takes that slot, and an entry written
// there in part would bring the deleted file back onto KEEP's cluster. OLD (3,000 bytes) from
// cluster 2, KEEP (300 bytes) after it.
BlankDisk start_disk(Media media)
{
    const int keep = media == Media::TwoD ? 4 : 3;
    BlankDisk disk(media);
    disk.file(1, "OLD      ", 0x80, 2, pattern(3000, 1)).file(2, "KEEP     ", 0x00, keep, pattern(300, 2));
    // Filled in place: g++ -O3 misreads a vector grown after its initialiser (-Warray-bounds).
    Bytes deleted(16, 0xFF);
    const std::uint8_t entry[] = {0x00, 'G', 'O', 'N', 'E', ' ', ' ', ' ', ' ', ' ', 0x80, static_cast<std::uint8_t>(keep)};
    for (std::size_t i = 0; i < sizeof entry; ++i) deleted[i] = entry[i];
    disk.directory_slot(0, deleted);
    return disk;
}

const Bytes HOST = pattern(5000, 7);  // three clusters of a 2D disk, one of a 2HD disk

std::vector<hardening::Bytes> tape_programs() { return {hardening::basic_program(30, 'P'), hardening::text_program(90)}; }

enum class Op { Put, PutForce, Rm, Ren, Morvane };

struct Operation {
    const char* what;
    Op op;
};

const Operation OPERATIONS[] = {
    {"put NEW", Op::Put}, {"put --force OLD", Op::PutForce}, {"rm OLD", Op::Rm}, {"ren OLD KEPT", Op::Ren}, {"morvane", Op::Morvane},
};

// One run of a command in this process over the opener's stores: its status, and for morvane its
// console.
struct CommandRun {
    int status = -1;
    std::string console;
};

class Scene {
public:
    Scene(Media media, Op op) : media_(media), op_(op)
    {
        before_ = start_disk(media).build();
        before_files_ = files_of(before_, media);
        image_ = dir_.write("disk.d88", before_);
        host_ = dir_.write("host.bin", HOST);
        T88Tape tape;
        for (const Bytes& p : tape_programs()) tape.file("PROG", p);
        tape_ = dir_.write("tape.t88", tape.end().build());
    }

    Media media() const { return media_; }
    const Bytes& before() const { return before_; }
    const Files& before_files() const { return before_files_; }

    // Runs the command on the starting image through `files`.
    CommandRun run(FaultyOpener& files)
    {
        write_bytes(image_, before_);
        std::vector<std::string> args;
        switch (op_) {
        case Op::Put: args = {"morvane-put", "--tokenised", image_, host_, "NEW"}; break;
        case Op::PutForce: args = {"morvane-put", "--tokenised", "--force", image_, host_, "OLD"}; break;
        case Op::Rm: args = {"morvane-rm", image_, "OLD"}; break;
        case Op::Ren: args = {"morvane-ren", image_, "OLD", "KEPT"}; break;
        case Op::Morvane: args = {"morvane", tape_, image_}; break;
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(args.size());
        // Standard error set aside (a companion's one line), standard output caught (morvane's console).
        std::fflush(stdout);
        std::FILE* out = std::tmpfile();
        const int saved_out = ::dup(1), saved_err = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(::fileno(out), 1);
        ::dup2(null, 2);
        ::close(null);
        CommandRun r;
        switch (op_) {
        case Op::Put:
        case Op::PutForce: r.status = tools::run_put(argc, argv.data(), files); break;
        case Op::Rm: r.status = tools::run_rm(argc, argv.data(), files); break;
        case Op::Ren: r.status = tools::run_ren(argc, argv.data(), files); break;
        case Op::Morvane: r.status = run_conversion(argc, argv.data(), files); break;
        }
        std::fflush(stdout);
        ::dup2(saved_out, 1);
        ::dup2(saved_err, 2);
        ::close(saved_out);
        ::close(saved_err);
        std::rewind(out);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) r.console.append(buf, n);
        std::fclose(out);
        return r;
    }

    Bytes image() const { return read_bytes(image_); }

    // What every image the command can leave holds, whatever stopped it: only sector data changed,
    // no entry on a free or reserved cluster, no shared cluster, no damaged chain, the files as
    // they were, as the command leaves them (done), or for morvane the old ones and some of the
    // programs, each whole.
    // Returns the files the image holds. `headers_checked`: the caller knows that only sector data
    // can have changed.
    Files expect_sound(const Bytes& after, const Files& done, bool headers_checked = false) const
    {
        if (!headers_checked) {
            EXPECT_TRUE(same_outside_sector_data(before_, after));
        }
        EXPECT_EQ(DiskReader(after, media_).chain_problems(), std::vector<std::string>{});
        const Files now = files_of(after, media_);
        if (op_ != Op::Morvane) {
            EXPECT_TRUE(now == before_files_ || now == done) << describe(now);
            return now;
        }
        Files extra = now;
        for (const auto& [key, bytes] : before_files_) {
            auto found = extra.find(key);
            EXPECT_TRUE(found != extra.end()) << "an old file is gone: " << key;
            if (found == extra.end()) continue;
            EXPECT_EQ(found->second, bytes) << "an old file changed: " << key;
            extra.erase(found);
        }
        for (const auto& [key, bytes] : extra) EXPECT_TRUE(is_program(bytes)) << "not one of the programs, whole: " << key;
        return now;
    }

    // A run that reports success did all of it: for morvane, every program reported stored is on
    // the disk whole.
    void expect_reported(const CommandRun& r, const Files& now, const Files& done) const
    {
        if (op_ != Op::Morvane) {
            if (r.status == 0) {
                EXPECT_EQ(now, done);
            }
            return;
        }
        const hardening::Outcomes outcomes = hardening::outcomes_of(r.console);
        EXPECT_TRUE(outcomes.finished);
        std::size_t programs = 0;
        for (const auto& [key, bytes] : now) programs += is_program(bytes);
        EXPECT_GE(programs, outcomes.stored.size());
    }

private:
    bool is_program(const Bytes& contents) const
    {
        for (const Bytes& p : tape_programs())
            if (contents.size() >= p.size() && std::equal(p.begin(), p.end(), contents.begin())) return true;
        return false;
    }

    static std::string describe(const Files& files)
    {
        std::string s = "files:";
        for (const auto& [key, bytes] : files) s += " '" + key + "' (" + std::to_string(bytes.size()) + " bytes)";
        return s;
    }

    TempDir dir_;
    Media media_;
    Op op_;
    Bytes before_;
    Files before_files_;
    std::string image_, host_, tape_;
};

// The writes of the clean run to cut: every one, or those that fall on the directory track, where
// the order of the FAT and the entry is decided.
std::vector<std::uint64_t> writes_to_cut(const StoreLog& log, const Bytes& image, Media media)
{
    const Layout& l = layout_of(media);
    const int dir_track = l.dir_cylinder * 2 + l.dir_head;
    std::vector<RecordHeader> records = track_records(image, dir_track);
    auto on_directory_track = [&](std::uint64_t offset) {
        return std::any_of(records.begin(), records.end(), [&](const RecordHeader& r) { return r.offset + 16 == offset; });
    };
    std::vector<bool> directory;
    for (const StoreEvent& e : log.events)
        if (e.kind == StoreEvent::Kind::Write) directory.push_back(on_directory_track(e.offset));
    std::vector<std::uint64_t> cut;
    for (std::size_t i = 0; i < directory.size(); ++i) {
        if (EVERY_WRITE || directory[i]) cut.push_back(i + 1);
    }
    return cut;
}

// For gtest's messages.
void PrintTo(const Operation& o, std::ostream* out) { *out << o.what; }

class CrashConsistency : public testing::TestWithParam<std::tuple<Media, Operation>> {};

std::string name_of(const testing::TestParamInfo<std::tuple<Media, Operation>>& info)
{
    std::string op = std::get<1>(info.param).what;
    std::string name = std::get<0>(info.param) == Media::TwoD ? "TwoD_" : "TwoHD_";
    for (char c : op) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The state the command is to leave, and the log of its writes and barriers.
struct Clean {
    Files done;
    StoreLog log;
};

Clean clean_run(Scene& scene)
{
    FaultyOpener files;
    const CommandRun r = scene.run(files);
    EXPECT_EQ(r.status, 0);
    Clean c{files_of(scene.image(), scene.media()), files.log};
    EXPECT_NE(c.done, scene.before_files());
    EXPECT_GT(c.log.syncs, 0u) << "a writer makes barriers";
    return c;
}

TEST_P(CrashConsistency, EveryWriteCutShortOrFailingLeavesTheDiskSound)
{
    const auto [media, operation] = GetParam();
    Scene scene(media, operation.op);
    const Clean clean = clean_run(scene);
    ASSERT_FALSE(HasFailure());

    struct Then {
        const char* what;
        Fault (*fault)(std::uint64_t k, std::size_t n);
    };
    const Then thens[] = {
        {"then fails once", [](std::uint64_t k, std::size_t n) { return n == 0 ? Fault::fail_write(k) : Fault::cut_write(k, n); }},
        {"then every write fails", [](std::uint64_t k, std::size_t n) { return Fault::cut_write_then_fail_from(k, n); }},
        {"then goes on", [](std::uint64_t k, std::size_t n) { return Fault::cut_write_then_go_on(k, n); }},
    };
    int runs = 0;
    for (const std::uint64_t k : writes_to_cut(clean.log, scene.before(), media)) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{11}, std::size_t{128}, std::size_t{255}}) {
            for (const Then& then : thens) {
                if (n == 0 && then.fault == thens[2].fault) continue;  // nothing cut
                SCOPED_TRACE(testing::Message() << "write " << k << " of " << clean.log.writes << " cut after " << n
                                                << " bytes, " << then.what);
                FaultyOpener files(then.fault(k, n));
                const CommandRun r = scene.run(files);
                ++runs;
                ASSERT_TRUE(files.log.fault_struck);
                const Files now = scene.expect_sound(scene.image(), clean.done);
                scene.expect_reported(r, now, clean.done);
                if (then.fault == thens[2].fault) {
                    EXPECT_EQ(r.status, 0) << "a write cut short and carried on is a write";
                    EXPECT_EQ(now, clean.done);
                } else if (operation.op != Op::Morvane) {
                    EXPECT_EQ(r.status, 1) << "the failure is reported";
                }
                if (HasFailure()) return;
            }
        }
    }
    RecordProperty("runs", runs);
}

// A barrier that fails (fdatasync reporting a write lost on its way to the medium) is a failure of
// the command: reported, and the disk sound whatever it holds.
TEST_P(CrashConsistency, EveryFailingBarrierIsReportedAndLeavesTheDiskSound)
{
    const auto [media, operation] = GetParam();
    Scene scene(media, operation.op);
    const Clean clean = clean_run(scene);
    ASSERT_FALSE(HasFailure());
    for (std::uint64_t k = 1; k <= clean.log.syncs; ++k) {
        SCOPED_TRACE(testing::Message() << "barrier " << k << " of " << clean.log.syncs << " fails");
        FaultyOpener files(Fault::fail_sync(k));
        const CommandRun r = scene.run(files);
        ASSERT_TRUE(files.log.fault_struck);
        const Files now = scene.expect_sound(scene.image(), clean.done);
        scene.expect_reported(r, now, clean.done);
        if (operation.op == Op::Morvane)
            EXPECT_EQ(hardening::outcomes_of(r.console).failed.size(), 1u) << r.console;
        else
            EXPECT_EQ(r.status, 1);
    }
}

TEST_P(CrashConsistency, APowerCutAtAnyPointLeavesTheDiskSound)
{
    const auto [media, operation] = GetParam();
    Scene scene(media, operation.op);
    const Clean clean = clean_run(scene);
    ASSERT_FALSE(HasFailure());

    // The epochs: the writes between two barriers, the last one after the last barrier.
    std::vector<std::vector<const StoreEvent*>> epochs(1);
    for (const StoreEvent& e : clean.log.events) {
        if (e.kind == StoreEvent::Kind::Sync)
            epochs.emplace_back();
        else
            epochs.back().push_back(&e);
    }
    // Every write of the run lies inside the data area of a sector record: no replay can change
    // anything else.
    EXPECT_TRUE(same_outside_sector_data(scene.before(), replay(scene.before(), clean.log.events)));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> areas;  // of the sector records, [begin, end)
    for (int t = 0; t < 164; ++t)
        for (const RecordHeader& r : track_records(scene.before(), t)) areas.emplace_back(r.offset + 16, r.offset + 16 + r.data_size);
    for (const StoreEvent& e : clean.log.events) {
        if (e.kind != StoreEvent::Kind::Write) continue;
        EXPECT_TRUE(std::any_of(areas.begin(), areas.end(),
                                [&](const auto& a) { return e.offset >= a.first && e.offset + e.bytes.size() <= a.second; }))
            << "a write at " << e.offset;
    }
    std::mt19937 random(19);
    std::size_t replayed = 0;
    Bytes durable = scene.before();  // every write of the epochs before this one
    for (std::size_t e = 0; e < epochs.size(); ++e) {
        const std::vector<const StoreEvent*>& epoch = epochs[e];
        const std::size_t n = epoch.size();
        // Which writes of the epoch reached the medium, one set per replay.
        std::vector<std::vector<bool>> subsets;
        if (n <= EVERY_SUBSET_UP_TO) {
            for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
                std::vector<bool> s(n);
                for (std::size_t i = 0; i < n; ++i) s[i] = (bits >> i) & 1;
                subsets.push_back(s);
            }
        } else {
            for (std::size_t p = 0; p <= n; ++p) {  // every prefix, and every prefix with one write missing
                std::vector<bool> s(n, false);
                std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(p), true);
                subsets.push_back(s);
                if (p > 0) {
                    s[p - 1] = false;
                    subsets.push_back(s);
                }
            }
            for (int i = 0; i < SAMPLED_SUBSETS; ++i) {
                std::vector<bool> s(n);
                for (std::size_t w = 0; w < n; ++w) s[w] = random() & 1;
                subsets.push_back(s);
            }
        }
        for (const std::vector<bool>& s : subsets) {
            std::vector<StoreEvent> landed;
            for (std::size_t i = 0; i < n; ++i)
                if (s[i]) landed.push_back(*epoch[i]);
            const Bytes after = replay(durable, landed);
            SCOPED_TRACE(testing::Message() << "epoch " << e << " of " << epochs.size() << ", " << landed.size() << " of its "
                                            << n << " writes");
            static_cast<void>(scene.expect_sound(after, clean.done, true));
            ++replayed;
            if (HasFailure()) return;
        }
        std::vector<StoreEvent> whole;
        for (const StoreEvent* w : epoch) whole.push_back(*w);
        durable = replay(durable, whole);
    }
    EXPECT_EQ(files_of(durable, media), clean.done);
    EXPECT_TRUE(epochs.back().empty()) << "every write is on the medium before the command reports success";
    RecordProperty("replayed", static_cast<int>(replayed));
}

INSTANTIATE_TEST_SUITE_P(, CrashConsistency,
                         testing::Combine(testing::Values(Media::TwoD, Media::TwoHD), testing::ValuesIn(OPERATIONS)), name_of);

}  // namespace
