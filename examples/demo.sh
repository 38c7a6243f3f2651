#!/usr/bin/env bash
# Builds the tools, makes a blank 2HD BASIC disk, copies the bundled sample tape onto it, lists
# the disk and prints two of its programs. morvane speaks Shift-JIS; iconv turns it into UTF-8 for the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
build=out/demo
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target morvane morvane-format morvane-ls morvane-list >/dev/null

disk=$build/sample.d88
rm -f "$disk"
echo "\$ morvane-format --2hd $disk"
"$build/tools/morvane-format" --2hd "$disk"
echo "\$ morvane examples/sample.t88 $disk | iconv -c -f CP932 -t UTF-8"
"$build/driver/morvane" examples/sample.t88 "$disk" | iconv -c -f CP932 -t UTF-8
echo "\$ morvane-ls $disk"
"$build/tools/morvane-ls" "$disk"
for name in HELLO.001 COUNT; do
    echo "\$ morvane-list $disk $name"
    "$build/tools/morvane-list" "$disk" "$name"
done
