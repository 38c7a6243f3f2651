// The planner: names, then the checks every store makes (check_new_file), over the real disk, a
// model of it or of an empty one.

#include "plan/planner.h"

#include <algorithm>

namespace {

PlanOutcome outcome_of(DiskResult result)
{
    switch (result) {
    case DiskResult::Ok: return PlanOutcome::Stored;
    case DiskResult::DiskFull: return PlanOutcome::DiskFull;
    case DiskResult::DirectoryFull: return PlanOutcome::DirectoryFull;
    case DiskResult::NameExists: return PlanOutcome::NameTaken;
    case DiskResult::BadName: return PlanOutcome::BadName;
    case DiskResult::BadSize: return PlanOutcome::NoData;
    default: return PlanOutcome::WriteFailed;
    }
}

DiskName as_is(const TapeFileName& name)
{
    DiskName out{};
    std::copy(name.begin(), name.end(), out.begin());
    return out;
}

}  // namespace

void Planner::Directory::read(BasicDisk& disk)
{
    slots_.clear();
    disk.for_each_slot([this](const DirectorySlot& slot) {
        Slot s{slot.bytes != nullptr, {}};
        if (slot.bytes) std::copy_n(slot.bytes + DIR_NAME_AT, s.key.size(), s.key.begin());
        slots_.push_back(s);
        return false;
    });
}

// As BasicDisk::find_anywhere: a live entry before or after the end mark, up to a sector that cannot
// be read.
SlotLookup Planner::Directory::name_slot(const NameKey& key) const
{
    if (unlimited_) return names_.contains(key) ? SlotLookup{DiskResult::Ok, 0} : SlotLookup{DiskResult::NotFound, std::nullopt};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (!s.readable) return {DiskResult::SectorNotFound, std::nullopt};
        if (s.key[0] == DIR_END || s.key[0] == DIR_DELETED) continue;
        if (s.key == key) return {DiskResult::Ok, static_cast<SlotIndex>(i)};
    }
    return {DiskResult::NotFound, std::nullopt};
}

// As BasicDisk::find_free_entry: the first deleted slot or end mark.
SlotLookup Planner::Directory::free_slot() const
{
    if (unlimited_) return {DiskResult::Ok, 0};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (!s.readable) return {DiskResult::SectorNotFound, std::nullopt};
        if (s.key[0] == DIR_END || s.key[0] == DIR_DELETED) return {DiskResult::Ok, static_cast<SlotIndex>(i)};
    }
    return {DiskResult::DirectoryFull, std::nullopt};
}

void Planner::Directory::take(SlotIndex slot, const NameKey& key)
{
    if (unlimited_)
        names_.insert(key);
    else
        slots_[static_cast<std::size_t>(slot)].key = key;
}

Planner::Planner(BasicDisk& disk, TapeKind kind, PlanMode mode)
    : disk_(&disk), kind_(kind), mode_(mode), directory_(false), fat_(disk.fat())
{
    directory_.read(disk);
}

Planner::Planner(TapeKind kind) : kind_(kind), directory_(true) {}

ProgramPlan Planner::plan(const TapeProgram& program)
{
    const ProgramPlan plan = decide(program);
    ++totals_.programs;
    ++totals_.by_outcome[static_cast<std::size_t>(plan.outcome)];
    return plan;
}

ProgramPlan Planner::decide(const TapeProgram& program)
{
    ProgramPlan plan;
    switch (program.ending) {
    case TapeEnding::NoData: plan.outcome = PlanOutcome::NoData; break;
    case TapeEnding::CutShort:
        plan.outcome = PlanOutcome::CutShort;
        // morvane reports a raw program cut short as failed under its name; a T88 file's line
        // is left open.
        if (kind_ == TapeKind::RawCmt) plan.name = as_is(program.name);
        break;
    case TapeEnding::TooLong:
        plan.outcome = PlanOutcome::TooLong;
        plan.name = name_for(program.name, plan.numbered);
        break;
    case TapeEnding::Complete:
        plan.name = name_for(program.name, plan.numbered);
        store(program, plan);
        break;
    }
    return plan;
}

// T88: the first form of the padded name that no live entry holds; raw CMT: the name as it is.
DiskName Planner::name_for(const TapeFileName& tape_name, bool& numbered) const
{
    if (kind_ == TapeKind::RawCmt) return as_is(tape_name);
    const DiskName name = choose_disk_name(tape_name.data(), [this](const char* candidate) {
        return directory_.name_slot(make_name_key(candidate)).slot.has_value();
    });
    // Only a numbered form holds a dot: the padded tape name is six characters.
    numbered = name[DIR_NAME_BYTES] == '.';
    return name;
}

void Planner::store(const TapeProgram& program, ProgramPlan& plan)
{
    const NameKey key = make_name_key(plan.name->data());
    const DiskGeometry geometry = disk_ ? disk_->geometry() : DiskGeometry{};
    const std::int32_t free = disk_ ? count_free_clusters(geometry, mode_ == PlanMode::Store ? disk_->fat() : fat_) : 0;
    if (program.data.size() <= static_cast<std::size_t>(INT32_MAX))
        plan.clusters_needed = clusters_needed(geometry, static_cast<std::int32_t>(program.data.size()));
    plan.clusters_free = free;
    const SlotLookup slot = check_new_file(key, program.data.size(), free, geometry,
                                           [&] { return directory_.name_slot(key); }, [&] { return directory_.free_slot(); });
    if (!slot.slot) {
        plan.outcome = outcome_of(slot.result);
        return;
    }
    if (disk_ && mode_ == PlanMode::Store) {
        const DiskResult written = disk_->write_new_file(*slot.slot, key, program.attribute, program.data, program.tail);
        plan.outcome = outcome_of(written);
        // A store that failed may have left its slot in any state: the directory is read again.
        if (written != DiskResult::Ok) {
            directory_.read(*disk_);
            return;
        }
    } else if (disk_) {
        // A dry run over a real disk: a store that would find a sector it may not write writes
        // nothing; one that would not takes the lowest free clusters of the model.
        if (disk_->unwritable_for_store(fat_, static_cast<std::int32_t>(program.data.size()), *slot.slot)) {
            plan.outcome = PlanOutcome::WriteFailed;
            return;
        }
        for (std::int32_t n = 0; n < plan.clusters_needed; ++n) {
            const std::uint8_t cluster = first_free_cluster(disk_->geometry(), fat_);
            fat_[cluster] = FAT_RESERVED;
        }
    }
    directory_.take(*slot.slot, key);
}
