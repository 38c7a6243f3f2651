// The benchmark of morvane against the I/O it cannot avoid:
//   (a) filling a 2HD (media type 0x20) disk from one T88 tape of 150 programs, against reading
//       that tape with cat and copying that disk image with cp;
//   (b) reading a 64 MiB raw CMT stream that holds no header, against cat of the same file;
//   (c) the peak resident memory of morvane in those runs;
//   (d) listing a 64 KiB tokenised BASIC program as text with morvane-list --file, against
//       reading it twice with cat.
// Each figure is the median of several runs; the ratios are printed beside them.
//
//   morvane_bench MORVANE [RUNS]      (bench/run.sh builds both and runs this)
//   morvane_bench --inputs DIR        writes the inputs only
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

namespace {

using fixture::Bytes;

constexpr int PROGRAMS = 150;
constexpr std::size_t CMT_SIZE = 64u << 20;

// Targets: (a) within 5x of its floor, (b) within 2x of cat, (c) under 4 MiB, (d) no longer than
// cat reading the program twice.
constexpr double FILL_TARGET = 5.0;
constexpr double SCAN_TARGET = 2.0;
constexpr long MEMORY_TARGET_KIB = 4096;
constexpr double LIST_TARGET = 1.0;
constexpr std::size_t LIST_PROGRAM_SIZE = 65530;

// Runs argv with its standard output sent to /dev/null and returns its wall time, from the spawn
// to the exit. posix_spawn starts the child without copying this process's memory.
double run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    int status = 0;
    if (spawned == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "morvane_bench: %s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Peak resident memory of a run in KiB, as /usr/bin/time reports it. A child of this process
// would count the pages it shares with this one before its exec; time's own are few.
long peak_memory_kib(const std::vector<std::string>& argv, const std::string& report)
{
    if (::access("/usr/bin/time", X_OK) != 0) return -1;
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), argv.begin(), argv.end());
    run(timed);
    const Bytes text = fixture::read_bytes(report);
    return std::atol(std::string(text.begin(), text.end()).c_str());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// 150 tokenised programs of 400 to 6,500 bytes, each one cluster of a 2HD disk; every tenth
// reuses an earlier name, so that numbered names are looked for too.
Bytes fill_tape()
{
    fixture::T88Tape tape;
    tape.version(1, 0);
    for (int i = 0; i < PROGRAMS; ++i) {
        fixture::BasicProgram program;
        const int lines = 30 + (i * 37) % 460;
        for (int l = 1; l <= lines; ++l)
            program.line(static_cast<std::uint16_t>(l * 10), {0x91, '"', 'P', 'R', 'O', 'G', static_cast<std::uint8_t>('A' + i % 26), '"'});
        char name[8];
        std::snprintf(name, sizeof name, "P%03d", i % 10 == 9 ? i - 9 : i);
        tape.file(name, program.file_bytes());
    }
    return tape.end().build();
}

// Noise in which no tape header stands: random bytes hold a 0xD3 now and then, never ten in a row.
Bytes headerless_stream()
{
    Bytes bytes(CMT_SIZE);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(x >> (8 * b));
    }
    return bytes;
}

// A tokenised program of nearly 64 KiB, as a file holds it: everyday statements with strings,
// constants of each kind, REM and DATA text, in lines numbered by tens.
Bytes listing_program()
{
    const char* statements[] = {
        "CLS:PRINT \"ｻﾝﾌﾟﾙ\";TAB(10);\"SCORE\";S",
        "FOR I=1 TO 100 STEP 2:X(I)=X(I)*3.14159+RND(1):NEXT I",
        "IF A$=\"Y\" THEN 1000 ELSE 2000",
        "A$=LEFT$(B$,3)+CHR$(65)+MID$(C$,2,1):N=N¥2 MOD 7",
        "WHILE X<32767:X=X+.5:Y=Y-1.5#:WEND",
        "DATA 1,2,3,ABC,\"D:E\",-100000",
        "POKE &HE000,&O17:A=PEEK(&HE000) AND 255 OR 1:GOSUB 3000",
        "REM THE MAIN LOOP",
        "LOCATE 0,0:COLOR 7:PRINT USING \"##.#\";A:'SHOW IT",
        "ON N GOTO 100,200,300:RETURN",
    };
    fixture::BasicProgram program(0x0001);
    std::size_t size = 0;
    for (int i = 0;; ++i) {
        const Bytes body = fixture::tokenise_body(statements[i % std::size(statements)]);
        size += 4 + body.size() + 1;
        if (size > LIST_PROGRAM_SIZE) break;
        program.line(static_cast<std::uint16_t>(10 + 10 * (i % 6000)), body);
    }
    return program.file_bytes();
}

void line(const char* what, double ms) { std::printf("    %-42s %8.2f ms\n", what, ms); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: morvane_bench MORVANE [RUNS]\n       morvane_bench --inputs DIR\n");
        return 2;
    }
    if (std::string(argv[1]) == "--inputs" && argc == 3) {
        // The inputs alone, for a closer look with a profiler.
        const std::string to = argv[2];
        fixture::write_bytes(to + "/fill.t88", fill_tape());
        fixture::write_bytes(to + "/blank-2hd.d88", fixture::BlankDisk(fixture::Media::TwoHD).build());
        fixture::write_bytes(to + "/noise.cmt", headerless_stream());
        fixture::write_bytes(to + "/scan-2d.d88", fixture::BlankDisk(fixture::Media::TwoD).build());
        fixture::write_bytes(to + "/list.bas", listing_program());
        return 0;
    }
    const std::string morvane = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    fixture::TempDir dir;
    const Bytes blank_2hd = fixture::BlankDisk(fixture::Media::TwoHD).build();
    const std::string tape = dir.write("fill.t88", fill_tape());
    const std::string blank = dir.write("blank-2hd.d88", blank_2hd);
    const std::string disk = dir.file("disk.d88");
    const std::string copy = dir.file("copy.d88");
    const std::string stream = dir.write("noise.cmt", headerless_stream());
    const std::string scan_disk = dir.write("scan-2d.d88", fixture::BlankDisk(fixture::Media::TwoD).build());
    const std::string listed = dir.write("list.bas", listing_program());

    // Each fill starts from a copy of the blank disk, as a user's would.
    auto fresh_disk = [&] { std::filesystem::copy_file(blank, disk, std::filesystem::copy_options::overwrite_existing); };
    // The fill must store every program, or it measures something else.
    fresh_disk();
    run({morvane, tape, disk});
    const Bytes filled = fixture::read_bytes(disk);
    const fixture::DiskReader reader(filled, fixture::Media::TwoHD);
    if (reader.files().size() != PROGRAMS || !reader.problems().empty()) {
        std::fprintf(stderr, "morvane_bench: the fill stored %zu of %d programs\n", reader.files().size(), PROGRAMS);
        return 1;
    }

    std::vector<double> fill, floor, scan, cat, list, cat_twice;
    for (int i = 0; i < runs; ++i) {
        fresh_disk();
        fill.push_back(run({morvane, tape, disk}));
    }
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(copy);
        floor.push_back(run({"cat", tape}) + run({"cp", blank, copy}));
    }
    run({morvane, stream, scan_disk});  // the stream into the page cache, as for cat below
    for (int i = 0; i < runs; ++i) scan.push_back(run({morvane, stream, scan_disk}));
    for (int i = 0; i < runs; ++i) cat.push_back(run({"cat", stream}));
    run({MORVANE_LIST, "--file", listed});  // the program lists without damage, and is in the page cache
    for (int i = 0; i < runs; ++i) list.push_back(run({MORVANE_LIST, "--file", listed}));
    for (int i = 0; i < runs; ++i) cat_twice.push_back(run({"cat", listed, listed}));
    fresh_disk();
    const std::string report = dir.file("time.txt");
    const long peak = std::max(peak_memory_kib({morvane, tape, disk}, report),
                               peak_memory_kib({morvane, stream, scan_disk}, report));

    const double fill_ms = median(fill), floor_ms = median(floor), scan_ms = median(scan), cat_ms = median(cat);
    const double list_ms = median(list), cat_twice_ms = median(cat_twice);
    const double fill_ratio = fill_ms / floor_ms, scan_ratio = scan_ms / cat_ms, list_ratio = list_ms / cat_twice_ms;
    std::printf("morvane benchmark, medians of %d runs\n", runs);
    std::printf("(a) filling a 2HD disk from a T88 tape of %d programs (%zu bytes)\n", PROGRAMS,
                static_cast<std::size_t>(std::filesystem::file_size(tape)));
    line("morvane", fill_ms);
    line("floor: cat of the tape + cp of the disk", floor_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", fill_ratio, FILL_TARGET,
                fill_ratio <= FILL_TARGET ? "met" : "missed");
    std::printf("(b) reading a 64 MiB raw CMT stream that holds no header\n");
    line("morvane", scan_ms);
    line("cat", cat_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", scan_ratio, SCAN_TARGET,
                scan_ratio <= SCAN_TARGET ? "met" : "missed");
    if (peak < 0)
        std::printf("(c) peak resident memory of morvane: not measured, /usr/bin/time is missing\n");
    else
        std::printf("(c) peak resident memory of morvane: %ld KiB (target under %ld KiB): %s\n", peak,
                    MEMORY_TARGET_KIB, peak < MEMORY_TARGET_KIB ? "met" : "missed");
    std::printf("(d) listing a tokenised BASIC program of %zu bytes as text\n",
                static_cast<std::size_t>(std::filesystem::file_size(listed)));
    line("morvane-list --file", list_ms);
    line("cat of the program twice", cat_twice_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", list_ratio, LIST_TARGET,
                list_ratio <= LIST_TARGET ? "met" : "missed");
    const int met = (fill_ratio <= FILL_TARGET) + (scan_ratio <= SCAN_TARGET) +
                    (peak >= 0 && peak < MEMORY_TARGET_KIB) + (list_ratio <= LIST_TARGET);
    // A measurement, not a test: a target missed on a busy machine is printed, not failed.
    std::printf("%d of 4 targets met\n", met);
    return 0;
}
