#!/usr/bin/env bash
# Builds kestrel for the browser: the engine in WebAssembly (emscripten, from
# the same sources as the native program), the page bundled with esbuild, and
# the node command build/web/kestrel-node.mjs, all into build/web/.
# Usage: tools/web.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's packages this build needs; node and npm only where none is on
# the PATH (a node from elsewhere serves as well).
tools/need.sh emscripten cmake make
command -v node >/dev/null && command -v npm >/dev/null || tools/need.sh nodejs npm

# emcc's optimizer needs Debian's acorn, which a node from elsewhere does not
# find on its own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
echo "web: building the engine and the bench in WebAssembly (emscripten, build/web-wasm)"
emcmake cmake -S . -B build/web-wasm -DKESTREL_TESTS=OFF >/dev/null
cmake --build build/web-wasm -j"$(nproc)" --target kestrel-engine kestrel-bench >/dev/null
echo "web: building the engine with helper threads, for pages with shared memory (build/web-wasm-threads)"
emcmake cmake -S . -B build/web-wasm-threads -DKESTREL_TESTS=OFF -DKESTREL_WEB_THREADS=ON >/dev/null
cmake --build build/web-wasm-threads -j"$(nproc)" --target kestrel-engine >/dev/null

echo "web: npm ci in web/ (the packages pinned in web/package-lock.json)"
(cd web && npm ci --no-audit --no-fund --no-progress --loglevel=error)
echo "web: bundling the page into build/web"
node web/build.mjs build/web-wasm build/web build/web-wasm-threads
echo "build/web: the page and build/web/kestrel-node.mjs; serve the page with: python3 -m http.server -d build/web 8000"
