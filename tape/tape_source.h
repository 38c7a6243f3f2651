// A tape file opened for reading: a file that can be read at any offset, owned for as long as the
// value lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class TapeSource {
public:
    // The file opened for reading as it is. The readers find T88 records by their offset and a
    // raw stream is read from its first byte after the signature test, so a tape must be a
    // regular file: a directory, a FIFO, a device or a socket gives nothing, as a file that
    // cannot be opened does. The open never waits (a FIFO without a writer included).
    static std::optional<TapeSource> open(const char* path);

    TapeSource(TapeSource&& other) noexcept;
    TapeSource& operator=(TapeSource&& other) noexcept;
    TapeSource(const TapeSource&) = delete;
    TapeSource& operator=(const TapeSource&) = delete;
    ~TapeSource();

    // Copies up to n bytes from offset into dest and returns how many there were: fewer at the
    // end of the file, or where it cannot be read.
    std::size_t read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) const;

private:
    explicit TapeSource(int fd) : fd_(fd) {}
    int fd_ = -1;
};
