/*
 * Opens a D88 image by path, turns it into a BASIC disk and checks it before a command may read or
 * write it. An image is opened first, then matched to a layout by its media type, then checked;
 * reading and writing differ in which refusals stop them. Failures are reported through fail and
 * come back as an empty optional, so a caller only tests the result. The rest turns typed names
 * into keys, matches them against the directory and words disk results, with similar names
 * suggested for a missing file.
 */
#include "tools/disk_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "disk/check.h"

#include "disk/d88_image.h"
#include "common/text/names.h"
#include "disk/names.h"
#include "disk/refusal.h"

namespace tools {

namespace {

std::optional<BasicDisk> open_disk(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number,
                                   Access access)
{
    std::optional<DiskImage> image = open_image(tool, files, path, disk_number, access);
    if (!image) return std::nullopt;
    return basic_disk_of(tool, path, std::move(*image));
}

// The refusal, with what gives it: the first problem of its kind that the check found.
void report_refusal(const CommandLine& tool, const char* path, const DiskCheck& check, Refusal refusal)
{
    // With no cause found the message goes out without a reason after it.
    const Problem* cause = refusal_cause(check, refusal);
    const std::string why = cause ? ": " + cause->message : "";
    switch (refusal) {
    case Refusal::None: break;
    case Refusal::WriteProtected:
        fail(tool, "%s: the disk is write-protected (its D88 header's byte 0x1A is set); nothing was written", path);
        break;
    case Refusal::NotBasicDisk: fail(tool, "%s: not an N88-BASIC disk image%s; nothing was written", path, why.c_str()); break;
    case Refusal::Damaged:
        fail(tool, "%s: the directory or the FAT is damaged%s; nothing was written (morvane-ls shows every problem)", path,
             why.c_str());
        break;
    }
}

}  // namespace

std::optional<DiskImage> open_image(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number,
                                    Access access)
{
    // Said before the open, because an open for writing can block until another tool lets go of
    // its lock and would otherwise wait in silence.
    say_when_waiting_for_lock(tool, path, access);
    OpenedImage opened = DiskImage::open_reporting(files, path, access, disk_number);
    if (!opened.image) {
        switch (opened.error) {
        case OpenError::IsDirectory: fail(tool, "%s: is a directory, not a D88 disk image", path); break;
        case OpenError::NoSuchDisk: fail(tool, "%s: the file holds no disk %d", path, disk_number); break;
        case OpenError::CannotOpen: fail(tool, "%s: cannot open: %s", path, std::strerror(opened.system_error)); break;
        }
    }
    // The image is a member, so it is moved out explicitly; after a failed open it is empty, and
    // so is what the caller gets.
    return std::move(opened.image);
}

std::optional<BasicDisk> basic_disk_of(const CommandLine& tool, const char* path, DiskImage image)
{
    // Read before the image is moved into the BasicDisk: when no disk comes back, the message
    // below still needs it.
    const std::uint8_t media_type = image.media_type();
    std::optional<BasicDisk> disk = BasicDisk::open(std::move(image));
    if (!disk)
        fail(tool, "%s: media type 0x%02X is not one of the BASIC disks this tool knows (0x00 2D, 0x20 2HD)", path,
             media_type);
    return disk;
}

std::optional<BasicDisk> open_for_reading(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number)
{
    std::optional<DiskImage> image = open_image(tool, files, path, disk_number, Access::ReadOnly);
    if (!image) return std::nullopt;
    return basic_disk_for_reading(tool, path, std::move(*image));
}

std::optional<BasicDisk> basic_disk_for_reading(const CommandLine& tool, const char* path, DiskImage image)
{
    std::optional<BasicDisk> disk = basic_disk_of(tool, path, std::move(image));
    if (!disk) return disk;
    const DiskCheck check = check_disk(*disk);
    // Only this refusal stops a reader; Damaged and WriteProtected fall through to the return of
    // the disk.
    if (write_refusal(check) == Refusal::NotBasicDisk) {
        const Problem* cause = refusal_cause(check, Refusal::NotBasicDisk);
        // The joined string is a temporary that lives to the end of the whole call, so its c_str()
        // stays valid while fail uses it.
        fail(tool, "%s: not an N88-BASIC disk image%s", path, cause ? (": " + cause->message).c_str() : "");
        return std::nullopt;
    }
    return disk;
}

std::optional<BasicDisk> open_for_writing(const CommandLine& tool, StoreOpener& files, const char* path, int disk_number)
{
    std::optional<BasicDisk> disk = open_disk(tool, files, path, disk_number, Access::ReadWrite);
    if (!disk) return disk;
    // The check runs on the disk already opened for writing, and that same object is returned, so
    // the command writes to what was checked.
    const DiskCheck check = check_disk(*disk);
    const Refusal refusal = write_refusal(check);
    if (refusal == Refusal::None) return disk;
    report_refusal(tool, path, check, refusal);
    return std::nullopt;
}

std::optional<NameKey> name_operand(const CommandLine& tool, const char* text)
{
    std::optional<NameKey> key = parse_display_name(text);
    if (!key) fail(tool, "'%s' is not a file name as morvane-ls shows one: %s", text, display_name_fault(text).c_str());
    return key;
}

std::optional<NameKey> file_name_on_disk(const CommandLine& tool, const char* image, BasicDisk& disk,
                                         const NameKey& typed)
{
    const NameMatch match = match_name(disk, typed);
    if (match.key) return match.key;
    // With no match the typed key goes back unchanged, so an empty result has one meaning here:
    // the name was ambiguous and has been reported.
    if (match.kind != NameMatchKind::Ambiguous) return typed;
    std::string names;
    for (std::size_t i = 0; i < match.names.size(); ++i) {
        // Two names are joined as 'A' and 'B', three as 'A', 'B' and 'C': at i = 2 of 3, i + 1
        // equals the size and the separator becomes the word.
        if (i > 0) names += i + 1 == match.names.size() ? " and " : ", ";
        names += quoted(match.names[i]);
    }
    fail(tool, "%s: %s is not on the disk, and %s differ from it only in case; give one of them exactly", image,
         quoted(typed).c_str(), names.c_str());
    return std::nullopt;
}

bool accept_new_name(const CommandLine& tool, const NameKey& key, const std::string& what)
{
    const char* why = nullptr;
    switch (check_new_name(key)) {
    case NameCheck::Ok: return true;
    case NameCheck::Empty: why = "it is empty or begins with a space"; break;
    case NameCheck::BadByte:
        why = "it holds a byte the machine does not take in a name (0x00-0x1F, 0x7F, ':', or 0xFF first)";
        break;
    case NameCheck::DotInName: why = "a '.' among its first six bytes would start its extension"; break;
    }
    fail(tool, "%s is not a valid file name: %s", what.c_str(), why);
    return false;
}

std::optional<NameKey> new_name_operand(const CommandLine& tool, const char* text)
{
    std::optional<NameKey> key = name_operand(tool, text);
    // A name that cannot be parsed skips the second check, since name_operand has already reported
    // it, and the empty key is returned below.
    if (key && !accept_new_name(tool, *key, std::string("'") + text + "'")) return std::nullopt;
    return key;
}

std::string quoted(const NameKey& key)
{
    std::string text(1, '\'');
    text += display_name(key);
    text += '\'';
    return text;
}

const char* result_text(DiskResult result)
{
    switch (result) {
    case DiskResult::Ok: return "done";
    case DiskResult::SectorNotFound:
    case DiskResult::WriteFailed: return "a sector could not be read or written";
    case DiskResult::DiskFull: return "the disk is full";
    case DiskResult::DirectoryFull: return "the directory is full";
    case DiskResult::NotFound: return "no such file on the disk";
    case DiskResult::NameExists: return "a file of that name is on the disk";
    case DiskResult::BadName: return "not a name a file can take";
    case DiskResult::BadSize: return "there is nothing to store";
    case DiskResult::BadChain: return "its cluster chain is damaged (morvane-ls shows how)";
    }
    // Reached only by a value outside the enumerators listed; the switch has no default, so a
    // compiler that checks enum switches can point out a result added without its text.
    return "failed";
}

namespace {

std::string folded(std::string text)
{
    // Only ASCII letters change; bytes from 0x80 up stay as they are, so the pieces of a
    // multi-byte UTF-8 character are not altered.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// At most one character inserted, removed or changed.
bool one_edit_apart(const std::string& a, const std::string& b)
{
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    // longer is at least as long as shorter, so the unsigned difference cannot wrap.
    if (longer.size() - shorter.size() > 1) return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    if (shorter.size() == longer.size()) return shorter.compare(i + 1, std::string::npos, longer, i + 1, std::string::npos) == 0;
    // One extra character: for AB.C and ABX.C the loop stops at i = 2, and the .C from 2 in the
    // shorter equals the .C from 3 in the longer.
    return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

}  // namespace

std::string lookup_text(BasicDisk& disk, const NameKey& typed, DiskResult result)
{
    std::string text = result_text(result);
    if (result != DiskResult::NotFound) return text;
    constexpr std::size_t MOST = 3;
    const std::string want = folded(display_name(typed));
    std::vector<std::string> near;
    for (const FileInfo& f : check_disk(disk).files) {
        // Entries past the directory's end mark are left out because find_entry stops at that
        // mark, so suggesting them would offer names it does not find.
        if (f.after_end || near.size() == MOST) continue;
        const std::string name = folded(display_name(f.key));
        // Compares the name bytes of the raw keys and ignores the extension, so typing HELLO.002
        // suggests HELLO.001.
        const bool same_name_part = std::equal(f.key.begin(), f.key.begin() + DIR_NAME_BYTES, typed.begin(), [](std::uint8_t x, std::uint8_t y) {
            return folded(std::string(1, static_cast<char>(x))) == folded(std::string(1, static_cast<char>(y)));
        });
        if (same_name_part || one_edit_apart(name, want)) near.push_back(quoted(f.key));
    }
    if (near.empty()) return text;
    text += "; near it: ";
    for (std::size_t i = 0; i < near.size(); ++i) text += (i > 0 ? ", " : "") + near[i];
    return text;
}

}  // namespace tools
