// morvane-ls, run as built on fixture images: the listing, its JSON form, every kind of
// inconsistency it reports, and the images it cannot read.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/d88_reader.h"
#include "tests/support/temp_file.h"

using namespace fixture;

namespace {

// Runs the listing program as a child process and judges it by exit status, standard output and
// standard error. A test builds a BlankDisk in memory, changes it through chained calls, writes
// the built bytes into a TempDir and passes the path to run_program. JSON output is first checked
// for form by JsonChecker and then searched for parts or reduced to its problem kinds. Status 0
// stands for success, 1 for a disk or an output that failed, 2 for wrong usage. The inconsistent
// disks start from base_disk, so a case states only its difference.
const std::string LS = MORVANE_LS_PATH;

// Checks that text is one well-formed JSON document, by the grammar alone.
class JsonChecker {
public:
    // Keeps a reference, not a copy, so the text must outlive the checker; valid_json ensures this
    // by using the checker within one expression.
    explicit JsonChecker(const std::string& text) : s_(text) {}
    // Succeeds only when one value and the space around it use up the whole text, so "{} x" fails
    // on the x that is left.
    bool document()
    {
        space();
        if (!value()) return false;
        space();
        return i_ == s_.size();
    }

private:
    // Picks the parser from the first character without consuming it. On success a parser leaves
    // i_ just past its value, which lets object() and array() look for a comma or closing bracket
    // next. After a failure i_ is of no further use, and the false passes straight up.
    bool value()
    {
        if (i_ >= s_.size()) return false;
        switch (s_[i_]) {
        case '{': return object();
        case '[': return array();
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        // A character such as x that starts no value ends up here too: number() finds no digit,
        // does not move and returns false.
        default: return number();
        }
    }
    bool object()
    {
        ++i_;
        space();
        // The empty object is settled before the loop, since inside the loop a key is required.
        // That also makes {"a": 1,} fail: after the comma the loop wants a string and finds the
        // brace.
        if (peek('}')) return ++i_, true;
        for (;;) {
            space();
            if (!string()) return false;
            space();
            if (!peek(':')) return false;
            ++i_;
            space();
            if (!value()) return false;
            space();
            if (peek('}')) return ++i_, true;
            if (!peek(',')) return false;
            ++i_;
        }
    }
    bool array()
    {
        ++i_;
        space();
        // As in object(), an array may close here only if it is empty; [1, 2,] fails because
        // value() is then called on the bracket.
        if (peek(']')) return ++i_, true;
        for (;;) {
            space();
            if (!value()) return false;
            space();
            if (peek(']')) return ++i_, true;
            if (!peek(',')) return false;
            ++i_;
        }
    }
    bool string()
    {
        if (!peek('"')) return false;
        for (++i_; i_ < s_.size(); ++i_) {
            // Without the cast, a UTF-8 byte such as 0xEF would be negative where char is signed,
            // and would fail the control-character test below.
            unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') return ++i_, true;
            // JSON allows no raw control character inside a string, so a line end from a name
            // passes only if the program has escaped it.
            if (c < 0x20) return false;
            if (c != '\\') continue;
            // Steps onto the character after the backslash, so that an escaped quote is not taken
            // for the end of the string. A backslash as the last character of the text fails.
            if (++i_ >= s_.size()) return false;
            char e = s_[i_];
            if (e == 'u') {
                // Leaves i_ on the fourth digit; the outer loop's ++i_ then moves past it.
                for (int k = 0; k < 4; ++k)
                    if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    // Reads whole numbers. At 1.5 it stops at the point, which the caller then rejects, so the
    // listing's JSON has to keep to integers.
    bool number()
    {
        std::size_t start = i_;
        if (peek('-')) ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > start;
    }
    bool word(const char* w)
    {
        std::string ws = w;
        // compare() cuts its range at the end of the text, so a shortened word such as tru is
        // unequal rather than out of range. value() has already made sure that i_ is inside the
        // text.
        if (s_.compare(i_, ws.size(), ws) != 0) return false;
        i_ += ws.size();
        return true;
    }
    // Tests the bound first, so callers may peek at the end of the text and simply get false.
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    void space()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

bool valid_json(const std::string& text) { return JsonChecker(text).document(); }

// Collects the values of the "kind" fields. The set drops order and repeats, so damage that yields
// the same kind for many clusters still equals a single expected name.
std::set<std::string> problem_kinds(const std::string& json)
{
    std::set<std::string> kinds;
    std::regex kind("\"kind\": \"([a-z_]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kind); it != std::sregex_iterator(); ++it)
        kinds.insert((*it)[1]);
    return kinds;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 2D disk with three files and a deleted slot: SAMPLE in clusters 1 and 2 (3 sectors in the
// last), GAME.001 in cluster 5, and a katakana name with an attribute bit beyond the kind.
BlankDisk listed_disk()
{
    // Entry 1 holds 2, the next cluster, and entry 2 holds 0xC3, a last cluster with 0xC0 + 3
    // sectors in use, so SAMPLE has 8 + 3 = 11. Slot 1 starts with 0x00, which marks it deleted,
    // and lies between live entries so that the listing has to step over it and go on. The
    // attribute 0x90 is the tokenised bit 0x80 plus 0x10.
    BlankDisk disk(Media::TwoD);
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1)
        .fat_entry(1, 2)
        .fat_entry(2, 0xC3)
        .directory_slot(1, {0x00, 'O', 'L', 'D', ' ', ' ', ' ', ' ', ' ', ' ', 0x80, 3})
        .directory_entry(2, "GAME  001", 0x00, 5)
        .fat_entry(5, 0xC8)
        .directory_slot(3, {0xB1, 0xB2, 0xB3, ' ', ' ', ' ', 'B', 'A', 'S', 0x90, 6})
        .fat_entry(6, 0xC1);
    return disk;
}

// The files take 4 of the 160 clusters and 3 are reserved, which leaves 153, or 313344 bytes at
// 2048 each; cluster 3, named by the deleted slot, counts as free. The kana name is padded by
// columns: its three characters take nine bytes yet fill only three of the six places.
const char LISTED_TEXT[] =
    "2D disk (media type 0x00): 160 clusters of 8 sectors (2048 bytes)\n"
    "NAME   EXT ATTRIBUTE       FIRST SECTORS CLUSTERS\n"
    "SAMPLE     tokenised           1      11 1-2\n"
    "GAME   001 text                5       8 5\n"
    "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3    BAS tokenised +0x10     6       1 6\n"
    "3 files, 153 free clusters, 313344 bytes free\n"
    "No problems found.\n";

TEST(Ls, ListsTheDirectory)
{
    TempDir dir;
    const Bytes image = listed_disk().build();
    const std::string path = dir.write("disk.d88", image);
    RunResult r = run_program({LS, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, LISTED_TEXT);
    EXPECT_EQ(read_bytes(path), image);  // read only
}

TEST(Ls, ListsTheDirectoryAsJson)
{
    TempDir dir;
    const std::string path = dir.write("disk.d88", listed_disk().build());
    RunResult r = run_program({LS, "--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(valid_json(r.out)) << r.out;
    // The parts are looked for anywhere in the output, so neither their order nor the file they
    // belong to is tested. A trailing comma pins the end of a number: without it, a first cluster
    // of 60 would also match 6.
    for (const char* part : {
             "\"media\": \"2D\"",
             "\"media_type\": 0,",
             "\"cluster_count\": 160,",
             "\"sectors_per_cluster\": 8,",
             "\"display_name\": \"SAMPLE\"",
             "\"name\": \"SAMPLE\"",
             "\"extension\": \"   \"",
             "\"name_hex\": \"53414D504C45\"",
             "\"clusters\": [1, 2]",
             "\"sectors\": 11",
             "\"display_name\": \"GAME.001\"",
             "\"name\": \"GAME  \"",
             "\"attribute\": 0,",
             "\"tokenised\": false",
             "\"name\": \"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3   \"",
             "\"name_hex\": \"B1B2B3202020\"",
             "\"extension_hex\": \"424153\"",
             "\"attribute\": 144,",
             "\"other_attribute_bits\": 16,",
             "\"first_cluster\": 6,",
             "\"free_clusters\": 153,",
             "\"free_bytes\": 313344,",
             "\"consistent\": true,",
             "\"problems\": []",
         })
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    // The deleted slot must leave no trace, not even in a field of raw data.
    EXPECT_FALSE(contains(r.out, "OLD"));
}

TEST(Ls, EscapesNamesInTextAndJson)
{
    TempDir dir;
    // A quote, a backslash, a control byte, a byte outside the character set; a zero byte and
    // a line end in the extension.
    const std::string path = dir.write(
        "disk.d88",
        BlankDisk(Media::TwoD).directory_slot(0, {'A', '"', 'B', '\\', 0x01, 0xE0, 'C', 0x00, '\n', 0x80, 1}).fat_entry(1, 0xC1).build());
    RunResult text = run_program({LS, path});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(contains(text.out, "A\"B\\\\\\x01\\xE0 C\\x00\\x0A tokenised")) << text.out;
    RunResult json = run_program({LS, "--json", path});
    EXPECT_EQ(json.status, 0);
    ASSERT_TRUE(valid_json(json.out)) << json.out;
    // Escaping happens twice. The name's one backslash is doubled for the text form, and both are
    // doubled again for JSON, giving four; the byte 0x01, written \x01 in the text form, gets two
    // backslashes.
    EXPECT_TRUE(contains(json.out, "\"name\": \"A\\\"B\\\\\\\\\\\\x01\\\\xE0\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"extension\": \"C\\\\x00\\\\x0A\"")) << json.out;
    // The hex form goes through neither escaping, so the exact bytes of a name can be read from
    // it.
    EXPECT_TRUE(contains(json.out, "\"name_hex\": \"4122425C01E0\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"extension_hex\": \"43000A\"")) << json.out;
}

TEST(Ls, ListsAnEmpty2HDDisk)
{
    TempDir dir;
    // A 2HD cluster is 26 sectors of 256 bytes, or 6656, and 152 free ones make 1011712. With no
    // files the column headings are left out as well.
    const std::string path = dir.write("disk.d88", BlankDisk(Media::TwoHD).build());
    RunResult r = run_program({LS, path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The fixture reserves cluster 0 and the directory track's cluster 70.
    EXPECT_EQ(r.out, "2HD disk (media type 0x20): 154 clusters of 26 sectors (6656 bytes)\n"
                     "0 files, 152 free clusters, 1011712 bytes free\n"
                     "No problems found.\n");
}

// ---- inconsistent disks ---------------------------------------------------------------------------

struct ProblemCase {
    const char* what;
    Media media;
    // Damages the base disk before it is built into an image.
    std::function<void(BlankDisk&)> spoil;
    // The exact set: an additional kind fails the case just as a missing one does.
    std::set<std::string> kinds;
    const char* message;  // a part of the problem's line
};

// The base disk of each case: SAMPLE in clusters 1 and 2, consistent until spoilt.
BlankDisk base_disk(Media media)
{
    BlankDisk disk(media);
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC3);
    return disk;
}

// Some damage shows under two kinds. Pointing entry 1 to 74 leaves cluster 2 taken but unreached,
// so it is lost too; marking entry 2 free loses nothing. 0xC9 is bad both as a FAT byte and as the
// end of SAMPLE's chain. Without directory sector 1 SAMPLE is not seen, yet its clusters are not
// expected as lost. Places follow the geometry: a 2D track (cylinder * 2 + head) holds two
// clusters, so cylinder 10 head 0 is track 20 and starts cluster 40; a 2HD track is one cluster.
const ProblemCase PROBLEM_CASES[] = {
    {"FAT copies differ", Media::TwoD, [](BlankDisk& d) { d.fat_copy_entry(1, 9, 0xC1); }, {"fat_copies_differ"},
     "FAT copy 2 differs from copy 1 in 1 entry, first at entry 9 (0xC1 against 0xFF)"},
    {"third FAT copy differs on 2HD", Media::TwoHD, [](BlankDisk& d) { d.fat_copy_entry(2, 2, 0xC4); },
     {"fat_copies_differ"}, "FAT copy 3 differs from copy 1 in 1 entry, first at entry 2 (0xC4 against 0xC3)"},
    {"chain through a free cluster", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xFF); },
     {"chain_through_free_cluster"}, "file 0 \"SAMPLE\": cluster 1 points to cluster 2, which the FAT marks free"},
    {"chain through a reserved cluster", Media::TwoD, [](BlankDisk& d) { d.fat_entry(1, 74); },
     {"chain_through_reserved_cluster", "lost_cluster"}, "cluster 1 points to cluster 74, which the FAT marks reserved"},
    {"first cluster free", Media::TwoD, [](BlankDisk& d) { d.directory_entry(1, "EMPTY    ", 0x80, 9); },
     {"chain_through_free_cluster"}, "file 1 \"EMPTY\": its directory entry points to cluster 9, which the FAT marks free"},
    {"cross-linked cluster", Media::TwoD, [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 2); },
     {"cross_linked"}, "file 1 \"OTHER\": cluster 2 also belongs to file 0 \"SAMPLE\""},
    {"cross-linked tail", Media::TwoHD,
     [](BlankDisk& d) { d.directory_entry(1, "OTHER    ", 0x80, 5).fat_entry(5, 2); },
     {"cross_linked"}, "file 1 \"OTHER\": cluster 2 also belongs to file 0 \"SAMPLE\""},
    {"last-cluster value too large on 2D", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xC9); },
     {"bad_fat_byte", "bad_last_cluster"}, "its last cluster 2 holds 0xC9, a count of 9 data sectors where 1 to 8 fit"},
    {"last-cluster value too large on 2HD", Media::TwoHD, [](BlankDisk& d) { d.fat_entry(2, 0xDB); },
     {"bad_fat_byte", "bad_last_cluster"}, "its last cluster 2 holds 0xDB, a count of 27 data sectors where 1 to 26 fit"},
    {"last-cluster value of no sectors", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 0xC0); },
     {"bad_fat_byte", "bad_last_cluster"}, "holds 0xC0, a count of 0 data sectors"},
    {"chain loops", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 1); }, {"chain_loops"},
     "the chain loops back to cluster 1 from cluster 2"},
    {"chain leaves the disk", Media::TwoD, [](BlankDisk& d) { d.fat_entry(2, 160); }, {"bad_fat_byte", "chain_leaves_disk"},
     "cluster 2 points to cluster 160, past the last cluster 159"},
    {"first cluster past the disk", Media::TwoHD, [](BlankDisk& d) { d.directory_entry(1, "FAR      ", 0x80, 154); },
     {"chain_leaves_disk"}, "its directory entry points to cluster 154, past the last cluster 153"},
    {"lost clusters", Media::TwoD, [](BlankDisk& d) { d.fat_entry(9, 0xC1).fat_entry(10, 11).fat_entry(11, 0xC2); },
     {"lost_cluster"}, "clusters 9-11 are taken in the FAT but belong to no file"},
    {"directory sector missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(18, 1, 1); },
     {"directory_sector_missing"}, "directory sector 1 (cylinder 18 head 1) cannot be read; the entries from there on"},
    {"directory sector behind the end missing", Media::TwoHD, [](BlankDisk& d) { d.drop_sector(35, 0, 23); },
     {"directory_sector_missing"}, "directory sector 23 (cylinder 35 head 0) cannot be read"},
    {"directory sector of 128 bytes", Media::TwoD, [](BlankDisk& d) { d.sector_data_size(18, 1, 5, 128); },
     {"directory_sector_missing"}, "directory sector 5 "},
    {"first FAT copy missing: the second stands in", Media::TwoHD, [](BlankDisk& d) { d.drop_sector(35, 0, 24); },
     {"fat_copy_missing"}, "FAT copy 1 (cylinder 35 head 0 sector 24) cannot be read"},
    {"FAT copy missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(18, 1, 16); }, {"fat_copy_missing"},
     "FAT copy 3 (cylinder 18 head 1 sector 16) cannot be read"},
    {"directory cluster marked free", Media::TwoD, [](BlankDisk& d) { d.fat_entry(75, 0xFF); },
     {"directory_cluster_not_reserved"}, "cluster 75 lies on the directory track but its FAT entry is 0xFF"},
    {"data sector missing", Media::TwoD, [](BlankDisk& d) { d.drop_sector(0, 1, 3); }, {"data_sector_missing"},
     "file 0 \"SAMPLE\": cylinder 0 head 1 sector 3 (cluster 2) is missing"},
    {"sector missing in a free cluster", Media::TwoD, [](BlankDisk& d) { d.drop_sector(10, 0, 3); },
     {"free_cluster_sector_missing"}, "free cluster 40 lacks sectors in the image (the first: cylinder 10 head 0 sector 3)"},
    {"track missing", Media::TwoHD, [](BlankDisk& d) { d.zero_track_offset(76, 1); },
     {"free_cluster_sector_missing"}, "free cluster 153 lacks sectors"},
    {"truncated image", Media::TwoD, [](BlankDisk& d) { d.truncate_to(300000); },
     {"disk_size", "free_cluster_sector_missing"}, "the image is truncated: its D88 header gives 348848 bytes, the file holds 300000"},
};

TEST(Ls, ReportsEachInconsistency)
{
    for (const ProblemCase& c : PROBLEM_CASES) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A fresh disk for each case keeps one case's damage out of the next.
        BlankDisk disk = base_disk(c.media);
        c.spoil(disk);
        const std::string path = dir.write("disk.d88", disk.build());

        RunResult text = run_program({LS, path});
        // Status 1 does not mean empty output here: the problems are printed on standard output,
        // and a separate notice goes to standard error.
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(contains(text.out, "\nProblems:\n")) << text.out;
        EXPECT_TRUE(contains(text.out, c.message)) << text.out;
        EXPECT_FALSE(contains(text.out, "No problems found."));
        EXPECT_TRUE(contains(text.err, "the disk is not consistent")) << text.err;

        RunResult json = run_program({LS, "--json", path});
        EXPECT_EQ(json.status, 1);
        // A failed ASSERT leaves the whole test function, so a malformed document in one case also
        // keeps the later cases from running.
        ASSERT_TRUE(valid_json(json.out)) << json.out;
        EXPECT_EQ(problem_kinds(json.out), c.kinds) << json.out;
        EXPECT_TRUE(contains(json.out, "\"consistent\": false,"));
    }
}

TEST(Ls, BaseDisksOfTheCasesAreConsistent)
{
    for (Media media : {Media::TwoD, Media::TwoHD}) {
        TempDir dir;
        const Bytes image = base_disk(media).build();
        // The fixture's own reader must find nothing wrong either. Otherwise a case above could
        // pass on a fault that was in the base disk from the start and not put there by spoil.
        EXPECT_TRUE(DiskReader(image, media).problems().empty());
        RunResult r = run_program({LS, dir.write("disk.d88", image)});
        EXPECT_EQ(r.status, 0) << r.out;
        // The last cluster adds 3 sectors to one full cluster: 8 + 3 = 11 on 2D, 26 + 3 = 29 on
        // 2HD.
        EXPECT_TRUE(contains(r.out, "SAMPLE     tokenised           1      " +
                                        std::string(media == Media::TwoD ? "11" : "29") + " 1-2\n"))
            << r.out;
    }
}

TEST(Ls, ListsWhatItCanOfAnInconsistentDisk)
{
    TempDir dir;
    // The second file's chain is broken; the first is still listed whole.
    BlankDisk disk = base_disk(Media::TwoD);
    // Entry 8 is still free, so the chain breaks after one cluster. The file is listed with what
    // was reached: cluster 7 and all 8 of its sectors.
    disk.directory_entry(1, "BROKEN   ", 0x00, 7).fat_entry(7, 8);
    RunResult r = run_program({LS, dir.write("disk.d88", disk.build())});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "SAMPLE     tokenised           1      11 1-2\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "BROKEN     text                7       8 7\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "cluster 7 points to cluster 8, which the FAT marks free")) << r.out;
}

// ---- images it cannot read -------------------------------------------------------------------------

TEST(Ls, RefusesWhatIsNoReadableBasicDisk)
{
    const char t88[] = "PC-8801 Tape Image(T88)";
    Bytes tape(2000, 0);
    // sizeof counts the terminating zero, so 24 bytes are copied. At 2000 bytes the file is longer
    // than a D88 header, so its size alone cannot be the reason for refusing it.
    std::copy_n(t88, sizeof t88, tape.begin());
    struct Case {
        const char* what;
        // Creates whatever the case needs and returns the path for the program; the missing file
        // gets a path and nothing else.
        std::function<std::string(const TempDir&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"a missing file", [](const TempDir& d) { return d.file("none.d88"); }, "none.d88: No such file or directory"},
        {"a directory", [](const TempDir& d) { return d.path(); }, "is a directory"},
        {"an empty file", [](const TempDir& d) { return d.write("e.d88", {}); },
         "not a D88 disk image: 0 bytes, shorter than the 688-byte D88 header"},
        {"a short file", [](const TempDir& d) { return d.write("s.d88", Bytes(100, 0)); }, "100 bytes, shorter"},
        {"a header cut short", [](const TempDir& d) { return d.write("h.d88", BlankDisk(Media::TwoD).truncate_to(687).build()); },
         "687 bytes, shorter"},
        {"a T88 tape", [&](const TempDir& d) { return d.write("t.d88", tape); }, "is a T88 tape image, not a D88 disk image"},
        {"a text file", [](const TempDir& d) { return d.write("x.d88", Bytes(4096, 'x')); },
         "media type 0x78 is not one of the BASIC disks this tool knows"},
        {"a 2DD disk", [](const TempDir& d) { return d.write("m.d88", BlankDisk(Media::TwoD).media_type(0x10).build()); },
         "media type 0x10 is not one"},
        {"zero bytes", [](const TempDir& d) { return d.write("z.d88", Bytes(4096, 0)); },
         "no copy of the FAT can be read (cylinder 18 head 1, sectors 14 to 16)"},
        {"an image cut inside its first track", [](const TempDir& d) { return d.write("c.d88", BlankDisk(Media::TwoHD).truncate_to(5000).build()); },
         "no copy of the FAT can be read (cylinder 35 head 0, sectors 24 to 26)"},
        {"no FAT sector", [](const TempDir& d) {
             // All three copies have to go: with one dropped the disk is still read, as the cases
             // of a missing copy in PROBLEM_CASES show.
             return d.write("f.d88", BlankDisk(Media::TwoD).drop_sector(18, 1, 14).drop_sector(18, 1, 15).drop_sector(18, 1, 16).build());
         },
         "no copy of the FAT can be read"},
        {"a track table pointing past the file", [](const TempDir& d) {
             // Track 37 is 18 * 2 + 1, cylinder 18 head 1, which holds all three FAT copies, so
             // one offset past the file takes them away together.
             return d.write("p.d88", BlankDisk(Media::TwoD).track_offset(37, 0x7FFFFFF0).build());
         },
         "no copy of the FAT can be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = c.make(dir);
        // Both forms fail alike: even with --json nothing goes to standard output, so a caller
        // finds no JSON document describing the error.
        for (bool json : {false, true}) {
            RunResult r = json ? run_program({LS, "--json", path}) : run_program({LS, path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(r.err.rfind("morvane-ls: " + path + ": ", 0), 0u) << r.err;
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        }
    }
}

TEST(Ls, NamesTheHeaderSizeWhenNoFatCanBeRead)
{
    TempDir dir;
    // A media type of zero means 2D, so this file gets past the type check and fails at the FAT.
    // The header's size of 0 against 4096 real bytes then tells the user that the header itself is
    // odd.
    RunResult r = run_program({LS, dir.write("z.d88", Bytes(4096, 0))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the file holds 4096 bytes, its D88 header gives 0")) << r.err;
}

TEST(Ls, RefusesBadUsage)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // The path given is a good disk, so only the form of the command line can be at fault. --jsonx
    // shows that an option is matched whole and not by its beginning.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--json"}, {disk, disk}, {"-j", disk}, {"--2d", disk}, {"--jsonx", disk},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{LS};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run_program(argv);
        // Status 2 sets a wrong command line apart from a disk that is inconsistent or cannot be
        // read, which gives 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, "usage: morvane-ls [--json] IMAGE")) << r.err;
    }
}

TEST(Ls, HelpAndVersion)
{
    RunResult help = run_program({LS, "--help"});
    EXPECT_EQ(help.status, 0);
    // Only the opening line of the help text is pinned; what follows it may change freely.
    EXPECT_EQ(help.out.rfind("usage: morvane-ls [--json] IMAGE\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    RunResult version = run_program({LS, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("morvane-ls ") + MORVANE_VERSION_TEXT + "\n");
}

// Standard output on a full device (/dev/full): each companion says so on standard error and exits
// 1, so that a script never takes a lost listing or help text for a whole one. The image that
// morvane-format made is complete all the same.
TEST(Companions, FailWhenStandardOutputIsLost)
{
    TempDir dir;
    const std::string disk = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    const std::string made = dir.file("new.d88");
    const std::string err = dir.file("err.txt");
    // The last case also creates the image whose size is checked after the loop.
    const std::vector<std::vector<std::string>> cases = {
        {LS, disk}, {LS, "--json", disk}, {LS, "--help"}, {MORVANE_FORMAT_PATH, "--version"},
        {MORVANE_FORMAT_PATH, "--2hd", made},
    };
    for (const auto& args : cases) {
        std::string command;
        // Single quotes keep a path with spaces whole in the shell, so an argument must not
        // contain one itself.
        for (const std::string& a : args) command += "'" + a + "' ";
        // The shell is there for its redirections. Writes to /dev/full fail for lack of space, and
        // err is emptied anew for each command, so a message cannot be left over from the case
        // before.
        const int raw = std::system((command + ">/dev/full 2>'" + err + "'").c_str());
        // system() returns a wait status, not the exit code; WEXITSTATUS has a meaning only once
        // WIFEXITED is true.
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << command;
        const Bytes message = read_bytes(err);
        EXPECT_TRUE(contains(std::string(message.begin(), message.end()), ": cannot write to standard output"))
            << command;
    }
    // The size is the 688-byte header, a first track of 26 sectors of 16 + 128 bytes, and 153
    // tracks of 26 sectors of 16 + 256 bytes: 688 + 3744 + 1082016 = 1086448.
    EXPECT_EQ(read_bytes(made).size(), 1086448u);
}

}  // namespace
