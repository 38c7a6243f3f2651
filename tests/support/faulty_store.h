// A byte store that wraps another, for the tests: it records every write (its offset and bytes)
// and every sync in order, and can fail a chosen one as a disk that refuses a write would, cut a
// write short, or end the process in its place as a kill would. A recorded run can then be
// replayed, whole or in part, onto the image it started from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/file_store.h"
#include "tests/support/d88_builder.h"

namespace fixture {

// What the store does to one write, or sync, of those passing through it, counted from 1.
struct Fault {
    enum class Kind {
        None,
        FailWrite,    // write `at` fails, nothing of it written; the ones after it go through
        FailFrom,     // write `at` and every one after it fail, as a process killed there leaves the image
        CutWrite,     // the first `bytes` bytes of write `at` reach the store, then it fails
        CutThenFailFrom,  // as CutWrite, and every write after it fails too
        CutThenGoOn,  // write `at` reaches the store as two writes, its first `bytes` bytes then the
                      // rest, as a system call cut short and carried on; it succeeds
        StopAtWrite,  // the process ends with _exit(STOPPED_AT_WRITE) in place of write `at`
        FailSync,     // sync `at` fails, having brought nothing anywhere; the ones after it succeed
    };
    Kind kind = Kind::None;
    std::uint64_t at = 0;
    std::size_t bytes = 0;

    static Fault none() { return {}; }
    static Fault fail_write(std::uint64_t k) { return {Kind::FailWrite, k, 0}; }
    static Fault fail_from(std::uint64_t k) { return {Kind::FailFrom, k, 0}; }
    static Fault cut_write(std::uint64_t k, std::size_t n) { return {Kind::CutWrite, k, n}; }
    static Fault cut_write_then_fail_from(std::uint64_t k, std::size_t n) { return {Kind::CutThenFailFrom, k, n}; }
    static Fault cut_write_then_go_on(std::uint64_t k, std::size_t n) { return {Kind::CutThenGoOn, k, n}; }
    static Fault stop_at_write(std::uint64_t k) { return {Kind::StopAtWrite, k, 0}; }
    static Fault fail_sync(std::uint64_t k) { return {Kind::FailSync, k, 0}; }
};

// The status a process ends with when a StopAtWrite fault ends it.
constexpr int STOPPED_AT_WRITE = 86;

// One transfer that changed, or was to bring to lasting storage, the store's bytes.
struct StoreEvent {
    enum class Kind { Write, Sync };
    Kind kind = Kind::Write;
    std::uint64_t offset = 0;  // a write's offset
    Bytes bytes;               // the bytes a write was asked to write
    std::size_t reached = 0;   // how many of them reached the store beneath
    bool ok = true;            // what the caller was told
};

// Everything a faulty store saw, in order, and whether its fault struck.
struct StoreLog {
    std::vector<StoreEvent> events;
    bool fault_struck = false;
    std::uint64_t writes = 0;  // asked for, the failed ones included
    std::uint64_t syncs = 0;
};

// The image as the given events leave it: the bytes of each write that reached the store, laid
// over `image` in order. A prefix of a log is the image as a stop after its last event leaves it.
Bytes replay(Bytes image, std::span<const StoreEvent> events);

class FaultyStore final : public ByteStore {
public:
    FaultyStore(std::unique_ptr<ByteStore> inner, Fault fault, StoreLog& log)
        : inner_(std::move(inner)), fault_(fault), log_(log)
    {
    }

    std::uint64_t size() const override { return inner_->size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> dest) const override
    {
        return inner_->read_at(offset, dest);
    }
    [[nodiscard]] bool write_at(std::uint64_t offset, std::span<const std::uint8_t> src) override;
    // Recorded, and true unless the fault says otherwise, without a sync of the store beneath: in a
    // test the image is read back through the same cache, and a barrier makes it no more durable.
    [[nodiscard]] bool sync() override;
    bool regular_file() const override { return inner_->regular_file(); }
    std::optional<FileIdentity> file_identity() const override { return inner_->file_identity(); }

private:
    std::unique_ptr<ByteStore> inner_;
    Fault fault_;
    StoreLog& log_;
};

// Opens images as the file system does and wraps each in a faulty store with this fault, which
// counts the writes of every image it opens together; tapes are opened as they are.
class FaultyOpener final : public StoreOpener {
public:
    explicit FaultyOpener(Fault fault = Fault::none()) : fault(fault) {}

    OpenedStore open_image(const char* path, Access access) override;

    Fault fault;
    StoreLog log;
};

}  // namespace fixture
