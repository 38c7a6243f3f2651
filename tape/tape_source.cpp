// The tape file through positioned reads on its descriptor.

#include "tape/tape_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

std::optional<TapeSource> TapeSource::open(const char* path)
{
    // Opened without blocking, so that a FIFO without a writer does not hold the run; only a
    // regular file is a tape, and its reads then block as usual.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    TapeSource tape(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    return tape;
}

TapeSource::TapeSource(TapeSource&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TapeSource& TapeSource::operator=(TapeSource&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TapeSource::~TapeSource()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TapeSource::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, dest + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}
