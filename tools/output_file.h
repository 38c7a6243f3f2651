// Host files that the companions write, written whole or not at all: the bytes go to a temporary
// file beside the place they are meant for, which takes that place only once every byte is
// written and on the medium. A failure or a stop before that leaves the place as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <sys/types.h>

#include "common/unique_fd.h"
#include "tools/command_line.h"

namespace tools {

class StagedFile {
public:
    // Creates the temporary in the folder `dir` (a descriptor), hidden and named after `name`,
    // with permissions `mode` (before the umask, as a new file gets them); ok() tells whether it
    // was, errno why not.
    StagedFile(int dir, const std::string& name, mode_t mode = 0666);
    // Removes the temporary unless it has taken its place.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool ok() const { return static_cast<bool>(fd_); }
    // Gives the file exactly these permissions (an existing file's, when it is replaced).
    [[nodiscard]] bool set_mode(mode_t mode);
    // Appends the bytes; false with errno set when they were not all written.
    [[nodiscard]] bool write(std::span<const std::uint8_t> bytes);

    enum class Placed { Done, Exists, Failed };
    // Brings the bytes to the medium, closes the file and gives it the name `name` in the folder,
    // never in place of a file that has it (Exists: the temporary is kept for another name).
    // Failed with errno set.
    Placed place_new(const std::string& name);
    // The same, in place of the file that has the name: renamed over it, so that it is either
    // the old file or the new one whole.
    [[nodiscard]] bool place_over(const std::string& name);

private:
    [[nodiscard]] bool finish();

    int dir_;
    std::string temporary_;
    UniqueFd fd_;
    bool finished_ = false;
    bool placed_ = false;
};

// Opens the folder a path names a file in (".", when it has no slash), for StagedFile; the file's
// own name goes to *base.
UniqueFd open_folder_of(const std::string& path, std::string* base);

// Writes a host file for a companion, whole or not at all: refused when the path exists unless
// `force`; a regular file (or one a link leads to) written beside its place and moved there, a
// FIFO or a device written into. Failures are reported as the tool's one line; the exit status.
int write_host_file(const CommandLine& tool, const char* path, const std::vector<std::uint8_t>& bytes, bool force);

// Reads a host file whole for a companion: the file at `path`, or standard input (read as it is
// given, and left open). `where` names it in messages; more than `limit` bytes is refused with
// "WHERE: too large: " and `too_large`. Failures are reported as the tool's one line.
std::optional<std::vector<std::uint8_t>> read_host_file(const CommandLine& tool, const char* path, bool standard_input,
                                                        const char* where, std::size_t limit, const char* too_large);

}  // namespace tools
