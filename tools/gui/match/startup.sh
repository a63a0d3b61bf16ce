#!/usr/bin/env bash
# Measures what xboard's wait for an engine's features costs kestrel at start:
# the time from xboard's first line to the engine until the last "new" before
# the game (xboard sends it once the feature wait is over, at once for
# protocol 1), and until the last "pong" before the game (xboard pings an
# engine that announced ping=1 and waits for the answer), in three set-ups:
#   protover  kestrel as it is, answering "protover 2" with its feature line,
#             done=1 at its end
#   proto1    the same with -firstProtocolVersion 1 (no "protover" sent)
#   silent    kestrel with its feature line filtered out: an engine that says
#             nothing, which xboard waits for until its feature time-out
# Usage: startup.sh KESTREL OUT_DIR
set -uo pipefail
"$(dirname "$0")/../../need.sh" xboard xvfb || exit 1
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
silent="sh -c '$kestrel | grep --line-buffered -v ^feature'"
for setup in protover proto1 silent; do
  args=(-fcp "$kestrel" -scp "$kestrel")
  [ "$setup" = proto1 ] && args+=(-firstProtocolVersion 1 -secondProtocolVersion 1)
  [ "$setup" = silent ] && args=(-fcp "$silent" -scp "$silent")
  mkdir -p "$out/$setup/home"
  (cd "$out/$setup/home" && HOME=$out/$setup/home DISPLAY=:$(head -n1 "$out/display") timeout -k 5 60 \
    /usr/games/xboard -mg 1 "${args[@]}" -depth 1 -adjudicateDrawMoves 1 -popupExitMessage false \
    -saveSettingsOnExit false -animateMoving false -flashCount 0 \
    -debug -nameOfDebugFile "$out/$setup/debug.txt" >/dev/null 2>&1)
  # First line sent to the first engine, the "new" after the feature wait and
  # the last answer to a ping, before the game starts.
  awk -v setup="$setup" '
    / >first : / && !start { start = $1 }
    / >first : new/ && !done { last = $1 }
    / <first : pong/ && !done { pong = $1 }
    / >first : (black|white|go)/ && !done {
      done = 1
      printf "%-9s %6d ms from the first line to the engine to the last \"new\", %s\n", setup, last - start,
        pong ? sprintf("%d ms to the last \"pong\"", pong - start) : "no ping"
    }
  ' "$out/$setup/debug.txt"
done
