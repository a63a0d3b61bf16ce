#!/usr/bin/env bash
# CI: kestrel in PyChess 1.0.3, driven headless through PyChess's own engine
# code (tools/gui/pychess/play.py --short, options.py): the add-engine dialog's check, the
# engine discovery (kestrel as an xboard and as a UCI engine), three short
# games against phalanx and itself, from the initial position and from
# set-up positions, one as a UCI engine that also analyses the game in the
# hint panel, and PyChess reading the thinking lines, mate scores included.
# Fails on any fault.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need.sh pychess phalanx xvfb g++ cmake make
kestrel=build/x64/kestrel
if [ ! -x "$kestrel" ]; then
  cmake -S . -B build/pychess -DKESTREL_TESTS=OFF >/dev/null
  cmake --build build/pychess -j"$(nproc)" --target kestrel >/dev/null
  kestrel=build/pychess/kestrel
fi
rm -rf out/pychess/ci
timeout -k 30 360 /usr/bin/python3 tools/gui/pychess/play.py --short --kestrel "$kestrel" --out out/pychess/ci
# A game with the UCI kestrel at the level 1200, set as PyChess's Engines
# dialog sets it.
timeout -k 30 240 /usr/bin/python3 tools/gui/pychess/options.py --kestrel "$kestrel" \
  --option UCI_LimitStrength=true --option UCI_Elo=1200 --seconds 20 --out out/pychess/ci-level
