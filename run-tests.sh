#!/usr/bin/env bash
# Builds the project twice, plainly and under AddressSanitizer with UndefinedBehaviorSanitizer,
# and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# The tests need GoogleTest: the installed library, or the sources CMake then builds.
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    echo "run-tests.sh: the tests need GoogleTest, which is not installed." >&2
    echo "Install Debian's package libgtest-dev (or googletest), or build the tools alone with" >&2
    echo "  cmake -S . -B build -DMORVANE_TESTS=OFF && cmake --build build" >&2
    exit 1
fi

for variant in plain asan; do
    dir=out/$variant
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON)
    echo "== $variant build"
    cmake -S . -B "$dir" "${flags[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
done
