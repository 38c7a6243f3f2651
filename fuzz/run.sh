#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each on a copy of its committed seed corpora for a bounded time, all at once. The tape
# inventory's harness takes both tape corpora.
#
#   fuzz/run.sh [SECONDS]        each harness runs SECONDS (default 60)
#
# Needs clang and libclang-rt-14-dev. The build goes to build-fuzz (or $MORVANE_FUZZ_BUILD); an
# input that shows a fault is kept under build-fuzz/findings/. Exits non-zero when a harness
# found one.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVANE_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
harnesses=(t88 cmt d88 basic tokeniser tape_inventory)

CXX=clang++ cmake -S "$root" -B "$build" -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]/%/_fuzzer}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$build/findings
mkdir -p "$findings"

# The seed corpora of each harness.
seeds() {
    case $1 in
        tape_inventory) echo "$root/fuzz/corpus/t88 $root/fuzz/corpus/cmt" ;;
        *) echo "$root/fuzz/corpus/$1" ;;
    esac
}

pids=()
for h in "${harnesses[@]}"; do
    mkdir -p "$work/$h"
    # shellcheck disable=SC2046
    "$build/fuzz/${h}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$findings/$h-" -print_final_stats=1 \
        "$work/$h" $(seeds "$h") >"$work/$h.log" 2>&1 &
    pids+=($!)
done

passed=0
failed=0
for i in "${!harnesses[@]}"; do
    h=${harnesses[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$h.log")
        echo "${h}_fuzzer: ${runs:-?} runs in ${seconds}s, no finding"
        passed=$((passed + 1))
    else
        echo "${h}_fuzzer: FINDING (input kept under $findings)"
        grep -a -E '^\*\*\*|ERROR|SUMMARY|Test unit written' "$work/$h.log" | head -n 20 || true
        tail -n 40 "$work/$h.log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
