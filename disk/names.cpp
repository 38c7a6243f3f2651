/*
 * Compares a typed key with the live directory entries, and tests a new key against the naming
 * rules. The lookup walks the slots, gathers the near matches and notes sectors it could not read,
 * and settles the kind only after the walk, since one later slot can change the answer.
 */
#include "disk/names.h"

#include "disk/basic_disk.h"

namespace {

constexpr std::uint8_t NAME_SEPARATOR = ':';
constexpr std::uint8_t DELETE_BYTE = 0x7F;

}  // namespace

namespace {

std::uint8_t ascii_upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b; }

// b must point at as many bytes as a key has; no terminator is looked for.
bool same_but_case(const NameKey& a, const std::uint8_t* b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace

NameMatch match_name(BasicDisk& disk, const NameKey& typed)
{
    NameMatch match;
    bool unreadable = false;
    disk.for_each_slot([&](const DirectorySlot& slot) {
        if (!slot.bytes) {
            unreadable = true;
            return false;
        }
        // An end mark is skipped like a deleted entry, not taken as the end of the walk.
        if (slot.bytes[0] == DIR_END || slot.bytes[0] == DIR_DELETED) return false;
        const DirectoryEntry entry = decode_directory_entry(slot.bytes);
        if (entry.name == typed) {
            match.kind = NameMatchKind::Exact;
            match.key = entry.name;
            return true;
        }
        if (same_but_case(typed, slot.bytes + DIR_NAME_AT)) match.names.push_back(entry.name);
        return false;
    });
    // Comes before the unreadable test: an exact match stands even when a sector met earlier could
    // not be read.
    if (match.kind == NameMatchKind::Exact) {
        match.names.clear();
        return match;
    }
    // A sector that cannot be read may hold the exact name, or a second one that matches but for case.
    if (unreadable) match.kind = NameMatchKind::Unreadable;
    else if (match.names.size() == 1) {
        match.kind = NameMatchKind::IgnoringCase;
        match.key = match.names.front();
    } else if (match.names.size() > 1)
        match.kind = NameMatchKind::Ambiguous;
    if (match.kind != NameMatchKind::Ambiguous) match.names.clear();
    return match;
}

NameCheck check_new_name(const NameKey& key)
{
    // Only the first byte counts, so a space followed by letters is Empty too.
    if (key[0] == ' ') return NameCheck::Empty;
    if (key[0] == DIR_END) return NameCheck::BadByte;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t b = key[i];
        if (b < 0x20 || b == DELETE_BYTE || b == NAME_SEPARATOR) return NameCheck::BadByte;
        // A dot in the extension bytes is allowed.
        if (b == '.' && i < DIR_NAME_BYTES) return NameCheck::DotInName;
    }
    return NameCheck::Ok;
}
