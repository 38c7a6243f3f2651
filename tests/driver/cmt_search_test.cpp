// The raw CMT header search against a plain byte-by-byte model of it, on long streams: random
// bytes, streams dense with sync bytes, runs of sync bytes of every length, headers at every
// distance from the edges of the read-ahead. The reader finds exactly the headers the model finds.

#include <random>

#include "common/n88_program.h"
#include "tests/support/end_to_end.h"

namespace {

using namespace e2e;

constexpr std::uint8_t SYNC = 0xD3;

// The names found, in order, by searching byte by byte and walking each program to its zero link.
std::vector<std::string> model_names(const Bytes& s)
{
    std::vector<std::string> found;
    std::size_t pos = 0;
    const std::size_t n = s.size();
    while (pos < n) {
        if (s[pos++] != SYNC) continue;
        if (pos + 15 > n) break;
        const std::size_t block = pos - 1;
        pos += 15;
        bool header = true;
        for (std::size_t i = 0; i < 10; ++i) header = header && s[block + i] == SYNC;
        if (!header) continue;
        char name[7] = {};
        for (std::size_t i = 0; i < 6; ++i) name[i] = static_cast<char>(s[block + 10 + i]);
        for (std::size_t i = 5; i >= 1; --i)
            if (name[i] == ' ') name[i] = 0;
        found.emplace_back(name);
        for (;;) {
            if (pos + 4 > n) return found;
            const bool zero_link = s[pos] == 0 && s[pos + 1] == 0;
            pos += 4;
            if (zero_link) break;
            for (;;) {
                if (pos >= n) return found;
                const std::uint8_t token = s[pos++];
                const std::size_t k = cmt_operand_size(token);
                if (pos + k > n) return found;
                pos += k;
                if (token == 0) break;
            }
        }
    }
    return found;
}

// The names on the found lines that morvane printed, padded to six characters as printed.
std::vector<std::string> printed_names(const std::string& out)
{
    const std::string prefix = "CMT : ";
    const std::string suffix = shift_jis(" を発見しました → ");
    std::vector<std::string> names;
    for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
        const std::size_t end = out.find(suffix, at);
        if (end == std::string::npos) break;
        names.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
        at = end;
    }
    return names;
}

std::string padded(const std::string& name)
{
    std::string p = name;
    if (p.size() < 6) p.resize(6, ' ');
    return p;
}

// Streams that put the header search to work.
Bytes make_stream(std::mt19937& rng, int kind)
{
    auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::uint8_t name_bytes[] = {'A', 'B', 'Z', ' ', SYNC, 0x00, 0xB1};
    Bytes s;
    const std::size_t target = 150000 + pick(200000);
    while (s.size() < target) {
        switch (pick(kind == 0 ? 3 : 6)) {
        case 0:  // plain noise
            for (std::size_t i = pick(3000); i > 0; --i) s.push_back(byte());
            break;
        case 1:  // a header with a short program: a line or two, then the zero link
        {
            for (std::size_t i = 9 + pick(4); i > 0; --i) s.push_back(SYNC);
            for (int i = 0; i < 6; ++i) s.push_back(name_bytes[pick(sizeof name_bytes)]);
            for (std::size_t line = pick(3); line > 0; --line) {
                for (std::uint8_t b : {0x01, 0x80, 0x0A, 0x00, 0x91, 0x0C, 0x00, 0x00, 0x41, 0x00}) s.push_back(b);
            }
            for (std::uint8_t b : {0x00, 0x00, 0x12, 0x34}) s.push_back(b);
            break;
        }
        case 2:  // noise dense with sync bytes
            for (std::size_t i = pick(400); i > 0; --i) s.push_back(pick(3) ? SYNC : byte());
            break;
        case 3:  // a run of sync bytes of any length
            for (std::size_t i = 1 + pick(24); i > 0; --i) s.push_back(SYNC);
            break;
        case 4:  // a header placed close to the next 64 KiB edge
        {
            const std::size_t edge = (s.size() / 65536 + 1) * 65536;
            const std::size_t before = pick(20);
            while (s.size() + before < edge) s.push_back(pick(50) ? 0x00 : SYNC);
            for (std::size_t i = 10; i > 0; --i) s.push_back(SYNC);
            for (int i = 0; i < 6; ++i) s.push_back('E');
            for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00}) s.push_back(b);
            break;
        }
        default:  // sync bytes spaced by 15 to 17 bytes, chaining blocks over a long way
            for (std::size_t i = pick(60); i > 0; --i) {
                s.push_back(SYNC);
                for (std::size_t k = 14 + pick(4); k > 0; --k) s.push_back(pick(8) ? 0x20 : SYNC);
            }
            break;
        }
    }
    return s;
}

TEST(CmtSearch, FindsExactlyTheHeadersThatAByteByByteSearchFinds)
{
    const Bytes disk = BlankDisk(Media::TwoHD).build();
    std::mt19937 rng(20261222);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Bytes stream = make_stream(rng, round % 2);
        const std::vector<std::string> expected = model_names(stream);
        const Outcome o = run_morvane(stream, disk);
        ASSERT_EQ(o.run.status, 0);
        std::vector<std::string> want;
        for (const std::string& name : expected) want.push_back(padded(name));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(printed_names(o.run.out), want);
    }
}

}  // namespace
