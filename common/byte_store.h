// The bytes a disk or a tape image is made of, wherever they are held: a file (file_store.h),
// bytes in memory (memory_store.h), or a store of a test's that wraps another. Every transfer
// names its offset; a store never grows or shrinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class Access { ReadOnly, ReadWrite };

// The file behind a store, as the system names it: two paths that reach it give the same.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class ByteStore {
public:
    virtual ~ByteStore() = default;

    // How many bytes the store holds, fixed from its opening.
    virtual std::uint64_t size() const = 0;
    // Copies dest.size() bytes from offset into dest; returns how many it copied: fewer at the
    // end of the store, or where it cannot be read.
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const = 0;
    // Writes all of src at offset: false when the store refuses the write or cuts it short, and
    // for a write that would reach past the end, which is not made. A write that fails may have
    // changed part of its bytes.
    [[nodiscard]] virtual bool write_at(std::uint64_t offset, std::span<const std::uint8_t> src) = 0;
    // Brings the writes made so far to lasting storage; false when that failed.
    [[nodiscard]] virtual bool sync() = 0;

    // The store holds its bytes as a regular file does: not a device, a pipe or a socket.
    virtual bool regular_file() const { return true; }
    // The file behind the store, when there is one.
    virtual std::optional<FileIdentity> file_identity() const { return std::nullopt; }

protected:
    ByteStore() = default;
    ByteStore(const ByteStore&) = default;
    ByteStore& operator=(const ByteStore&) = default;
};
