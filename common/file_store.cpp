// A file through positioned transfers on its descriptor.

#include "common/file_store.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

FileIdentity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Blocking again once open: the transfers are positioned and wait as reads of a file do.
bool clear_nonblock(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

OpenedStore FileStore::open(const char* path, Access access)
{
    OpenedStore result;
    auto failed = [&](StoreError error) {
        result.error = error;
        result.system_error = errno;
        return std::move(result);
    };
    const bool read_only = access == Access::ReadOnly;
    for (;;) {
        // Opened without blocking, so that a FIFO given as the image (which no D88 disk is) cannot
        // hang the open waiting for a writer.
        UniqueFd fd(::open(path, (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK));
        // A directory opened for update fails with EISDIR before the fstat below could tell.
        if (!fd) return failed(errno == EISDIR ? StoreError::IsDirectory : StoreError::CannotOpen);
        if (!clear_nonblock(fd.get())) return failed(StoreError::CannotOpen);
        // Held as long as the store is open, so that two runs on one image take turns.
        while (::flock(fd.get(), read_only ? LOCK_SH : LOCK_EX) != 0)
            if (errno != EINTR) return failed(StoreError::CannotOpen);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return failed(StoreError::CannotOpen);
        if (S_ISDIR(st.st_mode)) return failed(StoreError::IsDirectory);
        // A file replaced under its name while the lock was waited for (morvane-d88 writes a D88
        // file anew and renames it into place) is not the image any more: what is written to it
        // would be lost. The name is opened again, to reach the file that holds it now.
        struct stat now {};
        if (S_ISREG(st.st_mode) && ::stat(path, &now) == 0 && !(identity_of(now) == identity_of(st))) continue;
        result.store.reset(new FileStore(std::move(fd), static_cast<std::uint64_t>(st.st_size), S_ISREG(st.st_mode),
                                         identity_of(st), !read_only));
        return result;
    }
}

std::unique_ptr<FileStore> FileStore::open_regular(const char* path)
{
    // Opened without blocking, so that a FIFO without a writer does not hold the run; only a
    // regular file opens, and its reads then block as usual.
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !clear_nonblock(fd.get())) return nullptr;
    return std::unique_ptr<FileStore>(
        new FileStore(std::move(fd), static_cast<std::uint64_t>(st.st_size), true, identity_of(st), false));
}

std::size_t FileStore::read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const
{
    // A transfer cut short is carried on until all bytes have moved, the end of the file or an
    // error.
    std::size_t done = 0;
    while (done < dest.size()) {
        const ssize_t got = ::pread(fd_.get(), dest.data() + done, dest.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool FileStore::write_at(std::uint64_t offset, std::span<const std::uint8_t> src)
{
    // The file is never extended: a write past its end as it was opened is refused.
    if (!writable_ || offset > size_ || src.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < src.size()) {
        const ssize_t put = ::pwrite(fd_.get(), src.data() + done, src.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool FileStore::sync()
{
    while (::fdatasync(fd_.get()) != 0)
        if (errno != EINTR) return false;
    return true;
}
