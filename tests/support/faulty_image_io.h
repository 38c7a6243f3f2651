// A replacement for the disk side's positioned transfers, linked into tests in place of the real
// one: it counts the writes made on the image and can fail a chosen one, as a disk that refuses a
// write would, without writing anything.
#pragma once

#include <cstdint>

namespace fixture {

// From now on, fail the nth write counted from here (1 is the next one); 0 fails none.
// Resets the count.
void fail_nth_write(std::uint64_t n);
// From now on, refuse the nth write counted from here and every one after it, as a process killed
// there leaves the image. Resets the count.
void fail_writes_from(std::uint64_t n);
// Writes asked for since the last fail_nth_write or fail_writes_from, the failed ones included.
std::uint64_t writes_seen();
// True once the chosen write has been refused.
bool write_failed();

// The status a process ends with when exit_at_nth_write stops it.
constexpr int STOPPED_AT_WRITE = 86;
// From now on, end the process with _exit(STOPPED_AT_WRITE) in place of the nth write counted
// from here, as a kill between two writes would; 0 ends it at none. Resets the count.
void exit_at_nth_write(std::uint64_t n);

}  // namespace fixture
