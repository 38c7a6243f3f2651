// What the three fuzz harnesses share: a run of the conversion in this process over a tape and a
// disk held in memory, its console output caught, and the checks made on the disk image after
// every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_store.h"
#include "tests/support/d88_builder.h"

namespace fuzz {

using fixture::Bytes;

// Hands a run its tape and its disk as stores over bytes in memory, whatever names it gives: the
// disk's bytes are changed in place.
class MemoryFiles final : public StoreOpener {
public:
    MemoryFiles(const Bytes& tape, Bytes& disk) : tape_(tape), disk_(disk) {}

    OpenedStore open_image(const char* path, Access access) override;
    std::unique_ptr<ByteStore> open_tape(const char* path) override;

private:
    const Bytes& tape_;
    Bytes& disk_;
};

// One run of a harness whose input is the tape (named tape_name, for its extension only): the disk
// is a fixed consistent 2D disk that already holds a file named SAMPLE, so that numbered names
// come into play, and that holds the first ten cylinders, room for the largest file a tape can
// give. The checks of check_tape_run follow.
void run_tape_input(const char* tape_name, const std::uint8_t* data, std::size_t size);

// Runs `morvane TAPE_NAME disk.d88` in this process over the tape and the disk in memory, the disk
// changed in place, and returns what it printed.
std::string run_morvane(const char* tape_name, const Bytes& tape, Bytes& disk);

// How many files the console shows stored.
int count_stored(const std::string& console);

// Stops the fuzzer with a finding: the check that failed and what it saw.
[[noreturn]] void finding(const char* check, const std::string& detail = "");

// The image has its former length, its D88 header and every sector record header that a search
// can walk over are as they were: a run only ever changes sector data.
void check_structure_kept(const Bytes& before, const Bytes& after);

// The disk problems of a BASIC disk image, empty for a consistent disk: a supported media type,
// every directory and FAT sector a whole 256-byte record that the tool can reach, the three FAT
// copies alike, well-formed chains, no cluster in two files or in none, and nothing but end
// marks after the end of the directory (as on any disk that BASIC formatted and filled).
std::string disk_problems(const Bytes& image);

// Live directory entries of a consistent disk, up to the end mark.
int count_files(const Bytes& image);
// Every live directory entry, the ones behind the end mark too.
int count_live_entries(const Bytes& image);

// The run went to its end: the disk was accepted and the completion line printed.
bool run_finished(const std::string& console);

}  // namespace fuzz

namespace fuzz {

// The checks after a run of a fuzzed tape onto a fixed consistent disk: the image keeps its
// structure and stays consistent, and every file reported stored is a new directory entry.
void check_tape_run(const Bytes& before, const Bytes& after, const std::string& console);

}  // namespace fuzz
