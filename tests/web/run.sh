#!/usr/bin/env bash
# The page's tests: the WebAssembly module against the native executables under node, then the
# page itself in Debian's chromium through playwright-core.
#
#   tests/web/run.sh NATIVE_BUILD WEB_BUILD
#
# NATIVE_BUILD is a native build tree (out/plain), WEB_BUILD one that web/build.sh made (out/web).
# Screenshots of each state of the page and any failing input are kept in WEB_BUILD/test-artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$(realpath "${1:?usage: tests/web/run.sh NATIVE_BUILD WEB_BUILD}")
web=$(realpath "${2:?usage: tests/web/run.sh NATIVE_BUILD WEB_BUILD}")

export MORVANE_NATIVE=$native
export MORVANE_PAGE=$web/web/page
export MORVANE_ARTIFACTS=$web/test-artifacts
export MORVANE_FIXTURES=$web/test-fixtures
rm -rf "$MORVANE_ARTIFACTS" "$MORVANE_FIXTURES"
mkdir -p "$MORVANE_ARTIFACTS" "$MORVANE_FIXTURES"
"$native/tests/web/make_web_fixtures" "$MORVANE_FIXTURES"

# Debian's node ships fetch, which emscripten's loader would take for a browser's.
node --no-experimental-fetch --test tests/web/agreement.test.js tests/web/page_files.test.js
if [ -d web/node_modules/playwright-core ]; then
    # playwright-core wants the fetch classes; the module is not loaded under node there.
    node --test tests/web/page.test.js
else
    echo "tests/web/run.sh: web/node_modules/playwright-core is missing: run 'npm ci' in web/ for the browser tests" >&2
    exit 1
fi
