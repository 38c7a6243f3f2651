// The positioned transfers through which the disk side reaches the image file. They live in a
// library of their own so that a test can link a version that fails chosen transfers.
#pragma once

#include <cstddef>
#include <cstdint>

// True when all n bytes were read from offset.
bool image_read(int fd, void* dest, std::size_t n, std::uint64_t offset);
// True when all n bytes were written at offset: a write the system refuses, or cuts short,
// shows here and not later.
bool image_write(int fd, const void* src, std::size_t n, std::uint64_t offset);
// True when every write made on fd so far has reached the medium (fdatasync).
bool image_sync(int fd);
