// Writes the bundled example tapes: sample.t88, a T88 tape image of four small BASIC programs
// (three tokenised, one saved as text) and a machine-code program, and sample.cmt, a raw CMT stream
// of two tokenised ones. Both are made from the formats alone, by the same builders the tests use.
//
//   make_sample DIR     writes DIR/sample.t88 and DIR/sample.cmt

#include <cstdio>
#include <string>

#include "tests/support/basic_builder.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

Bytes chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A tokenised program as a T88 tape carries it: the disk file's bytes and a few zeros of padding.
Bytes on_tape(const BasicProgram& program)
{
    Bytes b = program.file_bytes();
    b.insert(b.end(), 9, 0x00);
    return b;
}

// The programs, written as LIST prints them, so that a listing gives these texts back.
const char* const HELLO = "10 REM GREETING\n"
                          "20 PRINT \"HELLO, WORLD\"\n"
                          "30 END\n";
// Saved as ASCII text: the lines as typed, each ended by CR LF.
const char* const MEMO = "10 REM SAVED AS ASCII TEXT\r\n"
                         "20 A$=\"MORVANE\"\r\n"
                         "30 PRINT A$;LEN(A$)\r\n";
// Saved under the same name as the first.
const char* const AGAIN = "10 FOR I=1 TO 3\n"
                          "20 PRINT \"AGAIN\";I\n"
                          "30 NEXT I\n";
const char* const COUNT = "10 N=0\n"
                          "20 N=N+1:PRINT N\n"
                          "30 IF N<10 THEN 20\n"
                          "40 PRINT \"DONE\";N*1.5\n";
const char* const GREET = "10 INPUT \"NAME\";N$\n"
                          "20 PRINT \"HI THERE, \";N$\n";
const char* const SUM = "10 S=0\n"
                        "20 FOR I=1 TO 100:S=S+I:NEXT I\n"
                        "30 IF S=5050 THEN PRINT \"SUM\";S ELSE PRINT \"WRONG\"\n"
                        "40 PRINT &HFF;1000\n";

Bytes sample_t88()
{
    Bytes memo = chars(MEMO);
    memo.push_back(0x1A);
    // Machine code for C000: LD HL,F3C8 / LD (HL),'H' / INC HL / LD (HL),'I' / RET, which puts HI
    // at the start of text memory; saved by the monitor in blocks of 8 bytes, behind the short
    // name record some tools write before it.
    const Bytes hi_code = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};
    return T88Tape()
        .version(1, 0)
        .record(T88_BLANK, Bytes(8, 0x00))
        .file("HELLO", on_tape(tokenise(HELLO)))
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("MEMO", memo)
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("HELLO", on_tape(tokenise(AGAIN)))
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("COUNT", on_tape(tokenise(COUNT)))
        .record(T88_SPACE, Bytes(8, 0x00))
        .data(chars("$$$HI"))
        .block_end()
        .data(MonitorFile(0xC000, hi_code).per_block(8).build())
        .block_end()
        .end()
        .build();
}

Bytes sample_cmt()
{
    return CmtStream()
        .raw(Bytes(64, 0x00))
        .program("GREET", tokenise(GREET))
        .raw(Bytes(32, 0x00))
        .program("SUM", tokenise(SUM))
        .raw(Bytes(32, 0x00))
        .build();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "make_sample");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        write_bytes(dir + "/sample.t88", sample_t88());
        write_bytes(dir + "/sample.cmt", sample_cmt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
