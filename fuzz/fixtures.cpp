#include "fuzz/fixtures.h"

#include <string>

namespace fuzz {

using fixture::Bytes;

Bytes tokenised_program(int lines)
{
    // 10 PRINT"HELLO" and so on: link, line number, PRINT (0x91), a string, the line end.
    Bytes out;
    std::uint16_t address = 0x8021;
    for (int i = 1; i <= lines; ++i) {
        const Bytes body = {0x91, '"', 'H', 'E', 'L', 'L', 'O', '"', 0x00};
        address = static_cast<std::uint16_t>(address + 4 + body.size());
        out.push_back(static_cast<std::uint8_t>(address));
        out.push_back(static_cast<std::uint8_t>(address >> 8));
        out.push_back(static_cast<std::uint8_t>(i * 10));
        out.push_back(static_cast<std::uint8_t>((i * 10) >> 8));
        out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x1A});
    return out;
}

Bytes text_program(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i) text += std::to_string(i * 10) + " PRINT \"HELLO\"\r\n";
    Bytes out(text.begin(), text.end());
    out.push_back(0x1A);
    return out;
}

fixture::BlankDisk compact_disk(fixture::Media media, int cylinders)
{
    const fixture::Layout& l = fixture::layout_of(media);
    fixture::BlankDisk disk(media);
    for (int c = cylinders; c < l.cylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            if (c == l.dir_cylinder && h == l.dir_head) continue;
            for (int s = 1; s <= l.sectors_per_track; ++s) disk.drop_sector(c, h, s);
        }
    return disk;
}

}  // namespace fuzz
