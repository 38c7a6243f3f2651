// Raw CMT streams through the built executable: the header search, the line walk with its
// operands, the stored bytes and what lies behind them in the last sector.

#include "tests/support/end_to_end.h"

namespace e2e {
namespace {

BasicProgram hello() { return BasicProgram().line(10, {0x91, '"', 'H', 'E', 'L', 'L', 'O', '"'}); }
// The operand 0xE8, 0x03 is 1000 with the low byte first. The two bytes behind the zero link are
// not zero, so a file that lacks them or holds others in their place does not match.
BasicProgram count()
{
    // PRINT 1000 with the integer in a 2-byte operand, and a second line.
    return BasicProgram().line(10, {0x91, ' ', 0x1C, 0xE8, 0x03}).line(20, {0x91, '"', 'O', 'K', '"'}).after_end(0x12, 0x34);
}

// A file the run is expected to add to the disk; its key is the nine-character name field of the
// directory.
struct Stored {
    std::string key;
    Bytes bytes;
    Bytes tail;  // the rest of the last sector; zero when empty
};

// One run of the tool: the tape it reads, and what it must print and store. The files stand in the
// order they are written, and files already on the disk are not listed.
struct StreamCase {
    const char* what;
    Bytes tape;
    std::string console;  // what the reader prints, UTF-8
    std::vector<Stored> files;
};

// Runs the tool once and compares its console text, directory and file contents with the case. The
// exit status must be 0 even where the console reports a failed write, since such a failure does
// not end the run.
void check(const StreamCase& c, const Bytes& disk = BlankDisk(Media::TwoD).build())
{
    SCOPED_TRACE(c.what);
    const Outcome o = run_morvane(c.tape, disk);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, cmt_run(o, c.console));
    // The keys found before the run come first and the new ones follow in tape order, so a lost
    // old file, an extra file or a changed order shows up here.
    std::vector<std::string> expected_keys = keys(o.disk_before, Media::TwoD);
    for (const Stored& f : c.files) expected_keys.push_back(f.key);
    EXPECT_EQ(keys(o.disk_after, Media::TwoD), expected_keys);
    for (const Stored& f : c.files)
        expect_file(o.disk_after, Media::TwoD, f.key, ATTR_TOKENISED, f.bytes, f.tail.empty() ? nullptr : &f.tail);
    expect_sound_disk(o, Media::TwoD);
}

TEST(CmtStream, HeaderSearchAndLineWalk)
{
    // Nine sync bytes and a zero, one short of the ten a header needs. The search takes sixteen
    // bytes from the first sync byte, fails on the tenth and goes on behind all sixteen.
    Bytes near_header(9, 0xD3);
    near_header.push_back(0x00);
    // A header is sixteen bytes: ten sync bytes and a six-character name. A sync byte claims
    // itself and the next fifteen bytes whether or not they form a header. So 0xD3, 0x41 takes
    // fourteen bytes of the header of LOST with it, and with eleven sync bytes the eleventh falls
    // into the name. Each stored file ends with 0x1A, which is not on the tape: a zero link and
    // its two bytes make five.
    std::vector<StreamCase> cases = {
        {"no header: nothing found", concat({Bytes(300, 0x00), text("NOISE"), Bytes(40, 0xFF)}), "", {}},
        {"runs of fewer than ten sync bytes", concat({near_header, near_header, {0xD3}}), "", {}},
        {"a header at offset 0", CmtStream().program("HELLO", hello()).build(),
         "CMT : HELLO  を発見しました → 書き込み完了 : HELLO\n", {{key("HELLO"), hello().file_bytes(), {}}}},
        {"a program among noise, its closing bytes copied",
         CmtStream().raw(Bytes(100, 0x00)).program("COUNT", count()).raw(text("TRAILING NOISE")).build(),
         "CMT : COUNT  を発見しました → 書き込み完了 : COUNT\n", {{key("COUNT"), count().file_bytes(), {}}}},
        {"a first link of zero stores five bytes", CmtStream().header("NIL").raw({0x00, 0x00, 0xAB, 0xCD}).build(),
         "CMT : NIL    を発見しました → 書き込み完了 : NIL\n", {{key("NIL"), {0x00, 0x00, 0xAB, 0xCD, 0x1A}, {}}}},
        {"zero bytes inside a 0x0C operand do not end the line",
         CmtStream().program("HEX", BasicProgram().line(10, {0x0C, 0x00, 0x00, 0x41})).build(),
         "CMT : HEX    を発見しました → 書き込み完了 : HEX\n",
         {{key("HEX"), BasicProgram().line(10, {0x0C, 0x00, 0x00, 0x41}).file_bytes(), {}}}},
        {"eight operand bytes of 0x1E, zeros among them",
         CmtStream().program("DBL", BasicProgram().line(10, {0x91, 0x1E, 0x10, 0x81, 0, 0, 0, 0, 0, 0, 'A'})).build(),
         "CMT : DBL    を発見しました → 書き込み完了 : DBL\n",
         {{key("DBL"), BasicProgram().line(10, {0x91, 0x1E, 0x10, 0x81, 0, 0, 0, 0, 0, 0, 'A'}).file_bytes(), {}}}},
        // A = 1.5#: the double's bytes hold zeros, which must not end the line.
        {"a double-precision constant 0x1F and its eight bytes, zeros among them",
         CmtStream().program("DBL2", BasicProgram().line(10, {'A', 0xF1, 0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81})).build(),
         "CMT : DBL2   を発見しました → 書き込み完了 : DBL2\n",
         {{key("DBL2"), BasicProgram().line(10, {'A', 0xF1, 0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}).file_bytes(), {}}}},
        {"several programs, each stored in turn",
         CmtStream().program("ONE", hello()).raw(Bytes(7, 0x00)).program("TWO", count()).build(),
         "CMT : ONE    を発見しました → 書き込み完了 : ONE\nCMT : TWO    を発見しました → 書き込み完了 : TWO\n",
         {{key("ONE"), hello().file_bytes(), {}}, {key("TWO"), count().file_bytes(), {}}}},
        {"a sync byte and one other swallow the header behind them",
         CmtStream().raw({0xD3, 0x41}).program("LOST", hello()).program("FOUND", count()).build(),
         "CMT : FOUND  を発見しました → 書き込み完了 : FOUND\n", {{key("FOUND"), count().file_bytes(), {}}}},
        {"eleven sync bytes: the name starts with the eleventh",
         concat({Bytes(11, 0xD3), text("ABCDE"), hello().tape_bytes()}),
         "CMT : ﾓABCDE を発見しました → 書き込み完了 : ﾓABCDE\n", {{"\xD3" "ABCDE   ", hello().file_bytes(), {}}}},
        {"the same name twice: the second write fails",
         CmtStream().program("TWIN", hello()).program("TWIN", count()).build(),
         "CMT : TWIN   を発見しました → 書き込み完了 : TWIN\nCMT : TWIN   を発見しました → 書き込み失敗 : TWIN\n",
         {{key("TWIN"), hello().file_bytes(), {}}}},
        {"a name cut at its first space", CmtStream().program("A B", hello()).build(),
         "CMT : A      を発見しました → 書き込み完了 : A\n", {{key("A"), hello().file_bytes(), {}}}},
    };
    // Each token that carries operands, with operand bytes of zero right before the line end
    // and the zero link: an operand of the wrong length would end the program elsewhere.
    struct Operand {
        const char* what;
        std::uint8_t token;
        // The number of bytes behind the token that the line walk must skip without looking for
        // the line end in them.
        std::size_t length;
    };
    // Take 0x1D with its four zeros. If only three were skipped, the fourth would end the line,
    // the real line end and half the link would pass for the zero link, and the file would come
    // out one byte short, ending in 0x00, 0x12. If five were skipped, the walk would miss the zero
    // link and run on into the noise.
    const Operand operand_tokens[] = {{"token 0x0B", 0x0B, 2}, {"token 0x0C", 0x0C, 2}, {"token 0x0D", 0x0D, 2},
                                      {"token 0x0E", 0x0E, 2}, {"token 0x0F", 0x0F, 1}, {"token 0x1C", 0x1C, 2},
                                      {"token 0x1D", 0x1D, 4}, {"token 0x1E", 0x1E, 8},
                                      {"token 0x1F", 0x1F, 8}};
    for (const Operand& t : operand_tokens) {
        Bytes tokens = {0x91, t.token};
        tokens.insert(tokens.end(), t.length, 0x00);
        const BasicProgram program = BasicProgram().line(10, tokens).after_end(0x12, 0x34);
        cases.push_back({t.what, CmtStream().program("OPS", program).raw(text("NOISE")).build(),
                         "CMT : OPS    を発見しました → 書き込み完了 : OPS\n", {{key("OPS"), program.file_bytes(), {}}}});
    }
    for (const StreamCase& c : cases) check(c);
}

TEST(CmtStream, AStreamThatEndsInsideAProgramStoresNothingOfIt)
{
    // Its link is not zero, so the walk expects tokens up to a zero byte and then another link.
    const Bytes start = {0x30, 0x80, 0x0A, 0x00};  // link and line number of a first line
    struct Cut {
        const char* what;
        Bytes partial;
    };
    // The cuts follow the walk from one stage to the next. For example, 0x1D needs four operand
    // bytes and gets two, and the last cut leaves one of the two bytes that belong behind the zero
    // link.
    const Cut cuts[] = {
        {"right behind the header", {}},
        {"inside the first link", {0x30}},
        {"inside the line number", {0x30, 0x80, 0x0A}},
        {"among the token bytes", concat({start, {0x91, '"', 'A'}})},
        {"inside an operand", concat({start, {0x91, 0x1D, 0x00, 0x00}})},
        {"before the next line's link", concat({start, {0x91, 0x00}})},
        {"inside the two bytes after the zero link", concat({hello().lines(), {0x00, 0x00, 0xAB}})},
    };
    for (const Cut& c : cuts) {
        // GOOD comes first to show that a program already stored stays on the disk when the one
        // behind it breaks off.
        check({c.what, concat({CmtStream().program("GOOD", hello()).header("CUT").build(), c.partial}),
               "CMT : GOOD   を発見しました → 書き込み完了 : GOOD\n"
               "CMT : CUT    を発見しました → 書き込み失敗 : CUT\n",
               {{key("GOOD"), hello().file_bytes(), {}}}});
    }
}

TEST(CmtStream, BlocksAcrossTheEdgesOfTheReadAhead)
{
    // The stream is read 64 KiB at a time: headers and swallowing blocks that straddle a chunk
    // edge behave as anywhere else.
    constexpr std::size_t CHUNK = 65536;
    std::vector<StreamCase> cases;
    // With 1, a single sync byte lies before the edge; with 10 the edge falls between the sync
    // bytes and the name; with 16 the header ends right at it, and with 17 one byte earlier.
    for (std::size_t before : {1, 2, 9, 10, 11, 15, 16, 17}) {
        cases.push_back({"a header that starts this close to the edge",
                         CmtStream().raw(Bytes(CHUNK - before, 0x00)).program("EDGE", hello()).build(),
                         "CMT : EDGE   を発見しました → 書き込み完了 : EDGE\n", {{key("EDGE"), hello().file_bytes(), {}}}});
    }
    // The swallowed block is sixteen bytes as well: with 1 the edge parts 0xD3 from 0x41, and with
    // 15 only the block's last byte lies behind it.
    for (std::size_t before : {1, 2, 8, 15}) {
        cases.push_back({"a sync byte and another byte this close to the edge swallow the header behind",
                         CmtStream()
                             .raw(Bytes(CHUNK - before, 0x00))
                             .raw({0xD3, 0x41})
                             .program("LOST", hello())
                             .program("FOUND", count())
                             .build(),
                         "CMT : FOUND  を発見しました → 書き込み完了 : FOUND\n", {{key("FOUND"), count().file_bytes(), {}}}});
    }
    // The stream is exactly one chunk long, and the fifteen bytes the sync byte asks for do not
    // exist.
    cases.push_back({"a sync byte as the stream's last byte", concat({Bytes(CHUNK - 1, 0x00), {0xD3}}), "", {}});
    // Four sync bytes end the first chunk and eight begin the second. Ten of them would do for a
    // header, but the name lacks four characters, so nothing is reported as found.
    cases.push_back({"a header cut short by the end of the stream", concat({Bytes(CHUNK - 4, 0x00), Bytes(12, 0xD3)}), "", {}});
    for (const StreamCase& c : cases) check(c);
}

TEST(CmtStream, ANameOnTheDiskMakesTheWriteFail)
{
    // HELLO is only in the directory before the run, so check takes its key from there, and the
    // case lists OTHER alone. OTHER also shows that the reader carries on behind a refused
    // program.
    const Bytes disk = BlankDisk(Media::TwoD).directory_entry(0, key("HELLO"), ATTR_TOKENISED, 1).fat_entry(1, 0xC1).build();
    check({"HELLO is on the disk", CmtStream().program("HELLO", hello()).program("OTHER", count()).build(),
           "CMT : HELLO  を発見しました → 書き込み失敗 : HELLO\nCMT : OTHER  を発見しました → 書き込み完了 : OTHER\n",
           {{key("OTHER"), count().file_bytes(), {}}}},
          disk);
}

// A program of many lines, each of the given number of token bytes.
BasicProgram long_program(int lines, std::size_t tokens_per_line)
{
    BasicProgram p;
    for (int n = 0; n < lines; ++n) {
        // The letters A to Z are neither zero nor tokens with operands, so each line takes its
        // token count plus five bytes: link, line number and the closing zero.
        Bytes tokens(tokens_per_line, static_cast<std::uint8_t>('A' + n % 26));
        // The line number has sixteen bits, which holds for up to 6,553 lines; the longest program
        // here has 256 and reaches 2,560.
        p.line(static_cast<std::uint16_t>(10 * (n + 1)), tokens);
    }
    return p;
}

TEST(CmtStream, AShortProgramAfterALongOneCarriesItsBytesInTheLastSector)
{
    const BasicProgram big = long_program(4, 100);  // 4 lines of 105 bytes: 425 bytes stored
    const Bytes big_file = big.file_bytes();
    const Bytes small_file = hello().file_bytes();
    // The buffer is not cleared between the programs of one run, and whole sectors are written.
    // SHORT is 18 bytes long, so bytes 18 to 255 of its sector are still those of LONG, which must
    // itself be at least 256 bytes for this range to exist.
    const Bytes tail(big_file.begin() + static_cast<std::ptrdiff_t>(small_file.size()), big_file.begin() + 256);
    check({"long then short", CmtStream().program("LONG", big).program("SHORT", hello()).build(),
           "CMT : LONG   を発見しました → 書き込み完了 : LONG\nCMT : SHORT  を発見しました → 書き込み完了 : SHORT\n",
           {{key("LONG"), big_file, {}}, {key("SHORT"), small_file, tail}}});
}

TEST(CmtStream, ProgramsUpToTheStagingBufferSizeAreStored)
{
    // 256 lines of 255 bytes make 65,280; a last line of 251 bytes brings the lines to 65,531,
    // and the zero link, the two bytes after it and the end mark to exactly 65,536.
    BasicProgram fits = long_program(256, 250);
    fits.line(9999, Bytes(246, 'Z'));
    // The case is only worth something at the exact limit, so the sum is checked before the tool
    // runs.
    ASSERT_EQ(fits.file_bytes().size(), 65536u);
    BasicProgram too_long = long_program(256, 250);
    // One token more than in the program that fits: 65,280 + 252 + 5 = 65,537.
    too_long.line(9999, Bytes(247, 'Z'));
    ASSERT_EQ(too_long.file_bytes().size(), 65537u);

    const Bytes hello_file = hello().file_bytes();
    // What the long program left in the buffer shows behind the next one.
    const Bytes too_long_bytes = too_long.tape_bytes();
    // Though BIG is never stored, its first bytes reached the buffer while it was walked. NEXT
    // overwrites the first 18 of them, and the rest of its sector still shows BIG.
    const Bytes left_behind(too_long_bytes.begin() + static_cast<std::ptrdiff_t>(hello_file.size()),
                            too_long_bytes.begin() + 256);
    StreamCase cases[] = {
        {"exactly the buffer", CmtStream().program("FITS", fits).build(),
         "CMT : FITS   を発見しました → 書き込み完了 : FITS\n", {{key("FITS"), fits.file_bytes(), {}}}},
        {"one byte more: walked to its end, not stored, and the next program is read",
         CmtStream().program("BIG", too_long).program("NEXT", hello()).build(),
         "CMT : BIG    を発見しました → 書き込み失敗 : BIG\nCMT : NEXT   を発見しました → 書き込み完了 : NEXT\n",
         {{key("NEXT"), hello_file, left_behind}}},
    };
    for (const StreamCase& c : cases) check(c, BlankDisk(Media::TwoD).build());
}

}  // namespace
}  // namespace e2e
