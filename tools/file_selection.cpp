/*
 * Turns the operands of a command into names that are in the disk's directory. select_files sends
 * each operand one of two ways: patterns go to files_matching, which compares them with every live
 * entry, and plain names are resolved and looked up one at a time. Both ways feed one list without
 * duplicates. A failed operand does not stop the loop, so one run reports them all, but a single
 * failure voids the whole selection.
 */
#include "tools/file_selection.h"

#include <algorithm>
#include <cstring>
#include <fnmatch.h>

#include "common/text/names.h"
#include "tools/disk_access.h"

namespace tools {

bool is_pattern(const char* operand) { return std::strpbrk(operand, "*?[") != nullptr; }

bool name_matches(const NameKey& key, const char* pattern, bool ignore_case)
{
    // Neither FNM_PATHNAME nor FNM_PERIOD is set, so a "*" also matches a slash or a leading dot,
    // which are ordinary characters in these names.
    const int flags = FNM_NOESCAPE | (ignore_case ? FNM_CASEFOLD : 0);
    return ::fnmatch(pattern, display_name(key).c_str(), flags) == 0;
}

std::optional<std::vector<NameKey>> files_matching(BasicDisk& disk, const char* pattern)
{
    std::vector<NameKey> live;
    bool unreadable = false;
    disk.for_each_slot([&](const DirectorySlot& slot) {
        // Null bytes stand for a sector that could not be read. The names gathered so far are then
        // dropped, as a match over part of the directory could silently miss files.
        if (!slot.bytes) {
            unreadable = true;
            return true;
        }
        if (slot.bytes[0] != DIR_END && slot.bytes[0] != DIR_DELETED) live.push_back(decode_directory_entry(slot.bytes).name);
        return false;
    });
    if (unreadable) return std::nullopt;
    // Case is ignored only when the exact pass found nothing: with "a.bas" and "B.BAS" on the
    // disk, "*.bas" takes the first alone, while "b*" falls through to the second pass and finds
    // "B.BAS".
    for (const bool ignore_case : {false, true}) {
        std::vector<NameKey> matched;
        for (const NameKey& key : live)
            if (name_matches(key, pattern, ignore_case)) matched.push_back(key);
        if (!matched.empty()) return matched;
    }
    return std::vector<NameKey>{};
}

std::optional<std::vector<NameKey>> select_files(const CommandLine& tool, const char* image, BasicDisk& disk,
                                                 const std::vector<const char*>& operands)
{
    std::vector<NameKey> chosen;
    bool failed = false;
    // Keeps the first place of a name that several operands mean, so a command never handles one
    // file twice.
    const auto add = [&](const NameKey& key) {
        if (std::find(chosen.begin(), chosen.end(), key) == chosen.end()) chosen.push_back(key);
    };
    for (const char* operand : operands) {
        if (is_pattern(operand)) {
            const std::optional<std::vector<NameKey>> matched = files_matching(disk, operand);
            if (!matched) {
                fail(tool, "%s: a directory sector cannot be read", image);
                failed = true;
            } else if (matched->empty()) {
                fail(tool, "%s: no file matches '%s'", image, operand);
                failed = true;
            } else {
                for (const NameKey& key : *matched) add(key);
            }
            continue;
        }
        const std::optional<NameKey> typed = name_operand(tool, operand);
        const std::optional<NameKey> key = typed ? file_name_on_disk(tool, image, disk, *typed) : std::nullopt;
        if (!key) {
            failed = true;
            continue;
        }
        const FileLookup found = disk.lookup_file(*key);
        if (!found.slot) {
            fail(tool, "%s: %s: %s", image, quoted(*key).c_str(), lookup_text(disk, *key, found.result).c_str());
            failed = true;
            continue;
        }
        add(*key);
    }
    // Returned only now, after every operand has had its message; a partial choice is never handed
    // on.
    if (failed) return std::nullopt;
    return chosen;
}

}  // namespace tools
