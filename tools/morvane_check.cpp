// morvane-check: checks one disk of a D88 file with the checks every tool shares and, with
// --repair, mends what can be mended without a person's judgement: lost clusters are freed and FAT
// copies 2 and 3 made equal to copy 1, in one write of the three copies (copy 1 first) and a
// barrier, as every writer stores the FAT. What it finds and what it would do is printed before
// anything is written.
//
// The exit status is fsck's: 0 clean, 1 problems mended (and none left), 4 problems left as they
// are, 5 some mended and some left, 8 when the disk cannot be checked; 2 for bad usage.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text/format.h"
#include "common/version.h"
#include "disk/disk.h"
#include "disk/repair.h"
#include "tools/command_line.h"
#include "tools/disk_access.h"
#include "tools/json_writer.h"

namespace {

constexpr const char* PROGRAM = "morvane-check";
constexpr long long JSON_VERSION = 1;
// The statuses are joined with OR, so each one but zero is a bit of its own: 1 | 4 gives 5, some
// mended and some left.
constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_MENDED = 1;
constexpr int EXIT_LEFT = 4;
constexpr int EXIT_CANNOT_CHECK = 8;

constexpr const char* USAGE[] = {"[--disk N] [--repair] [--json] IMAGE"};

void print_details()
{
    std::printf("\n"
                "Checks the N88-BASIC disk in the D88 image IMAGE as every morvane tool does and\n"
                "shows each problem with what a repair does about it. With --repair it then\n"
                "mends what is safe to mend: lost clusters (taken in the FAT, in no file) are\n"
                "freed, and FAT copies 2 and 3 are made equal to copy 1, the FAT every tool\n"
                "reads. Cross-links, chains through free or reserved clusters and the like are\n"
                "reported and left alone; a write-protected or damaged disk is not written.\n"
                "\n"
                "  --disk N       the Nth disk of a D88 file that holds several (default 1)\n"
                "  --repair       mend what can be mended (without it IMAGE is only read)\n"
                "  --json         one JSON document on standard output instead of text\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Exit status, as fsck's: 0 no problem, 1 problems mended, 4 problems left (5:\n"
                "some mended, some left), 8 the disk cannot be checked, 2 for bad usage.\n");
}

const tools::CommandLine COMMAND_LINE{PROGRAM, MORVANE_VERSION, USAGE, print_details};

// What is done, or would be done, about one problem, in words.
std::string action_text(const ProblemRepair& r, const RepairPlan& plan)
{
    // One entry in r.freed gives "free cluster ", several give "free clusters "; r.kept adds the
    // clusters of the same problem that stay taken. An action that is left alone breaks out to the
    // reasons below.
    switch (r.action) {
    case RepairAction::FreeClusters: {
        std::string text = "free cluster" + std::string(r.freed.size() == 1 ? " " : "s ") + cluster_ranges(r.freed);
        if (!r.kept.empty())
            text += "; keep " + cluster_ranges(r.kept) + ", which lack" + (r.kept.size() == 1 ? "s" : "") +
                    " sectors in the image";
        return text;
    }
    case RepairAction::CopyFat: return "write FAT copy 1 over copies 2 and 3";
    case RepairAction::LeftAlone: break;
    }
    // Only problems left alone get here. A refusal holds for the whole disk and so explains each
    // of them; without one the reason lies in the problem itself.
    switch (plan.refusal) {
    case Refusal::WriteProtected: return "left alone: the disk is write-protected";
    case Refusal::NotBasicDisk: return "left alone: not an N88-BASIC disk this tool can write";
    case Refusal::Damaged:
        // A damaged disk gives two reasons: this problem's own kind counts as damage, or it does
        // not and is held back by damage found elsewhere on the disk.
        if (refusal_of(r.problem->kind) == Refusal::Damaged) return "left alone: needs a person's judgement";
        return "left alone: the disk is damaged, and a damaged disk is not written";
    case Refusal::None: break;
    }
    if (r.problem->kind == ProblemKind::LostCluster) return "left alone: the clusters lack sectors in the image";
    return "left alone: not mended by a repair";
}

// Fixed words for programs that read the JSON; the sentence from action_text() goes out beside
// them as a member of its own.
const char* action_word(RepairAction action)
{
    switch (action) {
    case RepairAction::FreeClusters: return "free_clusters";
    case RepairAction::CopyFat: return "copy_fat";
    case RepairAction::LeftAlone: break;
    }
    return "left_alone";
}

// The exit status of a run: what was mended, and whether anything is left.
int status_of(const RepairPlan& plan, bool repaired, bool left)
{
    // This test has to come first: check() passes `left` as true whenever nothing was written, on
    // a disk without problems too, which would otherwise give 4 instead of 0.
    if (plan.problems.empty()) return EXIT_CLEAN;
    return (repaired ? EXIT_MENDED : 0) | (left ? EXIT_LEFT : 0);
}

// What the command line asked for. `image` stays null until main() has made sure that there is
// exactly one operand, and the functions below use it without a test.
struct Run {
    const char* image = nullptr;
    int disk_number = 1;
    bool repair = false;
    bool json = false;
};

// Serves each outcome of check(), so a reader finds the same members after a failure: an empty
// plan gives an empty "problems" array, and an empty `error` becomes null. `status` is what
// check() returns; main() may still add 8 to the exit status when the output fails.
void print_json(const Run& run, const RepairPlan& plan, bool repaired, int status, const std::string& error)
{
    tools::JsonWriter json(stdout);
    json.begin_object();
    json.member("version", JSON_VERSION);
    json.member("image", std::string(run.image));
    json.member("disk", run.disk_number);
    json.key("error");
    if (error.empty()) json.null();
    else json.string(error);
    json.key("problems");
    json.begin_array();
    for (const ProblemRepair& r : plan.problems) {
        json.begin_object();
        json.member("kind", std::string(kind_word(r.problem->kind)));
        json.member("message", r.problem->message);
        json.member("action", std::string(action_word(r.action)));
        json.member("action_text", action_text(r, plan));
        json.key("freed");
        json.begin_array(true);
        for (int c : r.freed) json.number(c);
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.flag("repair_asked", run.repair);
    json.flag("repaired", repaired);
    json.member("status", status);
    json.end_object();
    std::fputc('\n', stdout);
}

// Opens, checks, plans and, with --repair, writes. The plan is made once, before the write, and
// the disk is not checked again afterwards, so the status of a repair rests on plan.mends_all()
// and not on a second look.
int check(const Run& run)
{
    // Write access is asked for only with --repair; a plain check must also work on a file that
    // can only be read.
    const Access access = run.repair ? Access::ReadWrite : Access::ReadOnly;
    StoreOpener files;
    std::optional<DiskImage> image = tools::open_image(COMMAND_LINE, files, run.image, run.disk_number, access);
    std::optional<BasicDisk> disk;
    // The image is moved into the disk, so only `disk` may be used from here on. If the open
    // failed, `disk` stays empty as well, and the one test below covers both failures.
    if (image) disk = tools::basic_disk_of(COMMAND_LINE, run.image, std::move(*image));
    if (!disk) {
        if (run.json) print_json(run, {}, false, EXIT_CANNOT_CHECK, "the disk cannot be checked");
        return EXIT_CANNOT_CHECK;
    }
    const DiskCheck found = check_disk(*disk);
    // Has to be tested before a plan is made, so that a disk without a readable FAT ends with 8
    // and is not taken for one with or without problems.
    if (!found.fat_readable) {
        tools::fail(COMMAND_LINE, "%s: no copy of the FAT can be read: not a BASIC disk that can be checked", run.image);
        if (run.json) print_json(run, {}, false, EXIT_CANNOT_CHECK, "no copy of the FAT can be read");
        return EXIT_CANNOT_CHECK;
    }
    const RepairPlan plan = plan_repair(*disk, found);

    if (!run.json) {
        for (const ProblemRepair& r : plan.problems) {
            std::printf("%s: %s\n", run.image, r.problem->message.c_str());
            // The same action text serves both runs: "would free cluster ..." without --repair,
            // "repair: free cluster ..." with it. A problem left alone gets no prefix, as its text
            // already says so.
            std::printf("  %s%s\n", r.action == RepairAction::LeftAlone ? "" : (run.repair ? "repair: " : "would "),
                        action_text(r, plan).c_str());
        }
        // What was found reaches the terminal or the pipe before the disk is written.
        std::fflush(stdout);
    }

    bool repaired = false;
    // A plan with nothing to write leaves `repaired` false even with --repair, so problems that
    // cannot be mended give 4 and not 5.
    if (run.repair && plan.writes()) {
        const DiskResult written = apply_repair(*disk, plan);
        if (written != DiskResult::Ok) {
            tools::fail(COMMAND_LINE, "%s: a write of the FAT failed; copy 1 holds the old table or the repaired one "
                                      "(run morvane-check again)",
                        run.image);
            // The plan is still printed, but with `repaired` false and status 4: after a failed
            // write nothing can be claimed as mended. The summary at the end is skipped.
            if (run.json) print_json(run, plan, false, EXIT_LEFT, "a write of the FAT failed");
            return EXIT_LEFT;
        }
        repaired = true;
    }
    // Without a write all that was found is left, mendable or not; after one, only a plan that
    // mends every problem leaves nothing.
    const bool left = !(repaired && plan.mends_all());
    const int status = status_of(plan, repaired, left);

    if (run.json) {
        print_json(run, plan, repaired, status, "");
    } else if (plan.problems.empty()) {
        std::printf("%s: no problems found\n", run.image);
    } else {
        // Counted from the planned actions, so the number means the same before and after a
        // repair. With three problems, two of them mendable, a repair prints "2 problems mended, 1
        // left" and a plain check "3 problems, 2 of them mended by --repair". The last message
        // also serves --repair when it had nothing to write.
        int mendable = 0;
        for (const ProblemRepair& r : plan.problems)
            if (r.action != RepairAction::LeftAlone) ++mendable;
        const int count = static_cast<int>(plan.problems.size());
        if (repaired)
            std::printf("%s: %d problem%s mended, %d left\n", run.image, mendable, mendable == 1 ? "" : "s",
                        count - mendable);
        else if (mendable > 0)
            std::printf("%s: %d problem%s, %d of them mended by --repair; nothing was written\n", run.image, count,
                        count == 1 ? "" : "s", mendable);
        else
            std::printf("%s: %d problem%s, none mended by a repair; nothing was written\n", run.image, count,
                        count == 1 ? "" : "s");
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    Run run;
    std::optional<int> disk;
    const tools::Option options[] = {tools::disk_option(disk), tools::flag("repair", 0, run.repair),
                                     tools::flag("json", 0, run.json)};
    std::vector<const char*> operands;
    // A negative status means that the run goes on. Each test below asks for it first, so the
    // first error is the only one reported and a run that is already settled is not judged again.
    int status = tools::read_arguments(COMMAND_LINE, argc, argv, options, operands);
    if (status < 0 && operands.empty()) status = tools::usage_error(COMMAND_LINE, "no image given", "");
    if (status < 0 && operands.size() > 1)
        status = tools::usage_error(COMMAND_LINE, "more than one image given: ", operands[1]);
    if (status >= 0) return tools::finish_output(COMMAND_LINE, status);
    run.image = operands[0];
    run.disk_number = disk.value_or(1);
    // The result is kept apart from the state of the output, so that neither hides the other: a
    // repair that gave 1 but could not print ends with 1 | 8 = 9.
    const int result = check(run);
    // Output that cannot be written is a run that cannot say what it found: an operational error
    // beside what was mended or left.
    return tools::finish_output(COMMAND_LINE, EXIT_CLEAN) != EXIT_CLEAN ? (result | EXIT_CANNOT_CHECK) : result;
}
