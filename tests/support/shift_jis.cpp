/*
 * Looks up iconv itself because run_program hands argv[0] to execv, which searches no directories,
 * then pipes the text through it and returns its standard output.
 */
#include "tests/support/shift_jis.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include "tests/support/temp_file.h"

namespace fixture {

namespace {

std::string find_iconv()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string candidate = dirs.substr(from, to - from) + "/iconv";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    // Reached when no directory in the list holds an executable iconv.
    throw std::runtime_error("iconv not found on PATH");
}

}  // namespace

std::string shift_jis(const std::string& utf8)
{
    // Searched on the first call and kept; if the search throws, the next call searches again.
    static const std::string iconv = find_iconv();
    RunResult r = run_program({iconv, "-f", "UTF-8", "-t", "CP932"}, utf8);
    if (r.status != 0) throw std::runtime_error("iconv failed: " + r.err);
    return r.out;
}

}  // namespace fixture
