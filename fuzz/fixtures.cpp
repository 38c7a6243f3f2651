/*
 * Builds the harnesses' sample programs and small blank disks from the test builders.
 */
#include "fuzz/fixtures.h"

#include <string>

#include "tests/support/cmt_builder.h"

namespace fuzz {

using fixture::Bytes;

Bytes tokenised_program(int lines) { return fixture::print_program(lines, "HELLO"); }

Bytes text_program(int lines) { return fixture::text_program(lines, "HELLO"); }

fixture::BlankDisk compact_disk(fixture::Media media, int cylinders)
{
    const fixture::Layout& l = fixture::layout_of(media);
    fixture::BlankDisk disk(media);
    for (int c = cylinders; c < l.cylinders; ++c)
        for (int h = 0; h < 2; ++h) {
            // The directory track stays even when its cylinder lies past the limit, since the
            // directory and FAT are on it.
            if (c == l.dir_cylinder && h == l.dir_head) continue;
            for (int s = 1; s <= l.sectors_per_track; ++s) disk.drop_sector(c, h, s);
        }
    return disk;
}

}  // namespace fuzz
