// A byte store over bytes the caller holds, for a front end without files (a web page holds an
// ArrayBuffer) and for fuzzers: the caller keeps the bytes, the writes change them in place, and
// they never grow.
#pragma once

#include "common/byte_store.h"

class MemoryStore final : public ByteStore {
public:
    // Over bytes that may be written; they must outlive the store.
    explicit MemoryStore(std::span<std::uint8_t> bytes) : bytes_(bytes.data()), writable_(bytes.data()), size_(bytes.size())
    {
    }
    // Over bytes that are only read: every write is refused.
    static MemoryStore read_only(std::span<const std::uint8_t> bytes) { return MemoryStore(bytes.data(), bytes.size()); }

    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const override;
    [[nodiscard]] bool write_at(std::uint64_t offset, std::span<const std::uint8_t> src) override;
    // Memory has nothing to bring anywhere.
    [[nodiscard]] bool sync() override { return true; }

private:
    MemoryStore(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    const std::uint8_t* bytes_;
    std::uint8_t* writable_ = nullptr;  // null for bytes that are only read
    std::size_t size_;
};
