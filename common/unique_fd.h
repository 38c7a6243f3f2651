// A file descriptor owned by a value: closed when the value goes, and with it any flock taken on
// it, since the lock belongs to the open file description that only this descriptor refers to.
#pragma once

#include <unistd.h>
#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes now, for a caller that must know whether the close succeeded (a written file whose
    // last bytes the close may still fail to bring in). False when it failed or nothing was open.
    [[nodiscard]] bool close() noexcept
    {
        if (fd_ < 0) return false;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    void reset() noexcept
    {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};
