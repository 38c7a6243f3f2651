// T88 tape images through the built executable: the record walk, the countdown of block ends,
// the trimmed data, the numbered names and the attribute, checked on the console and on the disk.

#include "tests/support/end_to_end.h"

namespace e2e {
namespace {

// 10 PRINT"HELLO", tokenised: PRINT is 0x91.
Bytes hello() { return BasicProgram().line(10, {0x91, '"', 'H', 'E', 'L', 'L', 'O', '"'}).file_bytes(); }
// Differs from hello() so that the contents on the disk show which file of the tape went under
// which name.
Bytes again() { return BasicProgram().line(10, {0x91, '"', 'A', 'G', 'A', 'I', 'N', '"'}).file_bytes(); }
// A program saved as ASCII text, ending in the end mark.
Bytes memo() { return concat({text("10 REM MEMO\r\n20 PRINT \"TEXT\"\r\n"), {0x1A}}); }

// Serves as the padding behind a program, which the reader is expected to trim, and as filler
// inside records.
Bytes zeros(std::size_t n) { return Bytes(n, 0x00); }

struct Stored {
    // Nine characters, six of name and three of extension, both padded with blanks: "TWICE 001" is
    // TWICE.001.
    std::string key;
    // The first word of the last data record decides this, not the file as a whole. SPLIT has 93
    // bytes in records of 10, so its last record holds 0x0D 0x0A 0x1A and the word 0x0A0D means
    // text. A data count of 0 makes ZERO tokenised although its bytes are text, and the version
    // record in VER takes the place of the data's word and turns a tokenised program into a text
    // one.
    std::uint8_t attribute;
    // What the file must hold after trimming. TRIM gathers 200+1+255 = 456 bytes and keeps 201,
    // which saves a sector; KEEP has one zero more, 457 bytes, and stays whole in two sectors. The
    // 58 zeros at the end of SHORT follow a 0x01 and not an end mark, and they stay too.
    Bytes bytes;
};

struct WalkCase {
    const char* what;
    Bytes tape;
    std::string console;  // what the reader prints, UTF-8
    // In directory order, which is the order of storing, because check() compares the keys as a
    // list.
    std::vector<Stored> files;
};

// Runs one tape against a blank disk. The whole list of keys is compared before the contents, so a
// file that should not have been stored fails the case just like a missing one. The soundness
// check also runs for tapes that store nothing.
void check(const WalkCase& c, Media media = Media::TwoD)
{
    SCOPED_TRACE(c.what);
    const Outcome o = run_morvane(c.tape, BlankDisk(media).build());
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, t88_run(o, c.console));
    std::vector<std::string> expected_keys;
    for (const Stored& f : c.files) expected_keys.push_back(f.key);
    EXPECT_EQ(keys(o.disk_after, media), expected_keys);
    for (const Stored& f : c.files) expect_file(o.disk_after, media, f.key, f.attribute, f.bytes);
    expect_sound_disk(o, media);
}

// A header starts a countdown of two block ends, the first meant for the header's own block and
// the second for the data. In the plain HELLO case nothing is gathered at the first, so nothing is
// printed; at the second the file is stored and its line closed. Data that comes too early is
// stored at both, which gives TWICE and TWICE.001. With no data at all, the second prints only the
// dots. Once the countdown has run out, data and block ends are passed over until the next header.
TEST(T88Walk, RecordsAndTheCountdown)
{
    // A record is a two-byte id and a two-byte length, low byte first, then the body. In LONG the
    // count says 8 but the body has 4 bytes, so the next record's header, 0x03 0x01 0x00 0x00, is
    // copied as data; the walk still steps by the length, meets that same record and counts it as
    // a block end. SHORT asks for 64 bytes: 4 of its own, 4 of that header and 56 zeros for what
    // lies past the end. A version body has the minor number first, so {3, 12} is 12.3.
    const WalkCase cases[] = {
        {"a signature alone: the reader prints nothing", T88Tape().build(), "", {}},
        {"an end record alone", T88Tape().end().build(), "", {}},
        {"version record body 0x00 0x01 is version 1.0", T88Tape().record(T88_VERSION, {0x00, 0x01}).end().build(),
         "T88ファイルのバージョンはV1.0です\n", {}},
        {"version 12.3, with a longer body", T88Tape().record(T88_VERSION, {3, 12, 0xAA, 0xBB}).end().build(),
         "T88ファイルのバージョンはV12.3です\n", {}},
        {"header, block end, data, block end: one file stored",
         T88Tape().version(1, 0).file("HELLO", concat({hello(), zeros(20)})).end().build(),
         "T88ファイルのバージョンはV1.0です\n"
         "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n",
         {{key("HELLO"), ATTR_TOKENISED, hello()}}},
        {"a program saved as text", T88Tape().file("MEMO", concat({memo(), zeros(7)})).end().build(),
         "T88 : MEMO   を発見しました → 書き込み完了 : MEMO  \n", {{key("MEMO"), ATTR_TEXT, memo()}}},
        {"a file in several data records", T88Tape().file("SPLIT", concat({memo(), memo(), memo()}), 10).end().build(),
         "T88 : SPLIT  を発見しました → 書き込み完了 : SPLIT \n",
         // The last data record holds "\r\n" and the end mark: its first word, 0x0A0D, is text.
         {{key("SPLIT"), ATTR_TEXT, concat({memo(), memo(), memo()})}}},
        {"header and two block ends, no data", T88Tape().header("EMPTY").block_end().block_end().end().build(),
         "T88 : EMPTY  を発見しました → ………\n", {}},
        {"no closing block end before the end record: the line stays open",
         T88Tape().header("LOST").block_end().data(hello()).end().build(), "T88 : LOST   を発見しました → ", {}},
        {"no closing block end before the end of the file",
         T88Tape().header("LOST").block_end().data(hello()).build(), "T88 : LOST   を発見しました → ", {}},
        {"data before the first block end: stored at both block ends",
         T88Tape().header("TWICE").data(concat({hello(), zeros(3)})).block_end().block_end().end().build(),
         "T88 : TWICE  を発見しました → 書き込み完了 : TWICE \n書き込み完了 : TWICE .001\n",
         {{key("TWICE"), ATTR_TOKENISED, hello()}, {"TWICE 001", ATTR_TOKENISED, hello()}}},
        {"the second store holds the first, trimmed, and what came between",
         T88Tape().header("TWICE").data(concat({hello(), zeros(3)})).block_end().data(memo()).block_end().end().build(),
         "T88 : TWICE  を発見しました → 書き込み完了 : TWICE \n書き込み完了 : TWICE .001\n",
         {{key("TWICE"), ATTR_TOKENISED, hello()}, {"TWICE 001", ATTR_TEXT, concat({hello(), memo()})}}},
        {"a new header drops the file being gathered",
         T88Tape().header("FIRST").block_end().data(memo()).file("SECOND", hello()).end().build(),
         "T88 : FIRST  を発見しました → T88 : SECOND を発見しました → 書き込み完了 : SECOND\n",
         {{key("SECOND"), ATTR_TOKENISED, hello()}}},
        {"data and block ends outside a file are passed over",
         T88Tape().data(memo()).block_end().file("HELLO", hello()).data(memo()).block_end().end().build(),
         "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n", {{key("HELLO"), ATTR_TOKENISED, hello()}}},
        {"blank, space and unknown records are skipped by their length, fake headers and all",
         T88Tape()
             .record(T88_BLANK, tape_header("FAKE"))
             .header("HELLO")
             .record(T88_SPACE, concat({tape_header("FAKE"), zeros(4)}))
             .block_end()
             .record(0x7777, tape_header("FAKE"))
             .data(hello())
             .record(0x0200, {})
             .block_end()
             .end()
             .build(),
         "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n", {{key("HELLO"), ATTR_TOKENISED, hello()}}},
        {"a last data record with data count 0 makes the file tokenised",
         T88Tape().header("ZERO").block_end().data(memo()).data({}).block_end().end().build(),
         "T88 : ZERO   を発見しました → 書き込み完了 : ZERO  \n", {{key("ZERO"), ATTR_TOKENISED, memo()}}},
        {"a version record after the last data record gives the attribute",
         T88Tape().header("VER").block_end().data(hello()).version(0x30, 0x31).block_end().end().build(),
         "T88 : VER    を発見しました → T88ファイルのバージョンはV48.49です\n書き込み完了 : VER   \n",
         {{key("VER"), ATTR_TEXT, hello()}}},
        {"a data count beyond the body takes the next record's bytes; the walk goes on at the boundary",
         T88Tape().header("LONG").block_end().data(text("ABCD"), 8).record(T88_MARK, {}).end().build(),
         "T88 : LONG   を発見しました → 書き込み完了 : LONG  \n",
         {{key("LONG"), ATTR_TEXT, concat({text("ABCD"), {0x03, 0x01, 0x00, 0x00}})}}},
        {"data past the end of the file reads as zero",
         T88Tape().header("SHORT").block_end().data(text("ABCD"), 64).record(T88_MARK, {}).build(),
         "T88 : SHORT  を発見しました → 書き込み完了 : SHORT \n",
         {{key("SHORT"), ATTR_TEXT, concat({text("ABCD"), {0x03, 0x01, 0x00, 0x00}, zeros(56)})}}},
        {"a record header cut short ends the walk",
         T88Tape().file("HELLO", hello()).raw({0x01, 0x00, 0x02}).build(),
         "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n", {{key("HELLO"), ATTR_TOKENISED, hello()}}},
        {"a version record cut short is not shown", T88Tape().file("HELLO", hello()).raw({0x01, 0x00, 0x02, 0x00, 0x05}).build(),
         "T88 : HELLO  を発見しました → 書き込み完了 : HELLO \n", {{key("HELLO"), ATTR_TOKENISED, hello()}}},
        {"a data record cut short inside its fixed fields ends the walk",
         T88Tape().header("CUT").block_end().raw(concat({{0x01, 0x01, 0x40, 0x00}, zeros(11)})).build(),
         "T88 : CUT    を発見しました → ", {}},
        {"200 bytes, end mark and 255 zeros: trimmed to one sector",
         T88Tape().file("TRIM", concat({Bytes(200, 'A'), {0x1A}, zeros(255)}), 1024).end().build(),
         "T88 : TRIM   を発見しました → 書き込み完了 : TRIM  \n",
         {{key("TRIM"), ATTR_TEXT, concat({Bytes(200, 'A'), {0x1A}})}}},
        {"200 bytes, end mark and 256 zeros: kept whole, two sectors",
         T88Tape().file("KEEP", concat({Bytes(200, 'A'), {0x1A}, zeros(256)}), 1024).end().build(),
         "T88 : KEEP   を発見しました → 書き込み完了 : KEEP  \n",
         {{key("KEEP"), ATTR_TEXT, concat({Bytes(200, 'A'), {0x1A}, zeros(256)})}}},
    };
    for (const WalkCase& c : cases) check(c);
}

TEST(T88Walk, RepeatedNamesTakeTheFirstFreeNumberedName)
{
    // HELLO and HELLO.002 are on the disk already.
    const Bytes disk = BlankDisk(Media::TwoD)
                           .directory_entry(0, key("HELLO"), ATTR_TOKENISED, 1)
                           .directory_entry(1, "HELLO 002", ATTR_TOKENISED, 2)
                           .fat_entry(1, 0xC1)
                           .fat_entry(2, 0xC1)
                           .build();
    const Bytes third = BasicProgram().line(30, {0x91, '"', '3', '"'}).file_bytes();
    const Bytes tape = T88Tape().file("HELLO", hello()).file("HELLO", again()).file("HELLO", third).end().build();
    const Outcome o = run_morvane(tape, disk);
    EXPECT_EQ(o.run.status, 0);
    // The first file finds HELLO taken and gets .001. The second finds .001 and .002 taken and
    // gets .003, and the third gets .004. The search fills the gap instead of counting on from the
    // highest number.
    EXPECT_EQ(o.run.out, t88_run(o, "T88 : HELLO  を発見しました → 書き込み完了 : HELLO .001\n"
                                    "T88 : HELLO  を発見しました → 書き込み完了 : HELLO .003\n"
                                    "T88 : HELLO  を発見しました → 書き込み完了 : HELLO .004\n"));
    // The two old entries keep their places and the new ones follow in the order stored.
    EXPECT_EQ(keys(o.disk_after, Media::TwoD),
              (std::vector<std::string>{key("HELLO"), "HELLO 002", "HELLO 001", "HELLO 003", "HELLO 004"}));
    expect_file(o.disk_after, Media::TwoD, "HELLO 001", ATTR_TOKENISED, hello());
    expect_file(o.disk_after, Media::TwoD, "HELLO 003", ATTR_TOKENISED, again());
    expect_file(o.disk_after, Media::TwoD, "HELLO 004", ATTR_TOKENISED, third);
    // Each new file takes the lowest free clusters, in the order stored.
    DiskReader reader(o.disk_after, Media::TwoD);
    EXPECT_EQ(reader.file("HELLO 001")->first_cluster, 3);
    EXPECT_EQ(reader.file("HELLO 003")->first_cluster, 4);
    EXPECT_EQ(reader.file("HELLO 004")->first_cluster, 5);
    expect_sound_disk(o, Media::TwoD);
}

Bytes pattern(std::size_t n)
{
    Bytes b(n);
    // Values run from 1 to 251, so there are no zeros at the end for the reader to trim. As 251
    // does not divide 256, neighbouring sectors differ: the first starts with 1, the second with
    // 6, and a sector written to its neighbour's place would show.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251 + 1);
    return b;
}

TEST(T88Walk, AFileOfTheStagingBufferSizeIsStoredWhole)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        SCOPED_TRACE(media == Media::TwoD ? "2D" : "2HD");
        // 65536 bytes fill the staging buffer to the last byte, the largest file that is accepted;
        // the next test goes one byte beyond.
        const Bytes big = pattern(65536);
        const Outcome o = run_morvane(T88Tape().file("BIG", big).end().build(), BlankDisk(media).build());
        EXPECT_EQ(o.run.out, t88_run(o, "T88 : BIG    を発見しました → 書き込み完了 : BIG   \n"));
        expect_file(o.disk_after, media, key("BIG"), ATTR_TEXT, big);
        DiskReader reader(o.disk_after, media);
        // A 2D cluster has 8 sectors of 256 bytes, and 65536/2048 is 32. A 2HD cluster has 26
        // sectors, 6656 bytes, so nine hold 59904 and a tenth is needed.
        EXPECT_EQ(reader.chain(reader.file(key("BIG"))->first_cluster).size(), media == Media::TwoD ? 32u : 10u);
        expect_sound_disk(o, media);
    }
}

TEST(T88Walk, AFileLongerThanTheStagingBufferFailsAndTheWalkGoesOn)
{
    // SMALL behind it shows that an overlong file leaves nothing behind that spoils the next one.
    const Bytes tape = T88Tape().file("BIG", pattern(65537)).file("SMALL", hello()).end().build();
    const Outcome o = run_morvane(tape, BlankDisk(Media::TwoHD).build());
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, t88_run(o, "T88 : BIG    を発見しました → 書き込み失敗 : BIG   \n"
                                    "T88 : SMALL  を発見しました → 書き込み完了 : SMALL \n"));
    // The overlong file is dropped as a whole; a cut-off version under its name would show up
    // here.
    EXPECT_EQ(keys(o.disk_after, Media::TwoHD), std::vector<std::string>{key("SMALL")});
    expect_file(o.disk_after, Media::TwoHD, key("SMALL"), ATTR_TOKENISED, hello());
    expect_sound_disk(o, Media::TwoHD);
}

TEST(T88Walk, AWriteThatFailsIsReportedAndTheWalkGoesOn)
{
    struct Case {
        const char* what;
        Bytes disk;
    };
    // The second disk lacks sector 11 of cylinder 0, head 0, which belongs to cluster 1, the first
    // free one. Both programs fit into a single sector, but the rest of a file's last cluster is
    // filled with zeros, so even they run into the gap.
    const Case cases[] = {
        {"no free cluster", BlankDisk(Media::TwoD).fill_fat(0xFE).build()},
        {"a sector missing from the first free cluster", BlankDisk(Media::TwoD).drop_sector(0, 0, 11).build()},
    };
    // The second file fails like the first, since a failed store gives its cluster back and the
    // next one tries the same cluster again.
    const Bytes tape = T88Tape().file("ONE", hello()).file("TWO", memo()).end().build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run_morvane(tape, c.disk);
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.run.out, t88_run(o, "T88 : ONE    を発見しました → 書き込み失敗 : ONE   \n"
                                        "T88 : TWO    を発見しました → 書き込み失敗 : TWO   \n"));
        // Nothing reached the directory or the FAT.
        EXPECT_EQ(DiskReader(o.disk_after, Media::TwoD).fat(0), DiskReader(o.disk_before, Media::TwoD).fat(0));
        EXPECT_EQ(keys(o.disk_after, Media::TwoD), keys(o.disk_before, Media::TwoD));
        // Sectors of a free cluster may have been written before the failure, so the images are
        // not compared whole; only what lies outside the sector data must be the same.
        EXPECT_TRUE(same_outside_sector_data(o.disk_before, o.disk_after));
    }
}

TEST(T88Walk, ANameThatWouldEndTheDirectoryIsRefused)
{
    Bytes block = tape_header("");
    // The literal is split because B, A and D are hexadecimal digits and would otherwise be read
    // as part of the escape.
    const std::string name = "\xFF" "BAD";
    // The name field starts at offset 10 of the header block. It is filled in by hand so that 0xFF
    // gets there as a raw byte; as the first byte of a directory entry it would mark the end of
    // the directory and hide the entries behind it.
    std::copy(name.begin(), name.end(), block.begin() + 10);
    const Bytes tape = T88Tape().header_block(block).block_end().data(hello()).block_end().file("GOOD", memo()).end().build();
    const Outcome o = run_morvane(tape, BlankDisk(Media::TwoD).build());
    // The 0xFF is not valid UTF-8 and cannot go through the conversion, so the name is joined in
    // as bytes between the converted pieces, padded to six columns as usual.
    EXPECT_EQ(o.run.out, t88_run_bytes(o, shift_jis("T88 : ") + "\xFF" "BAD  " + shift_jis(" を発見しました → 書き込み失敗 : ") +
                                              "\xFF" "BAD  " + "\n" +
                                              shift_jis("T88 : GOOD   を発見しました → 書き込み完了 : GOOD  \n")));
    EXPECT_EQ(keys(o.disk_after, Media::TwoD), std::vector<std::string>{key("GOOD")});
    expect_sound_disk(o, Media::TwoD);
}

}  // namespace
}  // namespace e2e
