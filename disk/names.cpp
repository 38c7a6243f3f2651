#include "disk/names.h"

#include "disk/basic_disk.h"

namespace {

constexpr std::uint8_t NAME_SEPARATOR = ':';
constexpr std::uint8_t DELETE_BYTE = 0x7F;

}  // namespace

NameCheck check_new_name(const NameKey& key)
{
    if (key[0] == ' ') return NameCheck::Empty;
    if (key[0] == DIR_END) return NameCheck::BadByte;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t b = key[i];
        if (b < 0x20 || b == DELETE_BYTE || b == NAME_SEPARATOR) return NameCheck::BadByte;
        if (b == '.' && i < DIR_NAME_BYTES) return NameCheck::DotInName;
    }
    return NameCheck::Ok;
}
