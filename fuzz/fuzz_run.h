// What the three fuzz harnesses share: files held in memory that the tool opens by path, a run of
// the conversion in this process with its console output caught, and the checks made on the disk
// image after every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/d88_builder.h"

namespace fuzz {

using fixture::Bytes;

// A file in memory (memfd) that can be opened by its path like any file.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void assign(const std::uint8_t* bytes, std::size_t size);
    void assign(const Bytes& bytes) { assign(bytes.data(), bytes.size()); }
    Bytes contents() const;
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// One run of a harness whose input is the tape (named tape_name, for its extension only): the disk
// is a fixed consistent 2D disk that already holds a file named SAMPLE, so that numbered names
// come into play, and that holds the first ten cylinders, room for the largest file a tape can
// give. The checks of check_tape_run follow.
void run_tape_input(const char* tape_name, const std::uint8_t* data, std::size_t size);

// Runs `morvane TAPE DISK` in this process and returns what it printed.
std::string run_morvane(const MemoryFile& tape, const MemoryFile& disk);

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
