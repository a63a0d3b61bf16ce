#!/usr/bin/env bash
# Plays kestrel in xboard (headless, under Xvfb) against gnuchess, phalanx,
# hoichess, sjeng and itself at three kinds of time control, then checks every
# game with chess.js (check.mjs) and prints the summary table.
#   tools/match/run.sh --short          4 games, about 3 minutes (CI)
#   tools/match/run.sh --long           105 games, about 25 minutes with --jobs 14
# Options: --jobs N (games at once, default: cores - 1), --out DIR (default
# out/match/MODE-TIME), --kestrel PATH (default: build it in build-match).
# Exit status 1 when the checker finds a fault. Stops only what it started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=short jobs=$(($(nproc) > 1 ? $(nproc) - 1 : 1)) out="" kestrel=""
while [ $# -gt 0 ]; do
  case $1 in
  --short) mode=short ;;
  --long) mode=long ;;
  --jobs) jobs=$2 && shift ;;
  --out) out=$2 && shift ;;
  --kestrel) kestrel=$2 && shift ;;
  *) echo "usage: $0 [--short|--long] [--jobs N] [--out DIR] [--kestrel PATH]" >&2 && exit 2 ;;
  esac
  shift
done
out=${out:-$root/out/match/$mode-$(date -u +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ -z "$kestrel" ]; then
  cmake -S "$root" -B "$root/build-match" >/dev/null &&
    cmake --build "$root/build-match" -j --target kestrel >/dev/null || exit 1
  kestrel=$root/build-match/kestrel
fi
kestrel=$(cd "$(dirname "$kestrel")" && pwd)/$(basename "$kestrel")
if [ ! -d "$here/node_modules/chess.js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent) || exit 1
fi

# One game per line: opponent control kestrel-colour position (0: initial).
games() {
  if [ "$mode" = short ]; then
    # No fixed time per move here: kestrel loses such games on time now and
    # then (see the README), so they run in the long version only.
    printf '%s\n' "gnuchess classic-short w 0" "gnuchess inc-short b 2" \
      "phalanx inc-short w 0" "kestrel classic-short w 5"
    return
  fi
  local cell=0 opponent control j
  for control in classic inc st; do
    for opponent in gnuchess phalanx hoichess sjeng kestrel; do
      # Four games from the initial position (one against itself, which
      # would repeat), the rest from set-up positions, colours alternating.
      for j in 0 1 2 3 4 5 6; do
        local colour=w position=0
        [ $((j % 2)) = 1 ] && colour=b
        if [ "$j" -ge 4 ] || { [ "$opponent" = kestrel ] && [ "$j" -ge 1 ]; }; then
          position=$(((cell * 7 + j) % 8 + 1))
        fi
        echo "$opponent $control $colour $position"
      done
      cell=$((cell + 1))
    done
  done
}

limit=$([ "$mode" = short ] && echo 540 || echo 4500)
deadline=$(($(date +%s) + limit))
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait
}
trap 'stop_all; exit 143' TERM INT HUP

n=0
while read -r opponent control colour position; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    [ "$(date +%s)" -ge "$deadline" ] && break 2
    sleep 1
  done
  n=$((n + 1))
  name=$(printf '%03d-%s-%s-%s-p%s' "$n" "$control" "$opponent" "$colour" "$position")
  "$here/game.sh" "$out/$name" "$kestrel" "$opponent" "$control" "$colour" "$position" &
  pids+=($!)
  echo "started $name"
done < <(games)

# Wait for the rest, but not past the run's own time limit.
while [ -n "$(jobs -rp)" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 2; done
if [ -n "$(jobs -rp)" ]; then
  echo "run time limit of $limit s reached: stopping the games still running" >&2
  stop_all
fi
wait

node "$here/check.mjs" "$out"
status=$?
echo "games, logs, screenshots and summary.txt: $out"
exit $status
