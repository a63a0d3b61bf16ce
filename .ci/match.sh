#!/usr/bin/env bash
# CI: 80 random games over pipes, in xboard and UCI, with promotions of
# every kind (tools/gui/random/games.mjs --short, seconds); five short games
# of kestrel in xboard under Xvfb against gnuchess, phalanx and itself, one
# of them at 2 s a move, then two with kestrel speaking UCI through polyglot
# against phalanx and stockfish (one pondering), every game checked with
# chess.js; fails on any fault, a loss on time by kestrel included.
set -euo pipefail
cd "$(dirname "$0")/.."
# xboard recommends an engine that must not be installed here: need.sh
# installs no recommendations.
tools/need.sh xboard xvfb gnuchess phalanx polyglot stockfish x11-apps imagemagick coreutils
command -v node >/dev/null && command -v npm >/dev/null || tools/need.sh nodejs npm
engine=()
[ -x build/x64/kestrel ] && engine=(--kestrel build/x64/kestrel)
rm -rf build-match/ci build-match/ci-uci build-match/ci-random
random_kestrel=build/x64/kestrel
if [ ! -x "$random_kestrel" ]; then
  cmake -S . -B build-match >/dev/null && cmake --build build-match -j --target kestrel >/dev/null
  random_kestrel=build-match/kestrel
fi
[ -d tools/gui/random/node_modules/chess.js ] ||
  (cd tools/gui/random && npm ci --no-audit --no-fund --no-progress --silent)
timeout -k 10 120 node tools/gui/random/games.mjs --short --kestrel "$random_kestrel" --out build-match/ci-random
timeout -k 30 720 tools/gui/match/run.sh --short --jobs 5 --out build-match/ci "${engine[@]}"
timeout -k 30 540 tools/gui/match/run.sh --uci-short --jobs 2 --out build-match/ci-uci "${engine[@]}"
