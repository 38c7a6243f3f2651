// Disks that morvane must not write, tapes it must not wait on, and a run that a closed standard
// output does not stop: through the built executable, the image bytes checked after each run.

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/end_to_end.h"

namespace e2e {
namespace {

// A letter and three digits: P000, P001, ...
std::string three_digit_name(char letter, int i)
{
    // Four characters and the terminating NUL fit the 8 bytes. The remainder keeps a non-negative
    // number to three digits, so 1000 would give P000 again: names are distinct only for 0 to 999,
    // and the tests here stay below 120.
    char name[8];
    std::snprintf(name, sizeof name, "%c%03d", letter, i % 1000);
    return name;
}

// Called both to build the tape and to give the expected bytes when the disk is read back, so a
// change here moves both sides of the comparison together.
Bytes alpha() { return fixture::print_program(3, "AA"); }
// Two clusters on 2D, in one data record: the attribute comes from the last record's first bytes.
Bytes beta() { return fixture::print_program(250, "BB"); }
// The order matters to the tests below: ALPHA is stored first, so it takes the first free slot and
// clusters, and its console line precedes BETA's.
Bytes two_program_tape() { return T88Tape().file("ALPHA", alpha()).file("BETA", beta(), 65535).end().build(); }

const Layout& two_d = layout_of(Media::TwoD);

// SAMPLE in clusters 1 and 2 of a 2D disk, sound until spoilt.
BlankDisk sample_2d()
{
    // Returned by value, so each case can chain one more defect onto a fresh sound disk without
    // touching the others.
    BlankDisk disk(Media::TwoD);
    // FAT byte 1 links to cluster 2, and a byte from 0xC1 up ends a chain, its excess over 0xC0
    // being the sectors used in the last cluster: 0xC3 is 3 sectors. Slot 1 and those after it are
    // left unused, so slot 1 is the end mark of the directory.
    disk.directory_entry(0, "SAMPLE   ", 0x80, 1).fat_entry(1, 2).fat_entry(2, 0xC3);
    return disk;
}

// The cases below also fix which line wins when several apply: a disk that is no BASIC disk is
// named so even if write-protected, and write protection is reported before damage.
enum class Line { NotBasicDisk, Damaged, OpenFailed };

// Gives the line in the source's own encoding, line end included. The caller joins it to the
// banner and converts the whole to Shift JIS, because the console output is compared byte for
// byte.
std::string refusal_line(Line line, const std::string& disk_path)
{
    // There is no default case, so that a compiler that checks switches over enums can point out a
    // new enumerator without a line.
    switch (line) {
    case Line::NotBasicDisk: return disk_path + " はN88-BASICのディスクイメージではありません\n";
    case Line::Damaged: return disk_path + " のディレクトリまたはFATが壊れています\n";
    case Line::OpenFailed: return disk_path + " のオープンに失敗しました\n";
    }
    // Reached only for a value outside the enumerators; the expected output would then be the
    // banner alone.
    return "";
}

// Each case runs the executable on its own image with the same good tape, so the disk is the only
// cause of a refusal.
TEST(Refusal, ADiskThatMustNotBeWrittenIsLeftAsItWas)
{
    // The disk is held as finished bytes, since some cases are not built as disks at all (an empty
    // file, a tape) and since the same bytes are compared with the image after the run.
    struct Case {
        const char* what;
        Bytes disk;
        Line line;
    };
    // Built once because it serves twice: as the tape of every run and, in one case, as the disk.
    const Bytes t88_tape = two_program_tape();
    // Cluster numbers follow from the layout. On 2D a cluster is 8 of a side's 16 sectors, so
    // track 18, side 1 starts at (18 * 2 + 1) * 2 = 74; on 2HD a cluster is a whole side of 26, so
    // track 35, side 0 is 35 * 2 = 70. A 2D disk has clusters 0 to 159, which makes 160 the first
    // link out of range. An entry in slot 1 of the sample extends the directory, while one in slot
    // 3, 5 or 40 lies behind the end mark and is hidden, yet its clusters are checked too.
    const Case cases[] = {
        {"a boot disk on 2D", boot_disk(Media::TwoD).build(), Line::NotBasicDisk},
        {"a boot disk on 2HD", boot_disk(Media::TwoHD).build(), Line::NotBasicDisk},
        {"a directory track of 0xE5 on 2D", foreign_directory_disk(Media::TwoD).build(), Line::NotBasicDisk},
        {"a directory track of 0xE5 on 2HD", foreign_directory_disk(Media::TwoHD).build(), Line::NotBasicDisk},
        // Its byte 0x1A, a record length, reads as a write-protect flag: no BASIC disk comes first.
        {"a T88 tape given as the disk", t88_tape, Line::NotBasicDisk},
        {"a write-protected boot disk", boot_disk(Media::TwoD).write_protect(0x10).build(), Line::NotBasicDisk},
        {"an empty file", Bytes{}, Line::NotBasicDisk},
        {"a file shorter than a D88 header", Bytes(687, 0x00), Line::NotBasicDisk},
        {"a disk size field of 0", sample_2d().disk_size_field(0).build(), Line::NotBasicDisk},
        {"a disk size field of 687", sample_2d().disk_size_field(687).build(), Line::NotBasicDisk},
        {"the last directory sector of 2D missing", sample_2d().drop_sector(18, 1, 12).build(), Line::NotBasicDisk},
        {"the last directory sector of 2HD missing", BlankDisk(Media::TwoHD).drop_sector(35, 0, 22).build(),
         Line::NotBasicDisk},
        {"a directory sector of 128 bytes", sample_2d().sector_data_size(18, 1, 7, 128).build(), Line::NotBasicDisk},
        {"FAT copy 2 missing", sample_2d().drop_sector(18, 1, 15).build(), Line::NotBasicDisk},
        {"FAT copy 3 of 128 bytes", sample_2d().sector_data_size(18, 1, 16, 128).build(), Line::NotBasicDisk},
        {"a last-cluster byte past 8 sectors in a free cluster's entry", sample_2d().fat_entry(20, 0xC9).build(),
         Line::NotBasicDisk},
        {"a last-cluster byte of 0 sectors", sample_2d().fat_entry(2, 0xC0).build(), Line::NotBasicDisk},
        {"a link past the last cluster", sample_2d().fat_entry(30, 160).build(), Line::NotBasicDisk},
        {"directory cluster 74 free on 2D", sample_2d().fat_entry(74, 0xFF).build(), Line::NotBasicDisk},
        {"directory cluster 70 taken on 2HD", BlankDisk(Media::TwoHD).fat_entry(70, 0xC1).build(), Line::NotBasicDisk},
        {"an entry on a free cluster", sample_2d().directory_entry(1, "LOST     ", 0x80, 9).build(), Line::Damaged},
        {"a chain through a free cluster", sample_2d().fat_entry(2, 0xFF).build(), Line::Damaged},
        {"a chain through a reserved cluster", sample_2d().fat_entry(1, 74).build(), Line::Damaged},
        {"a chain that loops", sample_2d().fat_entry(2, 1).build(), Line::Damaged},
        {"a chain onto itself", sample_2d().fat_entry(1, 1).build(), Line::Damaged},
        {"two files on one cluster", sample_2d().directory_entry(1, "OTHER    ", 0x80, 2).build(), Line::Damaged},
        {"an entry past the last cluster", sample_2d().directory_entry(1, "FAR      ", 0x80, 200).build(), Line::Damaged},
        {"a hidden entry on a free cluster", sample_2d().directory_entry(5, "HIDDEN   ", 0x80, 9).build(), Line::Damaged},
        {"a hidden entry in a later sector on a free cluster",
         sample_2d().directory_entry(40, "HIDDEN   ", 0x80, 9).build(), Line::Damaged},
        {"a hidden entry on another file's cluster", sample_2d().directory_entry(3, "HIDDEN   ", 0x80, 2).build(),
         Line::Damaged},
        {"a full directory of entries on free clusters", BlankDisk(Media::TwoD).fill_directory(0x20).build(),
         Line::Damaged},
        {"write-protected", sample_2d().write_protect(0x10).build(), Line::OpenFailed},
        {"write-protected with any other byte", sample_2d().write_protect(0x01).build(), Line::OpenFailed},
        {"write-protected and damaged", sample_2d().fat_entry(2, 0xFF).write_protect(0x10).build(), Line::OpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run_morvane(t88_tape, c.disk);
        EXPECT_EQ(o.run.status, 1);
        // The refusal comes before the tape is opened: nothing about the tape, no closing line.
        EXPECT_EQ(o.run.out, shift_jis(banner() + refusal_line(c.line, o.disk_path)));
        // The whole file is compared, so a change in the header or a sector header would show as
        // well as one in the data.
        EXPECT_EQ(o.disk_after, c.disk) << "the disk is not changed by a single byte";
    }
}

// /dev/null opens without an error but holds no disk, so it gets the line of a foreign image and
// not the open failure that a missing path gets.
TEST(Refusal, ADiskThatIsNoRegularFileIsNoBasicDisk)
{
    TempDir dir;
    const std::string tape_path = dir.write("tape.t88", two_program_tape());
    const RunResult r = run_program({MORVANE_PATH, tape_path, "/dev/null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, shift_jis(banner() + "/dev/null はN88-BASICのディスクイメージではありません\n"));
}

// What is no reason to refuse: copy 1 is the FAT, and it is written to all three copies.
TEST(Refusal, LostClustersStaleCopiesAndATruncatedImageAreWritten)
{
    // The medium is kept beside the disk because the reader has to be told the layout when it
    // checks the result.
    struct Case {
        const char* what;
        Media media;
        BlankDisk disk;
    };
    // The copies are counted from 0 in fat_copy_entry, so index 1 is copy 2. There, cluster 2 is
    // marked free (0xFF) while copy 1 has it as the end of SAMPLE: allocating from copy 2 would
    // give SAMPLE's cluster away. On 2HD 0xDA is 0xDA - 0xC0 = 26 sectors, the full cluster,
    // though on 2D anything above 0xC8 is refused.
    const Case cases[] = {
        {"lost clusters", Media::TwoD, sample_2d().fat_entry(9, 0xC1).fat_entry(10, 11).fat_entry(11, 0xC2)},
        {"FAT copy 2 differs", Media::TwoD, sample_2d().fat_copy_entry(1, 3, 0xC1).fat_copy_entry(1, 2, 0xFF)},
        {"FAT copy 3 differs", Media::TwoD, sample_2d().fat_copy_entry(2, 40, 0x00)},
        {"data sectors past the end of the file", Media::TwoD, sample_2d().truncate_to(300000)},
        {"a last cluster of 26 sectors on 2HD", Media::TwoHD,
         BlankDisk(Media::TwoHD).directory_entry(0, "WHOLE    ", 0x80, 1).fat_entry(1, 0xDA)},
        {"a hidden entry on its own clusters", Media::TwoD,
         sample_2d().directory_entry(4, "HIDDEN   ", 0x80, 3).fat_entry(3, 4).fat_entry(4, 0xC1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run_morvane(two_program_tape(), c.disk.build());
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.run.out, t88_run(o, "T88 : ALPHA  を発見しました → 書き込み完了 : ALPHA \n"
                                        "T88 : BETA   を発見しました → 書き込み完了 : BETA  \n"));
        expect_file(o.disk_after, c.media, key("ALPHA"), 0x80, alpha());
        expect_file(o.disk_after, c.media, key("BETA"), 0x80, beta());
        const DiskReader after(o.disk_after, c.media);
        // Only chain problems are asked for, because problems() would also list the clusters that
        // belong to no file, which the first case puts there on purpose and the run leaves alone.
        EXPECT_EQ(after.chain_problems(), std::vector<std::string>{});
        // Together with the next line this shows that the copies made to differ were brought back
        // in step with copy 1.
        EXPECT_EQ(after.fat(1), after.fat(0));
        EXPECT_EQ(after.fat(2), after.fat(0));
        EXPECT_TRUE(same_outside_sector_data(o.disk_before, o.disk_after));
    }
}

TEST(Refusal, AProgramStoredOverTheEndMarkBringsHiddenEntriesBackOnTheirOwnClusters)
{
    // HIDDEN stands behind the end mark in slot 2, on clusters 3 and 4, which the FAT holds.
    const Bytes disk = sample_2d().directory_entry(2, "HIDDEN   ", 0x80, 3).fat_entry(3, 4).fat_entry(4, 0xC1).build();
    // ALPHA and BETA are stored in turn, so the second program meets a directory in which the
    // first has already replaced the end mark.
    const Outcome o = run_morvane(two_program_tape(), disk);
    EXPECT_EQ(o.run.status, 0);
    const DiskReader after(o.disk_after, Media::TwoD);
    // ALPHA took the end mark in slot 1, so HIDDEN is a file again; BETA went to slot 3.
    std::vector<std::string> names;
    // The names are not sorted: the comparison checks the slots' order as well as which files
    // there are.
    for (const FileEntry& f : after.files()) names.push_back(f.key);
    EXPECT_EQ(names, (std::vector<std::string>{key("SAMPLE"), key("ALPHA"), key("HIDDEN"), key("BETA")}));
    EXPECT_EQ(after.chain(after.file(key("HIDDEN"))->first_cluster), (std::vector<int>{3, 4}));
    // SAMPLE holds clusters 1 and 2 and HIDDEN 3 and 4, so 5 shows that clusters were chosen by
    // the FAT, and not by the entries visible before the end mark.
    EXPECT_EQ(after.chain(after.file(key("ALPHA"))->first_cluster), (std::vector<int>{5}));
    EXPECT_EQ(after.problems(), std::vector<std::string>{});
}

TEST(Refusal, ANameBehindTheEndMarkIsTakenWhenAProgramIsNamed)
{
    // ALPHA stands behind the end mark in slot 2, on cluster 3: the program ALPHA takes the end
    // mark's slot and brings it back, so the program goes to the disk as ALPHA.001.
    const Bytes disk = sample_2d().directory_entry(2, "ALPHA    ", 0x80, 3).fat_entry(3, 0xC1).build();
    const Outcome o = run_morvane(two_program_tape(), disk);
    EXPECT_EQ(o.run.status, 0);
    // On the console the extension follows a dot after the six-character name; in the directory
    // key below the same name is "ALPHA 001", nine characters without the dot.
    EXPECT_EQ(o.run.out, t88_run(o, "T88 : ALPHA  を発見しました → 書き込み完了 : ALPHA .001\n"
                                    "T88 : BETA   を発見しました → 書き込み完了 : BETA  \n"));
    const DiskReader after(o.disk_after, Media::TwoD);
    std::vector<std::string> names;
    for (const FileEntry& f : after.files()) names.push_back(f.key);
    // Slot order again: ALPHA.001 took the end mark in slot 1, the old ALPHA is still in slot 2,
    // and BETA follows in slot 3.
    EXPECT_EQ(names, (std::vector<std::string>{key("SAMPLE"), std::string("ALPHA 001"), key("ALPHA"), key("BETA")}));
    EXPECT_EQ(after.problems(), std::vector<std::string>{});
}

// ---- Tapes --------------------------------------------------------------------------------------

TEST(TapeKind, ATapeThatIsNoRegularFileCannotBeOpened)
{
    TempDir dir;
    const Bytes disk = sample_2d().build();
    // Written once for all the runs below, since none of them may change it.
    const std::string disk_path = dir.write("disk.d88", disk);
    const std::string fifo = dir.file("tape.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A socket bound to a path in the folder.
    const std::string socket_path = dir.file("tape.sock");
    // Binding is enough to make the path exist as a socket; nothing listens on it.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the final NUL, which the zeroed address supplies after
    // the copy. A temporary folder with a very long path fails here and does not overrun the
    // array.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // A FIFO that no one writes into would hold the run, and the disk's lock, for ever; /dev/zero
    // is a tape without end.
    for (const std::string& tape : {fifo, std::string("/dev/zero"), socket_path}) {
        // The path tells the three kinds apart when one fails.
        SCOPED_TRACE(tape);
        const RunResult r = run_program({MORVANE_PATH, tape, disk_path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        // The line names the tape, which shows that the disk passed its own checks and that the
        // run got as far as the tape.
        EXPECT_EQ(r.out, shift_jis(banner() + tape + " のオープンに失敗しました\n"));
        EXPECT_EQ(read_bytes(disk_path), disk);
    }
    // When the disk cannot be opened either, the disk is named: it is opened first.
    const std::string missing = dir.file("missing.d88");
    // Both paths are bad here, so the one that is named tells the order in which they are opened.
    const RunResult both = run_program({MORVANE_PATH, fifo, missing});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, shift_jis(banner() + missing + " のオープンに失敗しました\n"));
    ::close(sock);
}

// ---- A closed standard output -------------------------------------------------------------------

TEST(ClosedOutput, EveryProgramIsStoredWhenNoOneReadsTheConsole)
{
    // 120 programs: their lines fill the standard output buffer several times over, so that
    // morvane writes into the closed pipe long before its last program.
    T88Tape tape;
    // Kept so that each file can be looked up by name after the run.
    std::vector<std::string> names;
    // Lengths cycle through 1 to 5 lines: program 7 is P007 with 1 + 7 % 5 = 3 lines. The check at
    // the end repeats the same expression, so the two must change together. Each program fits one
    // cluster, so 120 of them fit on a 2D disk.
    for (int i = 0; i < 120; ++i) {
        names.push_back(three_digit_name('P', i));
        tape.file(names.back(), fixture::print_program(1 + i % 5, "XY"));
    }
    TempDir dir;
    const std::string tape_path = dir.write("tape.t88", tape.end().build());
    const std::string disk_path = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // The raw wait status is needed, not an exit code: writing to a pipe without a reader raises
    // SIGPIPE, whose default action ends the process, and only the raw status tells that from an
    // ordinary exit.
    const int status = run_into_closed_pipe({MORVANE_PATH, tape_path, disk_path}).wait_status;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes after = read_bytes(disk_path);
    for (int i = 0; i < 120; ++i)
        expect_file(after, Media::TwoD, key(names[static_cast<std::size_t>(i)]), 0x80,
                    fixture::print_program(1 + i % 5, "XY"));
    EXPECT_EQ(DiskReader(after, Media::TwoD).problems(), std::vector<std::string>{});
}

// Unlike the test above, the pipe has a reader at first, which goes away once it has its byte.
TEST(ClosedOutput, AReaderThatStopsAfterOneByteStopsNothing)
{
    TempDir dir;
    T88Tape tape;
    for (int i = 0; i < 120; ++i) tape.file(three_digit_name('Q', i), fixture::print_program(2, "QQ"));
    const std::string tape_path = dir.write("tape.t88", tape.end().build());
    const std::string disk_path = dir.write("disk.d88", BlankDisk(Media::TwoD).build());
    // PIPESTATUS[0] is the exit status of morvane, where $? would be that of head. It is a bash
    // array, which is why the script is run by /bin/bash. The byte head passes on goes to
    // /dev/null, so the output holds nothing but the status.
    const std::string script = std::string("'") + MORVANE_PATH + "' '" + tape_path + "' '" + disk_path +
                               "' | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\"";
    const RunResult r = run_program({"/bin/bash", "-c", script});
    EXPECT_EQ(r.out, "0\n");
    // A count is enough to show that no program was dropped once the reader had gone.
    EXPECT_EQ(DiskReader(read_bytes(disk_path), Media::TwoD).files().size(), 120u);
}

// ---- Several disks in one file ------------------------------------------------------------------

TEST(SeveralDisks, TheFirstDiskIsWrittenAndTheSecondIsNotTouched)
{
    const Bytes first = BlankDisk(Media::TwoD).build();
    // SAMPLE and the filled sector make this disk differ from the blank first one, so that a
    // directory or data written at the wrong disk's offset would show.
    const Bytes second = sample_2d().fill_sector(3, 0, 2, 0x22).build();
    const Outcome o = run_morvane(two_program_tape(), join_disks({first, second}));
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, t88_run(o, "T88 : ALPHA  を発見しました → 書き込み完了 : ALPHA \n"
                                    "T88 : BETA   を発見しました → 書き込み完了 : BETA  \n"));
    // An assertion and not an expectation: the slices below would run past the end if the file had
    // shrunk.
    ASSERT_EQ(o.disk_after.size(), first.size() + second.size());
    const Bytes first_after(o.disk_after.begin(), o.disk_after.begin() + static_cast<std::ptrdiff_t>(first.size()));
    const Bytes second_after(o.disk_after.begin() + static_cast<std::ptrdiff_t>(first.size()), o.disk_after.end());
    EXPECT_EQ(second_after, second) << "disk 2 is not changed by a single byte";
    // The first disk is cut out and checked as an image by itself, with both programs read back in
    // full.
    expect_file(first_after, Media::TwoD, key("ALPHA"), 0x80, alpha());
    expect_file(first_after, Media::TwoD, key("BETA"), 0x80, beta());
    EXPECT_EQ(DiskReader(first_after, Media::TwoD).problems(), std::vector<std::string>{});
}

// The second disk would be refused if it stood alone, as the cases with a 0xE5 directory track
// show, and it is even of another medium. Only the first disk in the file decides whether the run
// goes ahead.
TEST(SeveralDisks, ADamagedSecondDiskDoesNotKeepTheFirstFromBeingWritten)
{
    const Bytes first = BlankDisk(Media::TwoD).build();
    const Bytes second = foreign_directory_disk(Media::TwoHD).build();
    const Outcome o = run_morvane(two_program_tape(), join_disks({first, second}));
    EXPECT_EQ(o.run.status, 0);
    const Bytes second_after(o.disk_after.begin() + static_cast<std::ptrdiff_t>(first.size()), o.disk_after.end());
    EXPECT_EQ(second_after, second);
    // The reader gets the joined file here and finds the tape's two programs on its first disk.
    EXPECT_EQ(DiskReader(o.disk_after, Media::TwoD).files().size(), 2u);
}

}  // namespace
}  // namespace e2e
