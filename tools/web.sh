#!/usr/bin/env bash
# Builds kestrel for the browser: the engine in WebAssembly (emscripten, from
# the same sources as the native program), the page bundled with esbuild, and
# the node command build/web/kestrel-node.mjs, all into build/web/.
# Usage: tools/web.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's packages this build needs, by the command that shows each present.
need=()
command -v emcc >/dev/null || need+=(emscripten)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if ((${#need[@]})); then
  install=(apt-get install -y --no-install-recommends "${need[@]}")
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${install[@]}"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${install[@]}"
  else
    echo "tools/web.sh needs: ${need[*]}; install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends ${need[*]}" >&2
    exit 1
  fi
fi

# emcc's optimizer needs Debian's acorn, which a node from elsewhere does not
# find on its own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build/web-wasm -DKESTREL_TESTS=OFF >/dev/null
cmake --build build/web-wasm -j"$(nproc)" --target kestrel-engine kestrel-bench

(cd web && npm ci --no-audit --no-fund --loglevel=error)
node web/build.mjs build/web-wasm build/web
