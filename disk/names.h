// BASIC file names as the tools take them on the command line: NAME or NAME.EXT as morvane-ls
// shows them (display_name), read back into the 9 bytes of a directory entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/basic_disk.h"
#include "disk/listing_text.h"

// The key of the name as display_name writes it: printable ASCII as it is, "\\" for the byte
// 0x5C, "\xNN" (hex digits of either case) for the byte NN, the half-width katakana U+FF61-U+FF9F
// for 0xA1-0xDF. The first '.' typed as itself ends the name (at most 6 bytes) and starts the
// extension (at most 3 bytes); a dot inside the name is typed "\x2E". Both parts are padded with
// spaces, so trailing spaces need not be typed. Nothing for an empty text, any other character,
// a backslash that starts neither form, or a part that is too long.
std::optional<NameKey> parse_display_name(std::string_view text);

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
