// BASIC file names on a disk: which file a typed name means, and which names a new file may
// take by the machine's rules. The typed text becomes a key through parse_display_name
// (common/text/names.h).
#pragma once

#include <optional>
#include <vector>

#include "common/n88_file.h"
#include "disk/basic_disk.h"

// What a typed name means on a disk, for every command that looks a file up by name: the live
// entry (behind the end mark too) whose 9 bytes are the key; else the one whose bytes match the
// key when the case of the ASCII letters A-Z is ignored, since real disks hold lower-case names.
enum class NameMatchKind {
    Exact,
    IgnoringCase,  // one entry matches but for case
    Ambiguous,     // none matches exactly, two or more but for case: no file is meant
    None,
    Unreadable,    // a directory sector cannot be read, and no entry read holds the key exactly
};

struct NameMatch {
    NameMatchKind kind = NameMatchKind::None;
    std::optional<NameKey> key;   // the file's name as the disk holds it (Exact, IgnoringCase)
    std::vector<NameKey> names;   // the names that match but for case (Ambiguous), in slot order
};

NameMatch match_name(BasicDisk& disk, const NameKey& typed);

// Why a key is not a name a new file may take.
enum class [[nodiscard]] NameCheck {
    Ok,
    Empty,         // the name part is blank (a key beginning with a space)
    BadByte,       // a control byte 0x00-0x1F, 0x7F, ':' or a first byte 0xFF
    DotInName,     // the machine reads a '.' as the start of the extension
};

// Whether the machine accepts the key as the name of a file: no byte the facts of N88-BASIC
// forbid (0x00-0x1F, 0x7F, ':'), not beginning with 0xFF or a space, no '.' in the 6-byte name.
NameCheck check_new_name(const NameKey& key);
