#include "tools/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

// Tries this many random names before giving up on a folder full of them.
constexpr int TEMPORARY_TRIES = 100;
constexpr char TEMPORARY_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Writes every byte, again after an interrupted or short write; a write of nothing is an EIO.
bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

StagedFile::StagedFile(int dir, const std::string& name, mode_t mode) : dir_(dir)
{
    std::random_device random;
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        std::string candidate = "." + name + ".";
        for (int i = 0; i < 6; ++i) candidate += TEMPORARY_LETTERS[random() % (sizeof TEMPORARY_LETTERS - 1)];
        fd_ = UniqueFd(::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_) {
            temporary_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) return;
    }
}

StagedFile::~StagedFile()
{
    if (!temporary_.empty() && !placed_) {
        const int saved = errno;
        ::unlinkat(dir_, temporary_.c_str(), 0);
        errno = saved;
    }
}

bool StagedFile::set_mode(mode_t mode) { return fd_ && ::fchmod(fd_.get(), mode) == 0; }

bool StagedFile::write(std::span<const std::uint8_t> bytes)
{
    if (!fd_) {
        errno = EBADF;
        return false;
    }
    return write_all(fd_.get(), bytes);
}

bool StagedFile::finish()
{
    if (finished_) return true;
    if (!fd_) {
        errno = EBADF;
        return false;
    }
    // On the medium before it takes its place: a power cut then leaves the old file or the whole
    // new one under the name, never an empty or partial one.
    while (::fsync(fd_.get()) != 0)
        if (errno != EINTR) return false;
    if (!fd_.close()) return false;
    finished_ = true;
    return true;
}

StagedFile::Placed StagedFile::place_new(const std::string& name)
{
    if (!finish()) return Placed::Failed;
    // A C library without renameat2 (emscripten's, for the page) goes to the way below at once.
#ifdef RENAME_NOREPLACE
    if (::renameat2(dir_, temporary_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE) == 0) {
        placed_ = true;
        return Placed::Done;
    }
    if (errno == EEXIST) return Placed::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Placed::Failed;
#endif
    // A file system without a rename that refuses to replace: the name is taken first by a new
    // empty file, which the rename then replaces.
    UniqueFd taken(::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!taken) return errno == EEXIST ? Placed::Exists : Placed::Failed;
    static_cast<void>(taken.close());
    if (::renameat(dir_, temporary_.c_str(), dir_, name.c_str()) != 0) {
        const int saved = errno;
        ::unlinkat(dir_, name.c_str(), 0);
        errno = saved;
        return Placed::Failed;
    }
    placed_ = true;
    return Placed::Done;
}

bool StagedFile::place_over(const std::string& name)
{
    if (!finish()) return false;
    if (::renameat(dir_, temporary_.c_str(), dir_, name.c_str()) != 0) return false;
    placed_ = true;
    return true;
}

UniqueFd open_folder_of(const std::string& path, std::string* base)
{
    const std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

namespace {

// A FIFO or a device is written into, not replaced. It is opened without blocking, so that a FIFO
// no process reads is refused at once instead of waited on for ever; the writes then block as
// usual.
int write_into(const CommandLine& tool, const char* path, const std::vector<std::uint8_t>& bytes)
{
    UniqueFd fd(::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == ENXIO)
        return fail(tool, "%s: no process reads from it; nothing was written (start the reader first)", path);
    const int flags = fd ? ::fcntl(fd.get(), F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(tool, "%s: cannot write: %s", path, std::strerror(errno));
    const bool written = write_all(fd.get(), bytes);
    if (!written || !fd.close()) return fail(tool, "%s: cannot write: %s", path, std::strerror(errno));
    return 0;
}

}  // namespace

int write_host_file(const CommandLine& tool, const char* path, const std::vector<std::uint8_t>& bytes, bool force)
{
    struct stat st {};
    const bool exists = ::lstat(path, &st) == 0;
    if (exists && !force) return fail(tool, "%s: exists; it was left untouched (--force replaces it)", path);
    if (exists && S_ISDIR(st.st_mode)) return fail(tool, "%s: is a directory", path);
    std::string target = path;
    if (exists && S_ISLNK(st.st_mode)) {
        // A link is followed: what it leads to is written or replaced, the link kept.
        struct stat to {};
        if (::stat(path, &to) != 0) return fail(tool, "%s: cannot write: %s", path, std::strerror(errno));
        if (S_ISDIR(to.st_mode)) return fail(tool, "%s: is a directory", path);
        if (!S_ISREG(to.st_mode)) return write_into(tool, path, bytes);
        char* real = ::realpath(path, nullptr);
        if (!real) return fail(tool, "%s: cannot write: %s", path, std::strerror(errno));
        target = real;
        std::free(real);
        st = to;
    } else if (exists && !S_ISREG(st.st_mode)) {
        return write_into(tool, path, bytes);
    }

    // Written whole beside its place, then moved there: a failure or a stop leaves what was
    // there (or nothing) as it was, never a part of the file.
    std::string base;
    const UniqueFd folder = open_folder_of(target, &base);
    if (!folder) return fail(tool, "%s: cannot open its folder: %s", path, std::strerror(errno));
    StagedFile staged(folder.get(), base);
    if (!staged.ok()) return fail(tool, "%s: cannot create a file beside it: %s", path, std::strerror(errno));
    const char* left = exists ? "it was left as it was" : "nothing was left";
    if ((exists && !staged.set_mode(st.st_mode & 07777)) || !staged.write(bytes))
        return fail(tool, "%s: write failed: %s; %s", path, std::strerror(errno), left);
    if (exists) {
        if (!staged.place_over(base))
            return fail(tool, "%s: cannot replace: %s; it was left as it was", path, std::strerror(errno));
        return 0;
    }
    switch (staged.place_new(base)) {
    case StagedFile::Placed::Done: return 0;
    case StagedFile::Placed::Exists:
        return fail(tool, "%s: exists; it was left untouched (--force replaces it)", path);
    case StagedFile::Placed::Failed: break;
    }
    return fail(tool, "%s: write failed: %s; nothing was left", path, std::strerror(errno));
}

std::optional<std::vector<std::uint8_t>> read_host_file(const CommandLine& tool, const char* path, bool standard_input,
                                                        const char* where, std::size_t limit, const char* too_large)
{
    UniqueFd opened(standard_input ? -1 : ::open(path, O_RDONLY | O_CLOEXEC));
    const int fd = standard_input ? STDIN_FILENO : opened.get();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        fail(tool, "%s: cannot open: %s", where, std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(tool, "%s: is a directory", where);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(tool, "%s: cannot read: %s", where, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > limit) {
            fail(tool, "%s: too large: %s", where, too_large);
            return std::nullopt;
        }
    }
}

}  // namespace tools
