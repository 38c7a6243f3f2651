#!/usr/bin/env bash
# The benchmark: builds morvane, morvane-list, morvane-tape and the benchmark driver in a Release
# tree and prints, as medians of several runs, (a) filling a 2HD disk from a T88 tape of 150
# programs against cat + cp of those files, (b) reading a 64 MiB raw CMT stream without a header
# against cat of it, (c) morvane's peak resident memory, (d) listing a 64 KiB tokenised BASIC
# program with morvane-list --file against cat reading it twice, and (e) listing a 1 GiB raw CMT
# stream with morvane-tape against cat of it (the stream is written to the temporary folder for
# the run and removed after), with its peak resident memory, and (g) tokenising the text of (d)'s
# program against listing it twice, both in one process, each with its ratio and target.
#
#   bench/run.sh [RUNS]          (default 7; the build goes to build-bench or $MORVANE_BENCH_BUILD)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVANE_BENCH_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvane morvane-list morvane-tape morvane_bench >/dev/null
"$build/tests/morvane_bench" "$build/driver/morvane" "${1:-7}"
