#include "tests/support/faulty_image_io.h"

#include "disk/image_io.h"
#include "disk/posix_io.h"

#include <unistd.h>

namespace fixture {

namespace {

std::uint64_t fail_at = 0;
bool fail_after = false;  // every write from fail_at on is refused
std::uint64_t exit_at = 0;
std::uint64_t seen = 0;
bool failed = false;

}  // namespace

void fail_nth_write(std::uint64_t n)
{
    fail_at = n;
    fail_after = false;
    exit_at = 0;
    seen = 0;
    failed = false;
}

void exit_at_nth_write(std::uint64_t n)
{
    fail_at = 0;
    fail_after = false;
    exit_at = n;
    seen = 0;
    failed = false;
}

void fail_writes_from(std::uint64_t n)
{
    fail_nth_write(n);
    fail_after = true;
}

std::uint64_t writes_seen() { return seen; }

bool write_failed() { return failed; }

}  // namespace fixture

// The same transfers as the shipped ones, but every write is counted and the chosen one refused,
// or the process ended in its place.
bool image_read(int fd, void* dest, std::size_t n, std::uint64_t offset) { return read_all_at(fd, dest, n, offset); }

bool image_write(int fd, const void* src, std::size_t n, std::uint64_t offset)
{
    ++fixture::seen;
    if (fixture::seen == fixture::exit_at) ::_exit(fixture::STOPPED_AT_WRITE);
    if (fixture::fail_at != 0 && (fixture::seen == fixture::fail_at || (fixture::fail_after && fixture::seen > fixture::fail_at))) {
        fixture::failed = true;
        return false;
    }
    return write_all_at(fd, src, n, offset);
}

// A barrier makes nothing more durable in a test: the image is read back through the same cache.
bool image_sync(int) { return true; }
