// Positioned transfers on bytes in memory.

#include "common/memory_store.h"

#include <algorithm>
#include <cstring>

std::size_t MemoryStore::read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const
{
    if (offset >= size_) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), size_ - offset));
    if (n > 0) std::memcpy(dest.data(), bytes_ + offset, n);
    return n;
}

bool MemoryStore::write_at(std::uint64_t offset, std::span<const std::uint8_t> src)
{
    // The remaining room is found by subtraction, since offset + src.size() could wrap; testing
    // offset > size_ first keeps size_ - offset from wrapping. An empty write at offset == size_
    // succeeds.
    if (!writable_ || offset > size_ || src.size() > size_ - offset) return false;
    if (!src.empty()) std::memcpy(writable_ + offset, src.data(), src.size());
    return true;
}
