#include "tests/support/faulty_image_io.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

#include "disk/image_io.h"

namespace fixture {

namespace {

std::uint64_t fail_at = 0;
std::uint64_t seen = 0;
bool failed = false;

}  // namespace

void fail_nth_write(std::uint64_t n)
{
    fail_at = n;
    seen = 0;
    failed = false;
}

std::uint64_t writes_seen() { return seen; }

bool write_failed() { return failed; }

}  // namespace fixture

// The same transfers as the shipped ones, but every write is counted and the chosen one refused.
bool image_read(int fd, void* dest, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<unsigned char*>(dest);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool image_write(int fd, const void* src, std::size_t n, std::uint64_t offset)
{
    ++fixture::seen;
    if (fixture::seen == fixture::fail_at) {
        fixture::failed = true;
        return false;
    }
    auto* p = static_cast<const unsigned char*>(src);
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}
