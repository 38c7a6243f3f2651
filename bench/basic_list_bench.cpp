// Lists a tokenised N88-BASIC program held in a host file on standard output, LF line ends: the
// lister's work as a listing command would do it, for the benchmark.
//
//   basic_list_bench FILE        exit 0, or 1 when the file cannot be read or the program is damaged
#include <cstdio>
#include <fcntl.h>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basic/listing.h"

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's bytes mapped for reading, unmapped when the value goes.
class Mapping {
public:
    Mapping(int fd, std::size_t size)
        : size_(size), at_(size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr)
    {
    }
    ~Mapping()
    {
        if (ok() && size_) ::munmap(at_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool ok() const { return at_ != MAP_FAILED; }
    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(at_), size_}; }

private:
    std::size_t size_;
    void* at_;
};

// Standard output, written as the listing comes.
class OutputSink final : public TextSink {
public:
    void put(std::string_view text) override
    {
        while (ok_ && !text.empty()) {
            const ssize_t done = ::write(1, text.data(), text.size());
            ok_ = done > 0;
            if (ok_) text.remove_prefix(static_cast<std::size_t>(done));
        }
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: basic_list_bench FILE\n");
        return 2;
    }
    const Fd fd(::open(argv[1], O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        std::fprintf(stderr, "basic_list_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const Mapping program(fd.get(), static_cast<std::size_t>(st.st_size));
    if (!program.ok()) {
        std::fprintf(stderr, "basic_list_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    OutputSink out;
    const ListingResult result = list_tokenised(program.bytes(), out);
    return out.ok() && !result.damaged() ? 0 : 1;
}
