// Writes the bundled example tapes: sample.t88, a T88 tape image of four small BASIC programs and
// a machine-code program, and sample.cmt, a raw CMT stream of two BASIC programs. Both are made from the formats alone, by the same
// builders the tests use.
//
//   make_sample DIR     writes DIR/sample.t88 and DIR/sample.cmt

#include <cstdio>
#include <string>

#include "tests/support/cmt_builder.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

constexpr std::uint8_t PRINT = 0x91;
constexpr std::uint8_t INTEGER = 0x1C;  // a 2-byte integer constant follows

Bytes chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes tokens(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A tokenised program as a T88 tape carries it: the disk file's bytes and a few zeros of padding.
Bytes on_tape(const BasicProgram& program)
{
    Bytes b = program.file_bytes();
    b.insert(b.end(), 9, 0x00);
    return b;
}

Bytes sample_t88()
{
    // 10 PRINT"HELLO"
    const BasicProgram hello = BasicProgram().line(10, tokens({{PRINT}, chars("\"HELLO\"")}));
    // Saved as ASCII text: the lines as typed, and the end mark.
    const Bytes memo = tokens({chars("10 REM SAVED AS ASCII TEXT\r\n20 PRINT \"MORVANE\"\r\n"), {0x1A}});
    // 10 PRINT"AGAIN", saved under the same name as the first.
    const BasicProgram again = BasicProgram().line(10, tokens({{PRINT}, chars("\"AGAIN\"")}));
    // 10 PRINT 1000 / 20 PRINT"DONE"
    const BasicProgram count = BasicProgram()
                                   .line(10, tokens({{PRINT, ' ', INTEGER, 0xE8, 0x03}}))
                                   .line(20, tokens({{PRINT}, chars("\"DONE\"")}));
    // Machine code for C000: LD HL,F3C8 / LD (HL),'H' / INC HL / LD (HL),'I' / RET, which puts HI
    // at the start of text memory; saved by the monitor in blocks of 8 bytes, behind the short
    // name record some tools write before it.
    const Bytes hi_code = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};
    return T88Tape()
        .version(1, 0)
        .record(T88_BLANK, Bytes(8, 0x00))
        .file("HELLO", on_tape(hello))
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("MEMO", memo)
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("HELLO", on_tape(again))
        .record(T88_SPACE, Bytes(8, 0x00))
        .file("COUNT", on_tape(count))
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
    // 10 PRINT"HI THERE"
    const BasicProgram greet = BasicProgram().line(10, tokens({{PRINT}, chars("\"HI THERE\"")}));
    // 10 PRINT 1000 / 20 PRINT"SUM"
    const BasicProgram sum = BasicProgram()
                                 .line(10, tokens({{PRINT, ' ', INTEGER, 0xE8, 0x03}}))
                                 .line(20, tokens({{PRINT}, chars("\"SUM\"")}));
    return CmtStream()
        .raw(Bytes(64, 0x00))
        .program("GREET", greet)
        .raw(Bytes(32, 0x00))
        .program("SUM", sum)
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
