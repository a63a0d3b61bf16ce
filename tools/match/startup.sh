#!/usr/bin/env bash
# Measures what xboard's wait for an engine's features costs kestrel at start:
# the time from xboard's first line to the engine until the command after the
# feature wait ("new" at once for protocol 1), in three set-ups:
#   protover  kestrel as it is, answering "protover 2" with an error line
#   proto1    the same with -firstProtocolVersion 1 (no "protover" sent)
#   silent    kestrel with that error line filtered out: an engine that says
#             nothing, which xboard waits for until its feature time-out
# Usage: startup.sh KESTREL OUT_DIR
set -uo pipefail
kestrel=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
exec {fd}>"$out/display"
Xvfb -displayfd "$fd" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec {fd}>&-
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
trap 'kill -TERM "$xvfb" 2>/dev/null' EXIT
silent="sh -c '$kestrel | grep --line-buffered -v protover'"
for setup in protover proto1 silent; do
  args=(-fcp "$kestrel" -scp "$kestrel")
  [ "$setup" = proto1 ] && args+=(-firstProtocolVersion 1 -secondProtocolVersion 1)
  [ "$setup" = silent ] && args=(-fcp "$silent" -scp "$silent")
  mkdir -p "$out/$setup/home"
  (cd "$out/$setup/home" && HOME=$out/$setup/home DISPLAY=:$(head -n1 "$out/display") timeout -k 5 60 \
    /usr/games/xboard -mg 1 "${args[@]}" -depth 1 -adjudicateDrawMoves 1 -popupExitMessage false \
    -saveSettingsOnExit false -animateMoving false -flashCount 0 \
    -debug -nameOfDebugFile "$out/$setup/debug.txt" >/dev/null 2>&1)
  # First line sent to the first engine, and the "new" after the feature wait.
  awk -v setup="$setup" '
    / >first : / && !start { start = $1 }
    / >first : new/ { last = $1 }
    / >first : (black|white|go)/ && !done { done = 1; printf "%-9s %6d ms from the first line to the engine to the game start\n", setup, last - start }
  ' "$out/$setup/debug.txt"
done
