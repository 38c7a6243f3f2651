// Whole positioned transfers on a file descriptor: a transfer cut short is carried on until all
// bytes have moved, and one that the system refuses, or that meets the end of the file, fails.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

inline bool read_all_at(int fd, void* dest, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<unsigned char*>(dest);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

inline bool write_all_at(int fd, const void* src, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<const unsigned char*>(src);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}
