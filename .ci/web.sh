#!/usr/bin/env bash
# CI: builds the page and the WebAssembly engine (tools/web.sh), runs the
# page's tests in headless Chromium, and runs the protocol transcripts against
# the WebAssembly engine's node command.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need.sh emscripten chromium cmake make g++ googletest libgtest-dev
command -v node >/dev/null && command -v npm >/dev/null || tools/need.sh nodejs npm

tools/web.sh
echo "web: the page's tests in headless Chromium, node $(node --version)"
node --test web/tests/protocol.test.mjs web/tests/page.test.mjs

# The native build's transcript runner, pointed at build/web/kestrel-node.mjs
# (configuring again registers transcripts_node once the node command exists).
echo "web: the protocol transcripts against build/web/kestrel-node.mjs"
cmake -S . -B build/x64 >/dev/null
cmake --build build/x64 -j"$(nproc)" --target kestrel transcript_tests >/dev/null
ctest --test-dir build/x64 -R transcripts_node --output-on-failure
