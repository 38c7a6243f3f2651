// A byte store over a file: its descriptor, the lock taken on it, and positioned reads and
// writes. And the opener through which a command reaches the files it names, which a test or a
// fuzzer replaces with stores of its own.
#pragma once

#include <memory>

#include "common/byte_store.h"
#include "common/unique_fd.h"

// Why a file did not open.
enum class StoreError {
    CannotOpen,   // the file cannot be opened, locked or looked at: see the system error
    IsDirectory,  // a directory holds no image
};

struct OpenedStore {
    std::unique_ptr<ByteStore> store;
    StoreError error = StoreError::CannotOpen;  // why there is no store
    int system_error = 0;                       // the errno behind CannotOpen
};

class FileStore final : public ByteStore {
public:
    // Opens the file at path, which is never created, for access: ReadWrite takes an exclusive
    // flock, ReadOnly a shared one, waiting while another holds it; the lock lasts as long as the
    // store. The open itself never waits (a FIFO without a writer included).
    static OpenedStore open(const char* path, Access access);
    // Opens a regular file for reading, without a lock and without waiting: a directory, a
    // FIFO, a device or a socket gives nothing, as a file that cannot be opened does.
    static std::unique_ptr<FileStore> open_regular(const char* path);

    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const override;
    [[nodiscard]] bool write_at(std::uint64_t offset, std::span<const std::uint8_t> src) override;
    // fdatasync: the data written, and what it takes to read it back, on the device.
    [[nodiscard]] bool sync() override;
    bool regular_file() const override { return regular_; }
    std::optional<FileIdentity> file_identity() const override { return identity_; }

private:
    FileStore(UniqueFd fd, std::uint64_t size, bool regular, FileIdentity identity, bool writable)
        : fd_(std::move(fd)), size_(size), regular_(regular), identity_(identity), writable_(writable)
    {
    }

    UniqueFd fd_;
    std::uint64_t size_;
    bool regular_;
    FileIdentity identity_;
    bool writable_;
};

// Where a command finds the images and tapes it is given by name: by default the files
// themselves. A test puts a wrapping store between the command and the file; a fuzzer hands out
// stores over bytes in memory.
class StoreOpener {
public:
    StoreOpener() = default;
    virtual ~StoreOpener() = default;
    StoreOpener(const StoreOpener&) = delete;
    StoreOpener& operator=(const StoreOpener&) = delete;

    // A disk image, locked as FileStore::open locks it.
    virtual OpenedStore open_image(const char* path, Access access) { return FileStore::open(path, access); }
    // A tape, as FileStore::open_regular opens it; nothing when it does not open.
    virtual std::unique_ptr<ByteStore> open_tape(const char* path) { return FileStore::open_regular(path); }
};
