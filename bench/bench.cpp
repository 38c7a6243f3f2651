// The benchmark of morvane against the I/O it cannot avoid:
//   (a) filling a 2HD (media type 0x20) disk from one T88 tape of 150 programs, against reading
//       that tape with cat, copying that disk image with cp and the barriers a writer that keeps
//       its promise across a power cut cannot leave out: two for each program (its data and FAT
//       on the medium before its entry is written, the entry before it is reported stored), each
//       timed as a sector written into the image and fdatasync;
//   (b) reading a 64 MiB raw CMT stream that holds no header, against cat of the same file;
//   (c) the peak resident memory of morvane in those runs;
//   (d) listing a 64 KiB tokenised BASIC program as text with morvane-list --file, against
//       reading it twice with cat.
//   (e) listing a 1 GiB raw CMT stream with morvane-tape (a BASIC program and a machine-code file
//       in every MiB of noise), against cat of the same file, and morvane-tape's peak resident
//       memory there;
//   (f) the reads of one open of the filled 2HD disk, and of the fill, counted by strace;
//   (g) tokenising the text of the 64 KiB program of (d), as morvane-list prints it, in this
//       process, against listing that program twice in this process (the lister's read of it).
// Each figure is the median of several runs; the ratios are printed beside them.
//
//   morvane_bench MORVANE [RUNS]      (bench/run.sh builds both and runs this)
//   morvane_bench --inputs DIR        writes the inputs only
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "basic/listing.h"
#include "basic/tokeniser.h"
#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

namespace {

using fixture::Bytes;

constexpr int PROGRAMS = 150;
constexpr std::size_t CMT_SIZE = 64u << 20;
constexpr std::size_t LISTED_SIZE = std::size_t{1} << 30;
constexpr std::size_t LISTED_PIECE = std::size_t{1} << 20;

// Targets: (a) within 5x of its floor, (b) within 2x of cat, (c) under 4 MiB, (d) no longer than
// cat reading the program twice, (e) within 2x of cat and under 4 MiB, (g) within 2x of the
// lister reading the program twice.
constexpr double FILL_TARGET = 5.0;
constexpr double SCAN_TARGET = 2.0;
constexpr long MEMORY_TARGET_KIB = 4096;
constexpr double LIST_TARGET = 1.0;
constexpr std::size_t LIST_PROGRAM_SIZE = 65530;
constexpr double TAPE_LIST_TARGET = 2.0;
constexpr double TOKENISE_TARGET = 2.0;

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

// The time of one barrier as a writer makes it on this file: a 256-byte sector written in place,
// then fdatasync.
double barrier_ms(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "morvane_bench: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    Bytes sector(256);
    const auto start = std::chrono::steady_clock::now();
    constexpr int BARRIERS = 50;
    for (int i = 0; i < BARRIERS; ++i) {
        sector[0] = static_cast<std::uint8_t>(i);
        if (::pwrite(fd, sector.data(), sector.size(), 4096 + 256 * (i % 8)) != 256 || ::fdatasync(fd) != 0) {
            std::fprintf(stderr, "morvane_bench: a barrier failed on %s\n", path.c_str());
            std::exit(1);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    ::close(fd);
    return std::chrono::duration<double, std::milli>(end - start).count() / BARRIERS;
}

// The positioned reads (pread64) a run makes and the bytes they bring, as strace counts them: the
// reads of its disk and tape images. Nothing when strace is not installed.
struct ReadCount {
    long reads = 0;
    long long bytes = 0;
};
std::optional<ReadCount> image_reads(const std::vector<std::string>& argv, const std::string& report)
{
    if (::access("/usr/bin/strace", X_OK) != 0) return std::nullopt;
    std::vector<std::string> traced = {"/usr/bin/strace", "-qq", "-e", "trace=pread64", "-o", report};
    traced.insert(traced.end(), argv.begin(), argv.end());
    run(traced);
    const Bytes text = fixture::read_bytes(report);
    ReadCount count;
    std::size_t at = 0;
    const std::string all(text.begin(), text.end());
    while (at < all.size()) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string call = all.substr(at, end - at);
        at = end + 1;
        const std::size_t result = call.rfind("= ");
        if (call.rfind("pread64(", 0) != 0 || result == std::string::npos) continue;
        ++count.reads;
        count.bytes += std::atoll(call.c_str() + result + 2);
    }
    return count;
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

// 150 tokenised programs of 517 to 6,405 bytes, each one cluster of a 2HD disk; every tenth
// reuses an earlier name, so that numbered names are looked for too. A program is lines of 16
// bytes, sixteen of them to each 256-byte data record of the tape, so that its last record holds
// the zero link and what follows it: those first two bytes (0x00, 0x00) mark the file tokenised,
// and every program is stored as a tokenised file.
Bytes fill_tape()
{
    fixture::T88Tape tape;
    tape.version(1, 0);
    for (int i = 0; i < PROGRAMS; ++i) {
        fixture::BasicProgram program;
        const int lines = 16 * (2 + (i * 7) % 24);
        for (int l = 1; l <= lines; ++l)
            program.line(static_cast<std::uint16_t>(l * 10), {0x91, '"', 'P', 'R', 'O', 'G', 'R', 'A', 'M',
                                                              static_cast<std::uint8_t>('A' + i % 26), '"'});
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

// Writes the listed stream to path a MiB at a time, never holding more: each MiB is a tokenised
// program under a name of its own, a machine-code file of 1 KiB, and noise up to the next MiB
// (its last 16 bytes zero, so that no sync byte of the noise swallows the next header).
void write_listed_stream(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "morvane_bench: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    fixture::BasicProgram program;
    for (int l = 1; l <= 40; ++l) program.line(static_cast<std::uint16_t>(l * 10), {0x91, '"', 'L', 'I', 'S', 'T', '"'});
    const Bytes machine = fixture::MonitorFile(0xC000, Bytes(1024, 0xC9)).build();
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    Bytes piece(LISTED_PIECE);
    for (std::size_t n = 0; n < LISTED_SIZE / LISTED_PIECE; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "L%04zu", n);
        const Bytes head = fixture::CmtStream().program(name, program).raw(machine).build();
        std::copy(head.begin(), head.end(), piece.begin());
        for (std::size_t i = head.size(); i < piece.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            piece[i] = static_cast<std::uint8_t>(x >> 24);
        }
        std::fill(piece.end() - 16, piece.end(), 0);
        if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) {
            std::fprintf(stderr, "morvane_bench: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    if (std::fclose(f) != 0) std::exit(1);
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

// The milliseconds one call of f takes, over enough calls to outlast the clock's grain.
template <typename F>
double per_call_ms(F f)
{
    constexpr int CALLS = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; ++i) f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / CALLS;
}

struct InProcess {
    double tokenise_ms;
    double list_twice_ms;
    std::size_t text_size;
};

// (g): the program's listing tokenised, against the program listed twice; both in this process,
// taking turns. The tokenised program must list as the same text.
InProcess tokenising(const Bytes& program, int runs)
{
    std::string text;
    (void)list_tokenised(program, text);
    const TokenisedProgram back = tokenise_program(text);
    std::string again;
    if (back.ok()) (void)list_tokenised(back.bytes, again);
    if (again != text) {
        std::fprintf(stderr, "morvane_bench: the listing of the program does not tokenise back to it\n");
        std::exit(1);
    }
    std::vector<double> tokenise, list_twice;
    std::size_t sink = 0;
    for (int i = 0; i < 4 * runs; ++i) {
        tokenise.push_back(per_call_ms([&] { sink += tokenise_program(text).bytes.size(); }));
        list_twice.push_back(per_call_ms([&] {
            for (int k = 0; k < 2; ++k) {
                std::string out;
                sink += list_tokenised(program, out).lines + out.size();
            }
        }));
    }
    if (sink == 0) std::exit(1);
    return {median(tokenise), median(list_twice), text.size()};
}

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
        write_listed_stream(to + "/listed.cmt");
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
    for (const fixture::FileEntry& f : reader.files())
        if (f.attribute != 0x80) {
            std::fprintf(stderr, "morvane_bench: the fill stored %s as attribute 0x%02X, not a tokenised file\n",
                         f.key.c_str(), f.attribute);
            return 1;
        }
    // What one open of the filled 2HD disk reads: a listing of one program by morvane-list, and the
    // fill by morvane, whose tape is read too.
    const std::optional<ReadCount> list_reads = image_reads({MORVANE_LIST, disk, "P000"}, dir.file("strace.txt"));
    fresh_disk();
    const std::optional<ReadCount> fill_reads = image_reads({morvane, tape, disk}, dir.file("strace.txt"));

    std::vector<double> fill, floor, scan, cat, list, cat_twice;
    for (int i = 0; i < runs; ++i) {
        fresh_disk();
        fill.push_back(run({morvane, tape, disk}));
    }
    std::vector<double> barriers;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(copy);
        floor.push_back(run({"cat", tape}) + run({"cp", blank, copy}));
        barriers.push_back(barrier_ms(copy));
    }
    run({morvane, stream, scan_disk});  // the stream into the page cache, as for cat below
    for (int i = 0; i < runs; ++i) scan.push_back(run({morvane, stream, scan_disk}));
    for (int i = 0; i < runs; ++i) cat.push_back(run({"cat", stream}));
    run({MORVANE_LIST, "--file", listed});  // the program lists without damage, and is in the page cache
    // Both runs take about a millisecond, most of it the start of a process, so a passing load on
    // the machine moves them as much as the work does: they take turns, many times over.
    for (int i = 0; i < 20 * runs; ++i) {
        list.push_back(run({MORVANE_LIST, "--file", listed}));
        cat_twice.push_back(run({"cat", listed, listed}));
    }
    fresh_disk();
    const std::string report = dir.file("time.txt");
    const long peak = std::max(peak_memory_kib({morvane, tape, disk}, report),
                               peak_memory_kib({morvane, stream, scan_disk}, report));

    // (e): the listing must account for every program of the stream, or it measures something else.
    const std::string tape_stream = dir.file("listed.cmt");
    write_listed_stream(tape_stream);
    const std::string listing = dir.file("listing.txt");
    {
        std::vector<char*> args = {const_cast<char*>(MORVANE_TAPE_PATH), const_cast<char*>(tape_stream.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        posix_spawn_file_actions_destroy(&actions);
        const Bytes out = fixture::read_bytes(listing);
        char expected[96];
        const std::size_t pieces = LISTED_SIZE / LISTED_PIECE;
        std::snprintf(expected, sizeof expected, "%zu BASIC files (%zu stored), %zu machine-code files", pieces, pieces,
                      pieces);
        if (status != 0 || std::string(out.begin(), out.end()).find(expected) == std::string::npos) {
            std::fprintf(stderr, "morvane_bench: the listing of the 1 GiB stream does not say \"%s\"\n", expected);
            return 1;
        }
    }
    std::vector<double> tape_list, tape_cat;
    for (int i = 0; i < runs; ++i) tape_list.push_back(run({MORVANE_TAPE_PATH, tape_stream}));
    for (int i = 0; i < runs; ++i) tape_cat.push_back(run({"cat", tape_stream}));
    const long tape_list_peak = peak_memory_kib({MORVANE_TAPE_PATH, tape_stream}, report);
    std::filesystem::remove(tape_stream);

    const double barrier = median(barriers), barriers_ms = 2 * PROGRAMS * barrier;
    const double fill_ms = median(fill), floor_ms = median(floor) + barriers_ms, scan_ms = median(scan), cat_ms = median(cat);
    const double list_ms = median(list), cat_twice_ms = median(cat_twice);
    const double fill_ratio = fill_ms / floor_ms, scan_ratio = scan_ms / cat_ms, list_ratio = list_ms / cat_twice_ms;
    const double tape_list_ms = median(tape_list), tape_cat_ms = median(tape_cat),
                 tape_list_ratio = tape_list_ms / tape_cat_ms;
    std::printf("morvane benchmark, medians of %d runs\n", runs);
    std::printf("(a) filling a 2HD disk from a T88 tape of %d programs (%zu bytes)\n", PROGRAMS,
                static_cast<std::size_t>(std::filesystem::file_size(tape)));
    line("morvane", fill_ms);
    line("floor: cat of the tape + cp of the disk", floor_ms - barriers_ms);
    char barrier_line[64];
    std::snprintf(barrier_line, sizeof barrier_line, "  + %d barriers of %.2f ms (fdatasync)", 2 * PROGRAMS, barrier);
    line(barrier_line, barriers_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", fill_ratio, FILL_TARGET,
                fill_ratio <= FILL_TARGET ? "met" : "missed");
    if (fill_reads)
        std::printf("    reads (strace): %ld, %lld bytes of the tape and the disk (%zu and %zu bytes)\n", fill_reads->reads,
                    fill_reads->bytes, static_cast<std::size_t>(std::filesystem::file_size(tape)),
                    static_cast<std::size_t>(std::filesystem::file_size(blank)));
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
    std::printf("(e) listing a 1 GiB raw CMT stream with morvane-tape (%zu programs, %zu machine-code files)\n",
                LISTED_SIZE / LISTED_PIECE, LISTED_SIZE / LISTED_PIECE);
    line("morvane-tape", tape_list_ms);
    line("cat", tape_cat_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", tape_list_ratio, TAPE_LIST_TARGET,
                tape_list_ratio <= TAPE_LIST_TARGET ? "met" : "missed");
    if (tape_list_peak < 0)
        std::printf("    peak resident memory: not measured, /usr/bin/time is missing\n");
    else
        std::printf("    peak resident memory: %ld KiB (target under %ld KiB): %s\n", tape_list_peak, MEMORY_TARGET_KIB,
                    tape_list_peak < MEMORY_TARGET_KIB ? "met" : "missed");
    if (list_reads)
        std::printf("(f) one open of the filled 2HD disk (%zu bytes): morvane-list DISK P000 makes %ld reads of %lld bytes\n",
                    static_cast<std::size_t>(std::filesystem::file_size(disk)), list_reads->reads, list_reads->bytes);
    else
        std::printf("(f) reads of an open: not counted, /usr/bin/strace is missing\n");
    const InProcess tokenised = tokenising(listing_program(), runs);
    const double tokenise_ratio = tokenised.tokenise_ms / tokenised.list_twice_ms;
    std::printf("(g) tokenising the %zu bytes of text that (d)'s program lists as, in this process\n", tokenised.text_size);
    line("the tokeniser", tokenised.tokenise_ms);
    line("the lister, reading the program twice", tokenised.list_twice_ms);
    std::printf("    ratio %.2fx (target within %.0fx): %s\n", tokenise_ratio, TOKENISE_TARGET,
                tokenise_ratio <= TOKENISE_TARGET ? "met" : "missed");
    const int met = (fill_ratio <= FILL_TARGET) + (scan_ratio <= SCAN_TARGET) +
                    (peak >= 0 && peak < MEMORY_TARGET_KIB) + (list_ratio <= LIST_TARGET) +
                    (tape_list_ratio <= TAPE_LIST_TARGET) + (tape_list_peak >= 0 && tape_list_peak < MEMORY_TARGET_KIB) +
                    (tokenise_ratio <= TOKENISE_TARGET);
    // A measurement, not a test: a target missed on a busy machine is printed, not failed.
    std::printf("%d of 7 targets met\n", met);
    return 0;
}
