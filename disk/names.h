// Which names a new file may take on a BASIC disk, by the machine's rules.
#pragma once

#include "common/n88_file.h"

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
