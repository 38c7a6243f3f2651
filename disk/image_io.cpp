/*
 * Carries positioned reads and writes to the whole-transfer loops and flushes written data,
 * starting the flush again when a signal interrupts it.
 */
#include "disk/image_io.h"

#include "disk/posix_io.h"

#include <cerrno>
#include <unistd.h>

bool image_read(int fd, void* dest, std::size_t n, std::uint64_t offset) { return read_all_at(fd, dest, n, offset); }

bool image_write(int fd, const void* src, std::size_t n, std::uint64_t offset)
{
    return write_all_at(fd, src, n, offset);
}

bool image_sync(int fd)
{
    while (::fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}
