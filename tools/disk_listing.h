// What a D88 file holds, as morvane-ls shows it: for each disk its D88 header, its layout, the
// checks' files and problems, its ID sector and the dialect of each tokenised program; or why the
// file is no D88 image at all (a T88 tape, too short, a directory, ...). Built from a path, or
// from a byte store for a front end that holds the image in memory; the renderers
// (disk_listing_output.h) only show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basic/tokens.h"
#include "common/byte_store.h"
#include "disk/disk.h"
#include "disk/id_sector.h"

// What the D88 header of a disk says, shown whether or not its BASIC disk can be listed.
struct DiskHeader {
    std::vector<std::uint8_t> name;  // up to its first zero byte
    std::uint8_t write_protect = 0;
    std::uint8_t media_type = 0;
};

struct DiskListing {
    int number = 1;
    std::optional<DiskHeader> header;     // none when the disk could not be opened
    const char* media = nullptr;          // "2D" or "2HD"; none for a media type without a BASIC layout
    std::optional<DiskGeometry> geometry;
    std::optional<DiskCheck> check;       // what the checks found, when they could run
    IdSector id;                          // the ID sector: blank, an auto-start command, ...
    std::optional<std::string> error;     // why the disk's directory cannot be listed
    // For each of check->files: the dialect a tokenised program's first link shows; nothing for
    // another kind of file or a first sector that cannot be read.
    std::vector<std::optional<Dialect>> dialects;

    bool consistent() const { return !error && check && check->problems.empty(); }

    // Every BASIC disk's FAT reserves the clusters of the directory track. When the FAT in use does
    // not, the track holds something else (a boot disk's unformatted track, another system's
    // filler), and its entries would be phantom files: none are listed.
    bool directory_listed() const;

    // The problems to show. Those of the entries of a directory that is not listed, and the lost
    // clusters that their chains leave, tell of phantom files only: they are left out.
    std::vector<Problem> shown_problems() const;

    // What a tool that writes would say of the disk: the same decision morvane makes.
    Refusal refusal() const;
    // The same from what the disk holds, its write-protect flag aside.
    Refusal content_refusal() const;
};

struct ImageListing {
    std::string path;                   // the image as it was named
    int disk_count = 0;                 // 0 when the file is no D88 image
    std::optional<std::string> error;   // why the file cannot be read as a D88 image at all
    // The fixed word for scripts that names it: the check's word when it has one, or
    // not_found, cannot_open, tape_image, no_such_disk.
    std::optional<std::string> error_kind;
    std::vector<DiskListing> disks;     // the disks listed, in file order

    bool consistent() const;
};

// Opens the file at path read-only, with a shared lock held while it is listed, and lists disk
// `only`, or every disk when none is asked for. A path that is no regular file is not opened: a
// FIFO without a writer would keep the open waiting.
ImageListing list_image(const char* path, std::optional<int> only);

// The same over the bytes a store holds, named `path` in the listing; the store is only read.
ImageListing list_image(const ByteStore& image, std::string path, std::optional<int> only);
