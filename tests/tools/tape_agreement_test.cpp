// morvane-tape and morvane agree: on every tape the builders make here and on every seed of the
// fuzz corpora, the BASIC files morvane-tape lists are exactly the ones morvane stores on an empty
// disk (name, bytes, outcome), shown by running both executables.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk/basic_disk.h"
#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"
#include "tests/support/d88_reader.h"
#include "tests/support/json.h"
#include "tests/support/monitor_builder.h"
#include "tests/support/shift_jis.h"
#include "tests/support/t88_builder.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Joins the parts in the order given, so a tape or a file can be written as a list of pieces; an
// empty list gives empty bytes.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies by the string's own length. A literal argument still ends at its first NUL, because it
// becomes a std::string from a plain pointer, so the tapes add zeros through Bytes instead.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

BasicProgram hello() { return BasicProgram().line(10, {0x91, '"', 'H', 'E', 'L', 'L', 'O', '"'}); }
// 31 bytes: lines of 13 and 17 bytes, then the closing 0x1A. It is the text-save counterpart of
// the tokenised hello(), so one tape can mix both kinds.
Bytes memo() { return cat({text("10 REM MEMO\r\n20 PRINT \"TEXT\"\r\n"), {0x1A}}); }

// Numbers the lines from 1; the cast would wrap past 65535. With 5600 lines, seven body bytes plus
// the five a stored BASIC line adds (link, line number, closing zero) make 5600 * 12 = 67200
// bytes, past 65536, which gives the too-long case. The 40-line GAME stays far below that.
BasicProgram long_program(int lines)
{
    BasicProgram p;
    for (int i = 1; i <= lines; ++i) p.line(static_cast<std::uint16_t>(i), {0x91, '"', 'L', 'O', 'N', 'G', '"'});
    return p;
}

// Nine bytes, so per_block(4) splits them 4 + 4 + 1, and a load at 0xC000 ends at 0xC008.
const Bytes CODE = {0x21, 0xC8, 0xF3, 0x36, 'H', 0x23, 0x36, 'I', 0xC9};

// One tape image and the label that expect_agreement puts on each failure, so a mismatch in a loop
// over many tapes names its tape.
struct TapeCase {
    std::string what;
    Bytes tape;
};

std::vector<TapeCase> builder_tapes()
{
    // Kept as a variable because several rows cut it: both iterators of a range must come from the
    // same container. Cut at 12 it spans two data records of a T88 tape; cut at 14 it ends a CMT
    // stream inside a block.
    const Bytes machine = MonitorFile(0xC000, CODE).per_block(4).build();
    // Named for the same reason: begin() and end() - 3 taken from two calls of
    // hello().tape_bytes() would belong to two different temporaries.
    const Bytes hello_bytes = hello().tape_bytes();
    // The T88 rows vary how headers, data and block ends follow one another; the CMT rows vary
    // what lies before, between and after the programs. BIG, at 70000 bytes, and LONG, at 5600
    // lines, go past 65536. The 65536 - 9 zeros make the EDGE header start nine bytes before
    // offset 65536, so that it straddles it. SMALL, GOOD, NEXT and SHORT each follow a troublesome
    // file, which shows whether both programs pick up again in the same way.
    return {
        {"T88: files, a repeated name, text", T88Tape()
                                                  .version(1, 0)
                                                  .file("HELLO", hello().file_bytes())
                                                  .file("MEMO", memo())
                                                  .file("HELLO", cat({hello().file_bytes(), Bytes(9, 0)}))
                                                  .file("HELLO", memo(), 7)
                                                  .end()
                                                  .build()},
        {"T88: no data, stored twice, cut by a header, cut by the end", T88Tape()
                                                                             .header("EMPTY")
                                                                             .block_end()
                                                                             .block_end()
                                                                             .header("TWICE")
                                                                             .data(hello().file_bytes())
                                                                             .block_end()
                                                                             .data({0x41, 0x1A, 0x00})
                                                                             .block_end()
                                                                             .header("CUT")
                                                                             .block_end()
                                                                             .data(memo())
                                                                             .file("NEXT", memo())
                                                                             .header("LAST")
                                                                             .block_end()
                                                                             .data(memo())
                                                                             .build()},
        {"T88: too long, then a short one", T88Tape().file("BIG", Bytes(70000, 0x41)).file("SMALL", memo()).end().build()},
        {"T88: a name beginning 0xFF", T88Tape()
                                           .header_block(tape_header("\xFF" "BAD  "))
                                           .block_end()
                                           .data(memo())
                                           .block_end()
                                           .file("GOOD", memo())
                                           .end()
                                           .build()},
        {"T88: machine code among the files", T88Tape()
                                                  .file("A", memo())
                                                  .data(text("$$$X"))
                                                  .block_end()
                                                  .data(machine)
                                                  .block_end()
                                                  .file("B", hello().file_bytes())
                                                  .data(Bytes(machine.begin(), machine.begin() + 12))
                                                  .data(Bytes(machine.begin() + 12, machine.end()))
                                                  .file("A", memo())
                                                  .end()
                                                  .build()},
        {"T88: a data count past the record, a record cut short",
         T88Tape().file("ODD", memo()).data({1, 2, 3}, 40).raw({0x01, 0x01, 0x20, 0x00, 0x00}).build()},
        {"T88: an empty name and a name with a dot", T88Tape()
                                                         .header_block(tape_header(std::string(6, '\0')))
                                                         .block_end()
                                                         .data(memo())
                                                         .block_end()
                                                         .file("A.B", memo())
                                                         .file("A.B", memo())
                                                         .end()
                                                         .build()},
        {"CMT: programs among noise", CmtStream()
                                          .raw(Bytes(64, 0))
                                          .program("GREET", hello())
                                          .raw(text("NOISE"))
                                          .program("COUNT", BasicProgram().line(10, {0x91, ' ', 0x1C, 0xE8, 0x03}))
                                          .build()},
        {"CMT: the same name twice, and a name beginning 0xFF", CmtStream()
                                                                   .program("GAME", long_program(40))
                                                                   .raw({0x00, 0xD3, 0x00})
                                                                   .program("GAME", hello())
                                                                   .program("GAME", hello())
                                                                   .raw(tape_header("\xFF" "X    "))
                                                                   .raw(hello().tape_bytes())
                                                                   .build()},
        {"CMT: machine code between programs", CmtStream()
                                                   .raw(machine)
                                                   .program("ONE", hello())
                                                   .raw(Bytes(16, 0))
                                                   .raw(MonitorFile(0x9000, Bytes(600, 0x77)).bad_checksum(2).build())
                                                   .program("TWO", hello())
                                                   .raw(Bytes(machine.begin(), machine.begin() + 14))
                                                   .build()},
        {"CMT: too long, then cut short", CmtStream()
                                              .program("LONG", long_program(5600))
                                              .program("SHORT", hello())
                                              .header("CUT")
                                              .raw(Bytes(hello_bytes.begin(), hello_bytes.end() - 3))
                                              .build()},
        {"CMT: a header across the edge of the read-ahead", CmtStream()
                                                                .raw(Bytes(65536 - 9, 0))
                                                                .program("EDGE", hello())
                                                                .raw(Bytes(65536 - 20, 0))
                                                                .raw(machine)
                                                                .build()},
    };
}

// Takes every entry directly inside the two corpus folders, so a new seed is covered without a
// change here. A missing folder makes directory_iterator throw, which fails the test instead of
// passing with no cases. The iteration order is unspecified, hence the file name in each label.
std::vector<TapeCase> corpus_tapes()
{
    std::vector<TapeCase> cases;
    for (const char* dir : {"t88", "cmt"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS_DIR) + "/" + dir))
            cases.push_back({std::string("corpus ") + dir + "/" + entry.path().filename().string(),
                             read_bytes(entry.path().string())});
    }
    return cases;
}

// Reads two digits per byte: "48454C" gives 0x48, 0x45, 0x4C. Writing the bound as i + 1 < size()
// keeps an empty string from underflowing, and leaves out a last digit without a partner.
Bytes from_hex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A JSON number that is a whole count.
std::uint64_t number_of(const Json& j)
{
    // EXPECT and not ASSERT, since ASSERT macros need a function that returns void. The cast below
    // therefore still runs after a mismatch.
    EXPECT_EQ(j.type, Json::Type::Number);
    return static_cast<std::uint64_t>(j.number);
}

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The outcome lines of morvane's console in order: "done NAME", "failed NAME", "no data".
std::vector<std::string> console_outcomes(const std::string& out)
{
    // The console output is searched as bytes, so the phrases are first converted to the encoding
    // it is printed in; the literals as they stand in this source would not match.
    const std::string done = shift_jis("書き込み完了 : ");
    const std::string failed = shift_jis("書き込み失敗 : ");
    // The newline belongs to the pattern: the dots count only at the end of a line, and the search
    // resumes on the next one.
    const std::string no_data = shift_jis("………\n");
    std::vector<std::string> found;
    for (std::size_t at = 0; at < out.size();) {
        // All three phrases are searched from the same place and the earliest hit wins, which
        // keeps the outcomes in printed order. npos is the largest size_t, so a phrase that is
        // absent loses the min to one that is found, and first is npos only when none is left.
        const std::size_t d = out.find(done, at), f = out.find(failed, at), n = out.find(no_data, at);
        const std::size_t first = std::min({d, f, n});
        if (first == std::string::npos) break;
        if (first == n) {
            found.push_back("no data");
            at = n + no_data.size();
            continue;
        }
        const std::size_t name_at = first + (first == d ? done.size() : failed.size());
        const std::size_t end = out.find('\n', name_at);
        // The name is taken up to the line end with any padding kept, because listed_outcomes
        // supplies the padded disk name.
        found.push_back((first == d ? "done " : "failed ") + out.substr(name_at, end - name_at));
        at = end + 1;
    }
    return found;
}

// What morvane prints for each BASIC entry of the listing, as console_outcomes gives it.
std::vector<std::string> listed_outcomes(const Json& listing)
{
    const bool t88 = listing["format"].text == "t88";
    std::vector<std::string> out;
    for (const Json& f : listing["files"].elements) {
        if (f["kind"].text != "basic") continue;
        const std::string outcome = f["outcome"].text;
        // Only a T88 tape gives this line without a name. It must be handled before the null test
        // below, which could otherwise drop the entry.
        if (t88 && outcome == "no_data") {
            out.push_back("no data");
            continue;
        }
        // An entry without a disk name is expected to leave no outcome line on the console, so it
        // adds nothing here.
        if (f["disk_name_hex"].is_null()) continue;
        // Built from the hex form, which keeps the exact bytes; the readable name can replace
        // bytes that have no character. HELLO arrives as 48454C4C4F20, so the expected line is
        // "done HELLO " with its trailing space.
        out.push_back((outcome == "stored" ? "done " : "failed ") + as_string(from_hex(f["disk_name_hex"].text)));
    }
    return out;
}

// Runs morvane once and morvane-tape twice, to list and to extract, then compares console lines,
// extracted files and disk contents. It returns void so that ASSERT can leave it early; the
// calling loop then goes on to the next tape.
void expect_agreement(const TapeCase& c)
{
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string tape = dir.write("tape.img", c.tape);
    // A new blank disk for each tape: names left by another tape would change the numbering, and
    // the final counts assume that every file on the disk came from this one.
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoHD).build());
    const RunResult morvane = run_program({MORVANE_PATH, tape, disk});
    ASSERT_EQ(morvane.status, 0);
    const RunResult listed = run_program({MORVANE_TAPE_PATH, "--json", tape});
    // Status 2 means a usage error and so a broken call. Status 1 is accepted, since several tapes
    // are cut short on purpose and are still listed.
    ASSERT_NE(listed.status, 2) << listed.err;
    const std::optional<Json> listing = parse_json(listed.out);
    ASSERT_TRUE(listing.has_value()) << listed.out;
    // The folder must exist before the run; --extract fails on one that is not there.
    std::filesystem::create_directory(dir.file("out"));
    const RunResult extracted = run_program({MORVANE_TAPE_PATH, "--extract", dir.file("out"), tape});
    EXPECT_EQ(extracted.status, listed.status) << extracted.err;

    // The same outcome lines, names and all, in the same order.
    EXPECT_EQ(listed_outcomes(*listing), console_outcomes(morvane.out));

    // The files on the disk are the entries listed as stored, under the name listed, with the
    // attribute and the bytes listed (extracted as NAME.bas, or NAME.asc for a text save, one for
    // each whole entry, in order).
    std::vector<std::string> bas_paths;
    // The paths are read from the report and not worked out from the tape names, because
    // extraction numbers a name that is already taken.
    const std::string report = extracted.out;
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(": ");
        // The prefix is tested first, so a colon that is found lies at 6 or later and colon - 4
        // cannot underflow. In "wrote out/A.bas: " the colon is at 15, ".bas" is compared at 11,
        // and the path is the nine characters from 6. Machine-code files end in .bin and drop out
        // here.
        if (line.rfind("wrote ", 0) == 0 && colon != std::string::npos &&
            (line.compare(colon - 4, 4, ".bas") == 0 || line.compare(colon - 4, 4, ".asc") == 0))
            bas_paths.push_back(line.substr(6, colon - 6));
    }
    const Bytes image = read_bytes(disk);
    const DiskReader reader(image, Media::TwoHD);
    const std::vector<FileEntry> files = reader.files();
    // Two cursors walk beside the listing: whole counts the extracted files, stored the files on
    // the disk. Stored moves only after whole has, so it never runs ahead.
    std::size_t stored = 0;
    std::size_t whole = 0;
    for (const Json& f : (*listing)["files"].elements) {
        // Entries cut short have no extracted file, so they must not advance either cursor.
        if (f["kind"].text != "basic" || !f["whole"].boolean) continue;
        ASSERT_LT(whole, bas_paths.size());
        const std::string& path = bas_paths[whole++];
        EXPECT_EQ(path.substr(path.size() - 4), number_of(f["attribute"]) == 0 ? ".asc" : ".bas") << path;
        const Bytes bytes = read_bytes(path);
        EXPECT_EQ(bytes.size(), number_of(f["size"]));
        // Placed after the extraction checks, so a whole file that the disk refused is still
        // compared with its listed size and attribute.
        if (!f["stored"].boolean) continue;
        ASSERT_LT(stored, files.size());
        const FileEntry& on_disk = files[stored++];
        const NameKey key = make_name_key(as_string(from_hex(f["disk_name_hex"].text)).c_str());
        EXPECT_EQ(on_disk.key, std::string(key.begin(), key.end()));
        EXPECT_EQ(on_disk.attribute, number_of(f["attribute"]));
        const Bytes contents = reader.contents(on_disk);
        // The disk gives back whole 256-byte units, so the size is rounded up: 31 bytes become
        // 256, and 257 become 512. It has to be an ASSERT, because std::equal below reads
        // bytes.size() bytes from contents.
        ASSERT_EQ(contents.size(), (bytes.size() + 255) / 256 * 256);
        // Compares the file's own bytes; what fills the rest of the last unit is not checked.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.begin()));
    }
    // The loop sees only what the listing names. These totals catch the reverse: a file on the
    // disk or in the folder that the listing does not account for.
    EXPECT_EQ(stored, files.size());
    EXPECT_EQ(whole, bas_paths.size());
    EXPECT_EQ(number_of((*listing)["summary"]["stored"]), files.size());
}

}  // namespace

TEST(TapeAgreement, TheBuilderTapes)
{
    for (const TapeCase& c : builder_tapes()) expect_agreement(c);
}

TEST(TapeAgreement, TheFuzzCorpora)
{
    const std::vector<TapeCase> cases = corpus_tapes();
    // Without a lower bound, an emptied corpus would let the loop run over nothing and pass.
    ASSERT_GE(cases.size(), 8u);
    for (const TapeCase& c : cases) expect_agreement(c);
}

// Each name serves as both the failure label and the file name under EXAMPLES_DIR.
TEST(TapeAgreement, TheBundledSamples)
{
    for (const char* name : {"sample.t88", "sample.cmt"})
        expect_agreement({name, read_bytes(std::string(EXAMPLES_DIR) + "/" + name)});
}
