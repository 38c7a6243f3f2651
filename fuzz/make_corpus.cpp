// Writes the seed corpora of the fuzz harnesses, made by the test fixture builders:
//   make_corpus fuzz/corpus
// gives fuzz/corpus/t88/, fuzz/corpus/cmt/, fuzz/corpus/d88/, fuzz/corpus/basic/ and
// fuzz/corpus/tokeniser/, a few small inputs each that walk the main roads of their reader.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fixtures.h"
#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"

namespace {

using fixture::BasicProgram;
using fixture::BlankDisk;
using fixture::Bytes;
using fixture::CmtStream;
using fixture::Media;
using fixture::MonitorFile;
using fixture::T88Tape;

std::filesystem::path root;

void seed(const std::string& harness, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir = root / harness;
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

void t88_seeds()
{
    seed("t88", "one_file", T88Tape().version(1, 0).file("HELLO", fuzz::tokenised_program(2)).end().build());
    seed("t88", "three_files",
         T88Tape()
             .version(1, 0)
             .file("SAMPLE", fuzz::tokenised_program(3))
             .file("NOTES", fuzz::text_program(3))
             .file("SAMPLE", fuzz::tokenised_program(30), 64)
             .end()
             .build());
    // A header with no data, data before the first block end (stored twice), a file cut off by
    // the next header, tags that are skipped, and a record cut short by the end of the image.
    seed("t88", "odd_roads",
         T88Tape()
             .header("EMPTY")
             .block_end()
             .block_end()
             .header("TWICE")
             .data(fuzz::tokenised_program(1))
             .block_end()
             .data({0x41, 0x42, 0x1A, 0x00})
             .block_end()
             .record(fixture::T88_BLANK, {1, 2, 3, 4})
             .record(fixture::T88_SPACE, {5, 6, 7, 8})
             .header("CUT")
             .block_end()
             .data(fuzz::text_program(2))
             .header("LAST")
             .block_end()
             .data({0x10, 0x00, 0x1A}, 40)
             .block_end()
             .raw({0x01, 0x01, 0x20, 0x00, 0x00})
             .build());
    // Machine code in the monitor's format between BASIC files: a name record before it, blocks
    // split over data records, a checksum that fails, a file without its end block.
    const Bytes code = fuzz::tokenised_program(4);
    const Bytes machine = MonitorFile(0xC000, code).per_block(16).bad_checksum(2).build();
    seed("t88", "machine_code",
         T88Tape()
             .file("FIRST", fuzz::tokenised_program(1))
             .data({'$', '$', '$', 'M', 'C'})
             .block_end()
             .data(Bytes(machine.begin(), machine.begin() + 30))
             .block_end()
             .data(Bytes(machine.begin() + 30, machine.end()))
             .block_end()
             .data(MonitorFile(0x9000, {0xC9}).without_end_block().build())
             .file("LAST", fuzz::text_program(1))
             .end()
             .build());
    // A file longer than the staging buffer.
    seed("t88", "too_long", T88Tape().file("LONG", fuzz::tokenised_program(5100), 4096).end().build());
}

void cmt_seeds()
{
    BasicProgram operands;
    operands.line(10, {0x91, '"', 'H', 'I', '"'})
        .line(20, {0x0C, 0x00, 0x00, 0x41})
        .line(30, {0x0F, 0x00, 0x1C, 0x10, 0x27})
        .line(40, {0x1D, 0x00, 0x00, 0x00, 0x81, 0x1E, 1, 2, 3, 4, 5, 6, 7, 8})
        .after_end(0x34, 0x12);
    seed("cmt", "one_program", CmtStream().raw(Bytes(16, 0)).program("HELLO", operands).build());
    BasicProgram longer;
    for (int i = 1; i <= 40; ++i) longer.line(static_cast<std::uint16_t>(i * 10), {0x91, '"', 'L', 'O', 'N', 'G', '"'});
    BasicProgram short_one;
    short_one.line(10, {0x8E});
    seed("cmt", "same_name_twice",
         CmtStream().program("GAME", longer).raw({0xD3, 0x00}).program("GAME", short_one).build());
    // Eleven sync bytes, and a stream that ends inside a program.
    Bytes cut = CmtStream().raw({0xD3}).program("CUT", longer).build();
    cut.resize(cut.size() - 30);
    seed("cmt", "odd_roads", cut);
    // Machine code before, between and after programs, the last one cut short.
    const Bytes machine = MonitorFile(0xC000, fuzz::tokenised_program(3)).per_block(32).build();
    seed("cmt", "machine_code",
         CmtStream()
             .raw(machine)
             .program("GAME", short_one)
             .raw(Bytes(8, 0))
             .raw(MonitorFile(0x8000, Bytes(300, 0x76)).bad_checksum(3).build())
             .program("NEXT", short_one)
             .raw(Bytes(machine.begin(), machine.begin() + 40))
             .build());
    // A program longer than the staging buffer.
    BasicProgram too_long;
    for (int i = 1; i <= 5600; ++i) too_long.line(static_cast<std::uint16_t>(i), {0x91, '"', 'O', 'V', 'E', 'R', '"'});
    seed("cmt", "too_long", CmtStream().program("LONG", too_long).build());
}

void d88_seeds()
{
    // Only the tracks of the first clusters and the directory track are held, so that the seeds
    // stay small.
    auto compact = fuzz::compact_disk;
    seed("d88", "blank_2d", compact(Media::TwoD, 2).build());
    seed("d88", "blank_2hd", compact(Media::TwoHD, 2).build());
    // A 2D disk already in use: a file, a deleted entry, a file named as the tape's first one.
    seed("d88", "used_2d",
         compact(Media::TwoD, 2)
             .directory_entry(0, fixture::key("OLD"), 0x80, 1)
             .fat_entry(1, 2)
             .fat_entry(2, 0xC3)
             .directory_slot(1, {0x00, 'G', 'O', 'N', 'E', ' ', ' ', ' ', ' ', ' ', 0x80, 3})
             .directory_entry(2, fixture::key("HELLO"), 0x80, 4)
             .fat_entry(4, 0xC1)
             .build());
    // A disk whose FAT copies disagree and whose directory track has a 128-byte record.
    seed("d88", "odd_2d",
         compact(Media::TwoD, 2).fat_copy_entry(1, 3, 0xFE).sector_data_size(18, 1, 5, 128).build());
    // A file whose entry stands behind the end mark, on clusters of its own.
    seed("d88", "hidden_2d",
         compact(Media::TwoD, 2)
             .directory_entry(0, fixture::key("OLD"), 0x80, 1)
             .fat_entry(1, 0xC2)
             .directory_entry(3, fixture::key("HIDDEN"), 0x80, 2)
             .fat_entry(2, 0xC1)
             .build());
    seed("d88", "protected_2d", compact(Media::TwoD, 2).write_protect(0x10).build());
    // A PC-8801 boot disk: an IPL, and a directory track all 0xFF.
    seed("d88", "boot_2d", compact(Media::TwoD, 2).fill_track(18, 1, 0xFF).sector_bytes(0, 0, 1, {0xF3, 0x31, 0x00, 0xC0}).build());
    seed("d88", "two_disks", fixture::join_disks({compact(Media::TwoD, 2).build(), compact(Media::TwoHD, 2).build()}));
}

void basic_seeds()
{
    seed("basic", "program",
         fixture::tokenise("10 REM ｻﾝﾌﾟﾙ\n"
                           "20 CLS:PRINT \"HI\";TAB(10);X¥2 MOD 7\n"
                           "30 FOR I=1 TO 10 STEP 2:PRINT I*3.14159:NEXT I\n"
                           "40 IF A=1 THEN 20 ELSE 30\n"
                           "50 A$=LEFT$(B$,3)+CHR$(65):WHILE X<100:X=X+.5:WEND\n"
                           "60 DATA 1,ABC,\"D:E\":'NOTE\n"
                           "70 PRINT &HFF;&O17;1E+06;1.5#;100000!;-32767;1D+20\n")
             .file_bytes());
    // Every constant form, escapes, a line pointer, a long line, then a line cut short.
    BasicProgram odd;
    odd.line(10, {0x0B, 0x0F, 0x00, 0x0C, 0xFF, 0x00, 0x0D, 0x00, 0x00, 0x0E, 0x0A, 0x00, 0x0F, 0x20, 0x11, 0x1B,
                  0x1C, 0x00, 0x01, 0x1D, 0x26, 0x20, 0x5F, 0x83, 0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81})
        .line(20, {0x10, 0x1E, 0x80, 0xB2, 0xFF, 0xAA, 0xFF, 0x01, 0x0D, 0xFF, 0xFF, 0xFF})
        .line(30, {0x9F, 0x20, 0x0E, 0x14, 0x00, 0x3A, 0x8F, 0xE9, 0xFC, 'x', '4', '1'})
        .line(40, Bytes(300, 'A'));
    Bytes cut = odd.lines();
    cut.insert(cut.end(), {0x05, 0x80, 0x32, 0x00, 0x1D, 0x00});
    seed("basic", "odd_lines", cut);
    seed("basic", "text", fixture::text_program(3, "\xB1\x5C\xFC"));
}

// Program text for the tokeniser: a program as LIST prints it, and one typed the way people type.
void tokeniser_seeds()
{
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    seed("tokeniser", "listed",
         text("10 REM ｻﾝﾌﾟﾙ\n"
              "20 CLS:PRINT \"HI\";TAB(10);X¥2 MOD 7\n"
              "30 FOR I=1 TO 10 STEP 2:PRINT I*3.14159:NEXT I\n"
              "40 IF A=1 THEN 20 ELSE 30\n"
              "50 A$=LEFT$(B$,3)+CHR$(65):WHILE X<100:X=X+.5:WEND\n"
              "60 DATA 1,ABC,\"D:E\":'NOTE\n"
              "70 PRINT &HFF;&O17;1E+06;1.5#;100000!;-32767;1D+20\n"
              "80 ON X GOTO 10,20:LIST 10-20:IF ERL=70 THEN RESUME NEXT\n"));
    seed("tokeniser", "typed",
         text("\xEF\xBB\xBF" "20 ?a:if a=1then 30else 40\r\n"
              "10 fori=1to9:go sub 100:go to 10\r\n"
              "30 x=&h1f+&17+& :y=1e+10#:z=12345678!:w=1%:v=.1\r\n"
              "40 print \"\\x01\\\\\";ｱ:'\\xFF\r\n"
              "20 CSAVE:PORT:WHILE\r\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    root = argv[1];
    t88_seeds();
    cmt_seeds();
    d88_seeds();
    basic_seeds();
    tokeniser_seeds();
    return 0;
}
