// The listing of a D88 file (disk_listing.h), shown two ways: text for people, names escaped and
// columns widened to fit them, or one JSON document with stable keys, names as the machine's
// characters beside their bytes. Both are UTF-8.
#pragma once

#include <cstdio>
#include <string>

#include "tools/disk_listing.h"

// The value of the JSON document's "version" key; it changes only when a key changes meaning or
// goes away. The first shape, one disk and no version key, counts as 1.
constexpr int DISK_JSON_VERSION = 2;

void write_text_listing(std::FILE* out, const ImageListing& listing);
void write_json_listing(std::FILE* out, const ImageListing& listing);

// The auto-start command in the machine's characters, escapes for the bytes it has none for.
std::string auto_start_text(const IdSector& id);

// The one line for standard error on a listing that is not wholly consistent: what failed, each
// disk named when the file holds several.
std::string failure_line(const ImageListing& listing);
