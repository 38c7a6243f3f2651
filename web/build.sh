#!/usr/bin/env bash
# Builds the page with Debian's emscripten: the toolset as one WebAssembly module inside
# morvane.js, beside index.html, page.js and page.css, in BUILD/web/page (BUILD defaults to
# out/web). Open BUILD/web/page/index.html in a browser, or serve that folder as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-out/web}
if ! command -v emcmake >/dev/null; then
    echo "web/build.sh: emscripten is not installed: install Debian's package emscripten" >&2
    exit 1
fi
# Debian's emscripten finds its node modules (acorn, for the JavaScript it writes) here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Smallest code, optimised across the libraries at link time: the page's files stay well under
# 500 KiB as the toolset grows.
emcmake cmake -S . -B "$build" -DMORVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=MinSizeRel \
    "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Oz -DNDEBUG -flto" "-DCMAKE_EXE_LINKER_FLAGS=-Oz -flto" >/dev/null
cmake --build "$build" --target morvane_page -j "$(nproc 2>/dev/null || echo 2)"
echo "web/build.sh: the page is in $build/web/page: open $build/web/page/index.html"
