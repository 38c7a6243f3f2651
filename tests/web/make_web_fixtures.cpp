// Writes the inputs of the page's tests, made by the same builders the other tests use:
//
//   make_web_fixtures DIR   writes into DIR
//     files.d88     a 2D disk holding HELLO (tokenised), MEMO (text) and PC8001 (N-BASIC)
//     damaged.d88   a 2D disk with two files cross-linked and clusters lost
//     two.d88       a D88 file of two disks, a 2D one and a 2HD one
//     full.t88      150 tokenised programs, which fill a blank 2HD disk
//     hello.bas     a tokenised program as a host file
//     memo.txt      a program as UTF-8 text

#include <cstdio>
#include <string>

#include "tests/support/basic_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

Bytes chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

const char* const HELLO = "10 REM GREETING\n"
                          "20 PRINT \"HELLO, WORLD\"\n"
                          "30 END\n";
const char* const MEMO = "10 REM SAVED AS ASCII TEXT\r\n20 PRINT \"MEMO\"\r\n";

// A PC-8001 program as its tape holds it: text from 0x8021, N-BASIC's codes (FOR, TO, CONSOLE).
Bytes pc8001_program()
{
    return BasicProgram(0x8021)
        .line(100, {0x82, 0x20, 'M', 0xF1, 0x11, 0x20, 0xD7, 0x20, 0x14})
        .line(110, {0x9F, 0x20, 0x11, ',', 0x0F, 0x14, ',', 0x11, ',', 0x12})
        .file_bytes();
}

Bytes files_disk()
{
    Bytes memo = chars(MEMO);
    memo.push_back(0x1A);
    return BlankDisk(Media::TwoD)
        .file(0, "HELLO    ", 0x80, 1, tokenise(HELLO).file_bytes())
        .file(1, "MEMO     ", 0x00, 2, memo)
        .file(2, "PC8001   ", 0x80, 3, pc8001_program())
        .build();
}

// ONE in clusters 1-2, TWO joining its chain at cluster 2, and clusters 9-10 taken by no file.
Bytes damaged_disk()
{
    return BlankDisk(Media::TwoD)
        .directory_entry(0, "ONE      ", 0x80, 1)
        .fat_entry(1, 2)
        .fat_entry(2, 0xC3)
        .directory_entry(1, "TWO      ", 0x80, 5)
        .fat_entry(5, 2)
        .fat_entry(9, 10)
        .fat_entry(10, 0xC1)
        .build();
}

Bytes two_disks()
{
    Bytes image = BlankDisk(Media::TwoD).file(0, "FIRST    ", 0x80, 1, tokenise(HELLO).file_bytes()).build();
    const Bytes second = BlankDisk(Media::TwoHD).file(0, "SECOND   ", 0x80, 2, tokenise(HELLO).file_bytes()).build();
    image.insert(image.end(), second.begin(), second.end());
    return image;
}

// Each program some 6 KB, so that each takes one 2HD cluster of its own.
Bytes full_tape()
{
    std::string text;
    for (int line = 10; line <= 2400; line += 10)
        text += std::to_string(line) + " PRINT \"LINE " + std::to_string(line) + "\";A*2\n";
    const Bytes program = tokenise(text).file_bytes();
    T88Tape tape;
    tape.version(1, 0);
    for (int n = 1; n <= 150; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "P%03d", n);
        tape.file(name, program);
    }
    return tape.end().build();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "make_web_fixtures");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        write_bytes(dir + "/files.d88", files_disk());
        write_bytes(dir + "/damaged.d88", damaged_disk());
        write_bytes(dir + "/two.d88", two_disks());
        write_bytes(dir + "/full.t88", full_tape());
        write_bytes(dir + "/hello.bas", tokenise(HELLO).file_bytes());
        write_bytes(dir + "/memo.txt", chars("10 PRINT \"ﾒﾓ\"\n20 END\n"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_web_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
