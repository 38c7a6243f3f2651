// morvane-tape through the built executable on fixture tapes: the listing in text and JSON, its
// exit status, and the files --extract writes; and the pure pieces of its text.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/json.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"
#include "tools/tape_listing.h"

using namespace fixture;

namespace {

const std::string EXAMPLES = EXAMPLES_DIR;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// 14 bytes: a 13-byte line and the closing 0x1A. The column test below looks for that 14.
Bytes memo() { return text("10 REM MEMO\r\n\x1A"); }
BasicProgram hello() { return BasicProgram().line(10, {0x91, '"', 'H', 'I', '"'}); }
// Nine bytes: one block by default, or 4 + 4 + 1 with per_block(4), and an inclusive end address
// eight above the load address.
const Bytes CODE = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Puts the executable's path in front of the arguments and returns its status, standard output and
// standard error. Passing no arguments at all is valid and tests the usage error.
RunResult tape_tool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {MORVANE_TAPE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// n must not exceed b.size(), as the range is not checked. The cast gives the iterator the signed
// offset it expects.
Bytes first_bytes(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// A set, because directory order is unspecified. It looks one level deep and includes folders as
// well as files.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The last column of each entry line: the lines between the two heading lines and the summary,
// from the column the heading's WHAT starts in.
std::vector<std::string> details_of(const std::string& listing)
{
    std::vector<std::string> lines;
    // Splits at newlines; a last piece without a newline is dropped.
    for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(listing.substr(at, end - at));
    std::vector<std::string> out;
    // A listing that printed no entries, or only an error, gives an empty list, and the comparison
    // then shows the missing lines instead of indexing past the end.
    if (lines.size() < 3) return out;
    const std::size_t column = lines[1].find("WHAT");
    // i + 1 < size() leaves out the summary line. Cutting at the heading's column means a
    // misaligned entry also fails the comparison.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) out.push_back(lines[i].substr(column));
    return out;
}

// A JSON number that is a whole count.
std::uint64_t number_of(const Json& j)
{
    EXPECT_EQ(j.type, Json::Type::Number);
    return static_cast<std::uint64_t>(j.number);
}

// An object's keys, in sorted order.
std::vector<std::string> keys_of(const Json& j)
{
    std::vector<std::string> out;
    for (const auto& m : j.members) out.push_back(m.first);
    return out;
}

// Takes its argument by value and returns the sorted copy, so expected keys can be written in
// reading order and still match keys_of.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Compares the complete output, so column widths, spacing and the singular and plural forms of the
// summary are pinned along with the facts. Any change to the wording of the listing has to be made
// here too.
TEST(TapeListing, TheSampleTapes)
{
    const std::string t88 = EXAMPLES + "/sample.t88";
    const RunResult a = tape_tool({t88});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.out, t88 + ": T88 tape image\n"
                           "RECORD      TIME  KIND     NAME       BYTES  WHAT MORVANE DOES\n"
                           "     0   0:00.00  version  -              -  T88 version 1.0\n"
                           "     2   0:00.00  basic    HELLO         47  tokenised, stored as HELLO\n"
                           "     7   0:01.07  basic    MEMO          67  text, stored as MEMO\n"
                           "    12   0:02.25  basic    HELLO         43  tokenised, stored as HELLO.001\n"
                           "    17   0:03.29  basic    COUNT         65  tokenised, stored as COUNT\n"
                           "    22   0:04.53  other    -              5  passed over\n"
                           "    24   0:04.79  machine  -              9  load C000-C008, 2 blocks, checksums hold\n"
                           "4 BASIC files (4 stored), 1 machine-code file, 1 other-data entry (5 bytes); read to the end record\n");
    const std::string cmt = EXAMPLES + "/sample.cmt";
    const RunResult b = tape_tool({cmt});
    EXPECT_EQ(b.status, 0);
    // A raw stream has no records or clock, so one OFFSET column replaces RECORD and TIME. An
    // offset is where the program's header starts, so offsets grow by more than BYTES: GREET has
    // 43 bytes but covers 58, from 64 to 122. The 128 bytes of other data are 64 + 32 + 32.
    EXPECT_EQ(b.out, cmt + ": raw CMT stream\n"
                           "    OFFSET  KIND     NAME       BYTES  WHAT MORVANE DOES\n"
                           "         0  other    -             64  passed over\n"
                           "        64  basic    GREET         43  tokenised, stored as GREET\n"
                           "       122  other    -             32  passed over\n"
                           "       154  basic    SUM           89  tokenised, stored as SUM\n"
                           "       258  other    -             32  passed over\n"
                           "2 BASIC files (2 stored), 0 machine-code files, 3 other-data entries (128 bytes); read to the end of the file\n");
}

// Checks the last column alone, one expected text for each entry in tape order. The T88 tapes here
// have no version record, which would add a line of its own.
TEST(TapeListing, WhatMorvaneDoesWithEachFile)
{
    struct Case {
        const char* what;
        Bytes tape;
        std::vector<std::string> details;  // the last column of each entry line
    };
    // The two formats treat a repeated name differently: T88 numbers it (A.001), CMT refuses it.
    // In the last row CODE fills three blocks, so bad_checksum(3) hits the last data block and
    // bad_checksum(4) the end block. Each single 0x00 between files becomes its own "passed over"
    // entry. Fourteen bytes of the A000 file hold one full block and one byte of the second, five
    // code bytes in all, so the listing ends it at A004 and counts both blocks.
    const Case cases[] = {
        {"T88: a repeated name is numbered, data before the first block end is stored twice",
         T88Tape()
             .file("A", memo())
             .file("A", memo())
             .header("TWICE")
             .data(memo())
             .block_end()
             .block_end()
             .end()
             .build(),
         {"text, stored as A", "text, stored as A.001", "text, stored as TWICE", "text, stored again as TWICE.001"}},
        {"T88: no data, cut by a header, too long, cut by the end",
         T88Tape()
             .header("E")
             .block_end()
             .block_end()
             .header("C")
             .block_end()
             .data(memo())
             .file("BIG", Bytes(70000, 0x41), 4096)
             .header("END")
             .block_end()
             .data(memo())
             .build(),
         {"not stored: no data", "not stored: cut short by the next header", "not stored: longer than 64 KiB",
          "not stored: cut short by the end of the tape"}},
        {"CMT: a repeated name is not stored, nor one beginning 0xFF",
         CmtStream()
             .program("G", hello())
             .program("G", hello())
             .raw(tape_header("\xFF"))
             .raw(hello().tape_bytes())
             .build(),
         {"tokenised, stored as G", "not stored: G is an earlier file's name", "not stored: a name beginning with 0xFF"}},
        {"CMT: an N-BASIC program, its text counted from 0x8021, beside an N88-BASIC one",
         CmtStream().program("PC8001", BasicProgram(0x8021).line(10, {0x91})).program("N88", hello()).build(),
         {"tokenised N-BASIC, stored as PC8001", "tokenised, stored as N88"}},
        {"machine code: checksums, a missing end block, a cut",
         CmtStream()
             .raw(MonitorFile(0xC000, CODE).per_block(4).bad_checksum(3).build())
             .raw({0x00})
             .raw(MonitorFile(0x9000, CODE).without_end_block().build())
             .raw({0x00})
             .raw(MonitorFile(0x8000, {}).build())
             .raw(MonitorFile(0xF000, CODE).per_block(4).bad_checksum(4).build())
             .raw(first_bytes(MonitorFile(0xA000, CODE).per_block(4).build(), 14))
             .build(),
         {"load C000-C008, 3 blocks, block 3 fails its checksum", "passed over",
          "load 9000-9008, 1 block, checksums hold, no end block", "passed over", "load 8000, no data, 0 blocks, checksums hold",
          "load F000-F008, 3 blocks, the end block fails its checksum",
          "load A000-A004, 2 blocks, checksums hold, cut short by the end of the tape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const RunResult r = tape_tool({dir.write("tape", c.tape)});
        // The exit status is left unchecked, since some of these tapes are cut short on purpose;
        // ExitStatus covers it.
        EXPECT_EQ(details_of(r.out), c.details) << r.out;
    }
}

// Compares complete key sets, so adding, renaming or dropping a key fails here as well as a wrong
// value. Scripts that read the JSON depend on these names.
TEST(TapeListing, JsonHasStableKeysAndNumbersAsNumbers)
{
    TempDir dir;
    // One entry of each kind in a fixed order: version, BASIC, machine code, other data. The
    // indexes 0 to 3 below rely on it, and the end record adds no entry.
    const Bytes tape = T88Tape()
                           .version(1, 0)
                           .file("HELLO", memo())
                           .data(MonitorFile(0xC000, CODE).build())
                           .data(text("$$$"))
                           .end()
                           .build();
    const RunResult r = tape_tool({"--json", dir.write("tape.t88", tape)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Json> doc = parse_json(r.out);
    ASSERT_TRUE(doc.has_value()) << r.out;
    EXPECT_EQ(keys_of(*doc), sorted({"version", "tape", "format", "error", "files", "summary", "stopped", "stop_offset",
                                           "read_to_end"}));
    EXPECT_TRUE((*doc)["error"].is_null());
    // The version key comes first, so that a reader can tell the shape before the rest.
    EXPECT_EQ(r.out.rfind("{\n  \"version\": 1,", 0), 0u) << r.out;
    EXPECT_EQ(number_of((*doc)["version"]), 1u);
    EXPECT_EQ((*doc)["format"].text, "t88");
    // The keys that every T88 entry has, whatever its kind; the lambda adds them to the keys of
    // one kind and sorts, because keys_of returns sorted names.
    const std::vector<std::string> place = {"kind", "record", "offset", "ticks", "milliseconds"};
    auto with_place = [&](std::vector<std::string> rest) {
        rest.insert(rest.end(), place.begin(), place.end());
        std::sort(rest.begin(), rest.end());
        return rest;
    };
    const std::vector<Json>& files = (*doc)["files"].elements;
    // An ASSERT, since the lines below index the entries directly.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(keys_of(files[0]), with_place({"major", "minor"}));
    EXPECT_EQ(keys_of(files[1]), with_place({"name", "name_hex", "attribute", "tokenised", "dialect", "size", "whole",
                                           "again", "outcome", "stored", "disk_name", "disk_name_hex"}));
    EXPECT_EQ(keys_of(files[2]), with_place({"load_address", "end_address", "size", "blocks", "checksums_hold",
                                           "first_bad_block", "ending"}));
    EXPECT_EQ(keys_of(files[3]), with_place({"size"}));
    EXPECT_TRUE(files[1]["dialect"].is_null());  // a text file
    EXPECT_EQ(files[1]["name"].text, "HELLO");
    EXPECT_EQ(files[1]["name_hex"].text, "48454C4C4F");
    // The disk name is padded with a space to six bytes, while name_hex above gives the five bytes
    // of the tape name.
    EXPECT_EQ(files[1]["disk_name_hex"].text, "48454C4C4F20");
    EXPECT_EQ(number_of(files[1]["size"]), memo().size());
    // Records count from 0 and the version record is the first, so the file's place is that of its
    // header, record 1.
    EXPECT_EQ(number_of(files[1]["record"]), 1u);
    EXPECT_EQ(number_of(files[2]["load_address"]), 0xC000u);
    // The end address is inclusive: 0xC000 + 9 - 1.
    EXPECT_EQ(number_of(files[2]["end_address"]), 0xC008u);
    // Null, not 0, stands for no bad block.
    EXPECT_TRUE(files[2]["first_bad_block"].is_null());
    EXPECT_EQ(files[2]["ending"].text, "complete");
    EXPECT_EQ(number_of(files[3]["size"]), 3u);
    // Only the types are checked, because the values depend on the timing the tape builder writes.
    for (const Json& f : files) {
        EXPECT_EQ(f["ticks"].type, Json::Type::Number);
        EXPECT_EQ(f["milliseconds"].type, Json::Type::Number);
    }
    EXPECT_EQ(keys_of((*doc)["summary"]), sorted({"basic_files", "stored", "machine_code_files", "other_entries",
                                                  "other_bytes", "records", "empty_data_records"}));
    EXPECT_TRUE((*doc)["read_to_end"].boolean);
    EXPECT_EQ((*doc)["stopped"].text, "end_record");

    // A raw stream's entries carry their offset alone as their place; names that are no text
    // are escaped, and given as hex bytes too.
    const RunResult raw = tape_tool({"--json", dir.write("tape.cmt", CmtStream().program("\x01\\\xB1", hello()).build())});
    const std::optional<Json> cmt = parse_json(raw.out);
    ASSERT_TRUE(cmt.has_value()) << raw.out;
    EXPECT_EQ((*cmt)["format"].text, "cmt");
    // at() throws on an empty list, so a missing entry fails the test where [] would be undefined
    // behaviour.
    const Json& basic = (*cmt)["files"].elements.at(0);
    EXPECT_EQ(keys_of(basic), sorted({"kind", "offset", "name", "name_hex", "attribute", "tokenised", "dialect", "size",
                                      "whole", "again", "outcome", "stored", "disk_name", "disk_name_hex"}));
    // As the machine shows them: no character for 0x01, the yen sign for 0x5C, the katakana A.
    EXPECT_EQ(basic["name"].text, "\xEF\xBF\xBD\xC2\xA5\xEF\xBD\xB1");
    // The exact bytes, which the readable name cannot give back once a byte has been replaced.
    EXPECT_EQ(basic["name_hex"].text, "015CB1");
    EXPECT_EQ(basic["dialect"].text, "n88");
    // An N-BASIC program by its first link, 0x8000 or more.
    const RunResult n = tape_tool({"--json", dir.write("n.cmt", CmtStream().program("N", BasicProgram(0x8021).line(10, {0x81})).build())});
    const std::optional<Json> n_doc = parse_json(n.out);
    ASSERT_TRUE(n_doc.has_value()) << n.out;
    EXPECT_EQ((*n_doc)["files"].elements.at(0)["dialect"].text, "n");
}

// 4800 ticks make a second, so 48 make a hundredth.
TEST(TapeListing, TimesFromTicks)
{
    struct Case {
        std::uint64_t ticks;
        const char* text;
    };
    // Fractions are cut, not rounded: 4799 ticks are 99.98 hundredths and show as 0.99. 4800 * 61
    // + 2400 ticks are 61.5 seconds, shown as 1:01.50. Minutes run past 59 without an hours field,
    // so 3600 seconds give 60:00.00.
    const Case cases[] = {{0, "0:00.00"}, {48, "0:00.01"}, {4799, "0:00.99"}, {4800, "0:01.00"},
                          {4800 * 61 + 2400, "1:01.50"}, {4800ull * 3600, "60:00.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(tape_time(c.ticks), c.text);
    }
    // The place holds offset, record and ticks in that order. A T88 place shows the record and the
    // time, here 9600 / 4800 = 2 seconds, and leaves the offset 100 out; a raw stream shows the
    // offset alone.
    EXPECT_EQ(place_text(TapeKind::T88, {100, 3, 9600}), "record 3 (0:02.00)");
    EXPECT_EQ(place_text(TapeKind::RawCmt, {1234, 0, 0}), "offset 1234");
}

// A T88 image that ends inside a data record: the listing names only offsets the file has, and
// counts only the bytes it holds.
TEST(TapeListing, ACutImageIsListedWithinItsBytes)
{
    TempDir dir;
    const Bytes whole = T88Tape().file("A", memo()).data(Bytes(1600, 0x55)).end().build();
    // The end record (4 bytes) and all but 100 of the data record's 1,600 bytes are gone.
    const Bytes cut = first_bytes(whole, whole.size() - 4 - 1500);
    // Counted back from the cut: 100 data bytes remain, and 16 bytes of the record stand before
    // them. The stop offset is thus where the unfinished record starts, not where the file ends.
    const std::size_t record_at = cut.size() - 100 - 16;  // its 4-byte record header, 12 bytes of fields
    const RunResult text_run = tape_tool({dir.write("cut.t88", cut)});
    EXPECT_EQ(text_run.status, 1);
    // The record promises 1600 bytes, but the listing counts the 100 that are present.
    EXPECT_NE(text_run.out.find("other    -            100  passed over"), std::string::npos) << text_run.out;
    EXPECT_NE(text_run.out.find("1 other-data entry (100 bytes); the file ends inside a record at offset " +
                                std::to_string(record_at) + "\n"),
              std::string::npos)
        << text_run.out;
    // dir.file() names the image already written for the text run, so both forms describe the same
    // bytes.
    const RunResult json_run = tape_tool({"--json", dir.file("cut.t88")});
    const std::optional<Json> doc = parse_json(json_run.out);
    ASSERT_TRUE(doc.has_value()) << json_run.out;
    EXPECT_EQ(number_of((*doc)["stop_offset"]), record_at);
    EXPECT_EQ(number_of((*doc)["summary"]["other_bytes"]), 100u);
}

// A name with bytes shown as escapes widens the name column; every column stays in line.
TEST(TapeListing, EscapedNamesWidenTheNameColumn)
{
    TempDir dir;
    // The literal is split before AB because a hex escape takes every hex digit that follows:
    // "\x03AB" would be read as one character.
    const Bytes tape = T88Tape().file("\x01\x02\x03" "AB", memo()).file("OK", memo()).end().build();
    const RunResult r = tape_tool({dir.write("esc.t88", tape)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // The title, the heading, two files and the summary.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Three escapes of four characters and two letters make the name 14 characters wide.
    EXPECT_NE(lines[2].find("\\x01\\x02\\x03AB"), std::string::npos) << r.out;
    // The heading, both files and their sizes: BYTES ends where each size ends.
    const std::size_t bytes_end = lines[1].find("BYTES") + 5;
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].find("WHAT"), std::string::npos);
        // Both memos are 14 bytes long, so the right-aligned size must end under the S of BYTES,
        // followed by the two-space gap, in the long-named row and the short-named one alike.
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(bytes_end - 2, 4), "14  ") << r.out;
    }
    EXPECT_EQ(lines[1].find("WHAT"), bytes_end + 2);
}

// The statuses: 0 for a tape read to its end, 1 for a tape that cannot be read or stops inside a
// file or record, 2 for a wrong command line. Entries before the stopping point are still listed
// with status 1.
TEST(TapeListing, ExitStatus)
{
    TempDir dir;
    // A whole program, then the header of a second one whose last two bytes are missing, so the
    // stream ends inside a file.
    Bytes cut = CmtStream().program("OK", hello()).header("CUT").build();
    const Bytes rest = hello().tape_bytes();
    cut.insert(cut.end(), rest.begin(), rest.end() - 2);
    // An empty in_out matches any output, because find("") succeeds at 0; those rows check only
    // the status and the error text. A null in_err demands an empty standard error.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* in_out;  // a text standard output holds
        const char* in_err;  // a text standard error holds, or null for none
    };
    const std::string dir_path = dir.path();
    const std::string fifo = dir.file("fifo.t88");
    // A plain blocking open of a pipe with no writer waits for one, so a tool that opened this
    // path without looking at its type first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Braced lists are evaluated from left to right, and later rows depend on it: good.t88 and
    // cut.cmt are written by dir.write() in early rows and reused through dir.file() further down.
    // Moving a row above the one that writes its file would turn it into a missing-file case.
    const Case cases[] = {
        {"read to its end", {dir.write("good.t88", T88Tape().file("A", memo()).end().build())}, 0, "read to the end record",
         nullptr},
        {"read to the end of a T88 file without an end record", {dir.write("noend.t88", T88Tape().file("A", memo()).build())},
         0, "read to the end of the file", nullptr},
        {"a raw stream that ends inside a program", {dir.write("cut.cmt", cut)}, 1, "stored as OK",
         "ends inside a file"},
        {"a T88 image that ends inside a record",
         {dir.write("cut.t88", T88Tape().file("A", memo()).raw({0x01, 0x01, 0x20}).build())}, 1, "stored as A",
         "ends inside a record"},
        {"a T88 file that the end of the image cuts short",
         {dir.write("open.t88", T88Tape().header("OPEN").block_end().data(memo()).build())}, 1, "cut short by the end",
         "ends inside a file"},
        {"a machine-code file cut short", {dir.write("mc.cmt", first_bytes(MonitorFile(0xC000, CODE).per_block(4).build(), 14))},
         1, "cut short by the end", "ends inside a file"},
        {"JSON of a tape cut short", {"--json", dir.file("cut.cmt")}, 1, "\"read_to_end\": false", "ends inside a file"},
        {"a tape that is not there", {dir.file("missing.t88")}, 1, "", "cannot open"},
        {"JSON of a tape that is not there: the document says why", {"--json", dir.file("missing.t88")}, 1,
         "\"error\": \"", "cannot open"},
        {"a D88 disk image for a tape", {dir.write("disk.d88", BlankDisk(Media::TwoD).build())}, 1, "",
         "disk.d88: is a D88 disk image, not a tape"},
        {"a folder for a tape", {dir_path}, 1, "", "is not a regular file"},
        {"a named pipe for a tape: the message says how to give one", {fifo}, 1, "",
         "a pipe is read as standard input, TAPE -"},
        {"no tape", {}, 2, "", "no tape given"},
        {"two tapes", {dir.file("good.t88"), dir.file("good.t88")}, 2, "", "more than one tape"},
        {"--json with --extract", {"--json", "--extract", dir_path, dir.file("good.t88")}, 2, "", "choose one"},
        {"--extract without its folder", {"--extract"}, 2, "", "needs a value"},
        {"--extract into a folder that is not there", {"--extract", dir.file("none"), dir.file("good.t88")}, 1, "",
         "cannot open the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = tape_tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
        if (c.in_err) {
            EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
            // Failures are one line; usage errors add the usage and a hint.
            if (c.status == 1) {
                // Exactly one newline: a failure must stay a single line even when the tape was
                // partly listed.
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// Checks the function that turns tape name bytes into a file stem. Slashes, dots and control bytes
// must not survive, or a name on a tape could point outside the folder.
TEST(TapeExtract, SafeFileNames)
{
    struct Case {
        const char* what;
        std::string name;  // the tape file name's bytes
        std::string stem;
    };
    // Unsafe bytes become % and two hex digits, and so does % itself: a tape name "%2F" gives
    // "%252F" and cannot collide with "/", which gives "%2F". Bytes with a katakana character
    // become that character in UTF-8; bytes with none are escaped. An empty name gives an empty
    // stem, and the extraction then names the file by its place on the tape.
    const Case cases[] = {
        {"letters and digits", "GAME01", "GAME01"},
        {"a way up", "../X", "%2E%2E%2FX"},
        {"a slash alone", "/", "%2F"},
        {"a name of dots", "..", "%2E%2E"},
        {"a dot inside", "A.B", "A%2EB"},
        {"control bytes and DEL", "\x01\x1F\x7F", "%01%1F%7F"},
        {"a leading space", " A", "%20A"},
        {"a percent sign and a backslash", "%\\", "%25%5C"},
        {"safe punctuation", "-_+=@#", "-_+=@#"},
        {"half-width katakana", "\xB6\xDE", "\xEF\xBD\xB6\xEF\xBE\x9E"},
        {"bytes with no character", "\x80\xFF", "%80%FF"},
        {"an empty name", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The braces fill the array with zeros, which end a short name; without them the bytes
        // after the copy would be indeterminate. No name in the table may be longer than the
        // array, as the copy is not checked.
        TapeFileName name{};
        std::copy(c.name.begin(), c.name.end(), name.begin());
        EXPECT_EQ(safe_file_stem(name), c.stem);
    }
}

// Extracts names that would be dangerous as paths, then looks both inside the folder and around
// it.
TEST(TapeExtract, WritesEachFileInsideTheFolderUnderASafeName)
{
    TempDir dir;
    const Bytes machine = MonitorFile(0xC000, CODE).per_block(4).bad_checksum(2).build();
    // The file names expected below follow from the record numbers. Each complete file takes four
    // records (header, block end, data, block end), so five files fill 0 to 19, the nameless one
    // starts at 20, the machine code is record 24 and the CUT header 25.
    const Bytes tape = T88Tape()
                           .file("../UP", memo())
                           .file("/", memo())
                           .file("..", memo())
                           .file(".", memo())
                           .file("\x01\x02", memo())
                           .header_block(tape_header(std::string(6, '\0')))
                           .block_end()
                           .data(memo())
                           .block_end()
                           .data(machine)
                           .header("CUT")
                           .block_end()
                           .data(memo())
                           .end()
                           .build();
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    // Taken after the output folder is made and before the tape is written, so the tape is the one
    // difference allowed later.
    const std::set<std::string> around = names_in(dir.path());
    const RunResult r = tape_tool({"--extract", out, dir.write("tape.t88", tape)});
    EXPECT_EQ(r.status, 1);  // the last file is cut short by the end of the image
    // The memos are text saves: NAME.asc.
    EXPECT_EQ(names_in(out), (std::set<std::string>{"%2E%2E%2FUP.asc", "%2F.asc", "%2E%2E.asc", "%2E.asc",
                                                    "%01%02.asc", "record20.asc", "record24.bin"}));
    std::set<std::string> after = names_in(dir.path());
    after.erase("tape.t88");
    // A "../UP" followed as a path would have landed in this parent folder, so it must hold
    // nothing new.
    EXPECT_EQ(after, around);
    for (const char* name : {"%2E%2E%2FUP.asc", "%2F.asc", "record20.asc"}) EXPECT_EQ(read_bytes(out + "/" + name), memo());
    // As the disk holds a machine-code file: load address 0xC000, end address 0xC008, the code.
    EXPECT_EQ(read_bytes(out + "/record24.bin"), concat({{0x00, 0xC0, 0x08, 0xC0}, CODE}));
    // The text stops after "(0:" because the exact time depends on the ticks the tape builder
    // writes.
    EXPECT_NE(r.out.find("wrote " + out + "/record24.bin: 9 bytes of machine code at record 24 (0:"), std::string::npos)
        << r.out;
    // A bad checksum is reported but does not keep the file from being written.
    EXPECT_NE(r.out.find("block 2 fails its checksum"), std::string::npos) << r.out;
    // A file cut short is named in the report and not written, so the report has eight lines for
    // the seven files in the folder.
    EXPECT_NE(r.out.find("skipped BASIC CUT at record 25"), std::string::npos) << r.out;
    // One line for each file written or skipped.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8) << r.out;
}

// Runs the same extraction twice into a folder that already holds a file with a wanted name; each
// clash must lead to a new number, never to a replaced file.
TEST(TapeExtract, NeverOverwritesAFile)
{
    TempDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    // Stands for a file of the user's own; its four bytes must still be there after both runs.
    write_bytes(out + "/HELLO.bas", text("MINE"));
    // Both programs are called HELLO. morvane does not store the second one from a raw stream, but
    // extraction writes it all the same. The machine code starts at offset 56, right after them,
    // and gets its name from there.
    const Bytes tape = CmtStream()
                           .program("HELLO", hello())
                           .program("HELLO", BasicProgram().line(20, {0x81}))
                           .raw(MonitorFile(0x9000, CODE).build())
                           .build();
    const std::string path = dir.write("tape.cmt", tape);
    const RunResult first = tape_tool({"--extract", out, path});
    EXPECT_EQ(first.status, 0) << first.err;
    const RunResult second = tape_tool({"--extract", out, path});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read_bytes(out + "/HELLO.bas"), text("MINE"));
    // The first run finds HELLO.bas taken and writes HELLO.2, HELLO.3 and offset56.bin. The second
    // finds those too and goes on to HELLO.4, HELLO.5 and offset56.2.bin. Numbering starts at 2,
    // with the number before the extension.
    EXPECT_EQ(names_in(out), (std::set<std::string>{"HELLO.bas", "HELLO.2.bas", "HELLO.3.bas", "HELLO.4.bas",
                                                    "HELLO.5.bas", "offset56.bin", "offset56.2.bin"}));
    EXPECT_EQ(read_bytes(out + "/HELLO.2.bas"), hello().file_bytes());
    EXPECT_EQ(read_bytes(out + "/HELLO.3.bas"), BasicProgram().line(20, {0x81}).file_bytes());
    // The first four bytes are the load address 0x9000 and the end address 0x9008, low byte first,
    // then the nine bytes of code.
    EXPECT_EQ(read_bytes(out + "/offset56.2.bin"), concat({{0x00, 0x90, 0x08, 0x90}, CODE}));
    EXPECT_NE(second.out.find("wrote " + out + "/HELLO.5.bas: "), std::string::npos) << second.out;
}
