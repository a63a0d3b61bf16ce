#!/usr/bin/env bash
# A rating series for the strength levels, as run.sh --series plays one
# (game.sh in xboard under Xvfb, matches of 10 games from the openings of
# openings.fen, each twice with the colours swapped, 1 s between games, then
# check.mjs), but with xboard's draw for a long game at 150 moves instead of
# the control's own: at 20 s + 1 s (inc-short) that is 80 moves, at which
# games between the weak levels are often still being played out.
#   tools/gui/match/levels.sh --kestrel PATH --opponent OPPONENT --games N
#       [--control NAME] [--base PATH] [--first-opening K] [--jobs N]
#       [--until TIME] --out DIR
# OPPONENT is game.sh's: stockfish-ELO, or kestrel-base for the kestrel at
# --base (a level's wrapper, like PATH). Exit status 1 when the checker
# finds a fault. Stops only what it started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kestrel="" opponent="" games="" control=inc-short base="" first=1 jobs=2 until="" out=""
while [ $# -gt 0 ]; do
  case $1 in
  --kestrel) kestrel=$2 ;;
  --opponent) opponent=$2 ;;
  --games) games=$2 ;;
  --control) control=$2 ;;
  --base) base=$2 ;;
  --first-opening) first=$2 ;;
  --jobs) jobs=$2 ;;
  --until) until=$(date -d "$2" +%s) || exit 2 ;;
  --out) out=$2 ;;
  *) echo "usage: $0 --kestrel PATH --opponent OPPONENT --games N [--control NAME] [--base PATH] [--first-opening K] [--jobs N] [--until TIME] --out DIR" >&2 && exit 2 ;;
  esac
  shift 2
done
[ -n "$kestrel" ] && [ -n "$opponent" ] && [ -n "$games" ] && [ -n "$out" ] || {
  echo "$0: --kestrel, --opponent, --games and --out are needed" >&2
  exit 2
}
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
kestrel=$(absolute "$kestrel")
[ -n "$base" ] && KESTREL_BASE=$(absolute "$base") && export KESTREL_BASE
export KESTREL_MATCH_FENS=$here/openings.fen KESTREL_MATCH_PAUSE=1000
export GAME_XBOARD_ARGS="-adjudicateDrawMoves 150"
mkdir -p "$out"
out=$(cd "$out" && pwd)
# What check.mjs reads: kestrel's thinking time is in centiseconds.
printf '{"path": "%s", "commit": "", "thinkingTime": "cs", "base": "%s", "baseCommit": ""}\n' \
  "$kestrel" "${KESTREL_BASE:-}" >"$out/engine.json"
if [ ! -d "$here/node_modules/chess.js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --no-progress --silent) || exit 1
fi

pids=()
stop_all() { for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done; }
trap 'stop_all; exit 143' TERM INT HUP
total=$(grep -c . "$here/openings.fen")
k=$first n=0
for ((g = 0; g < games; g += 10)); do
  count=$((games - g < 10 ? games - g : 10)) list=""
  for ((i = 0; i < (count + 1) / 2; i++)); do
    list+=${list:++}$(((k - 1) % total + 1))
    k=$((k + 1))
  done
  n=$((n + 1))
  name=$(printf '%03d-%s-%s-w-p%s-x%s' "$n" "$control" "$opponent" "$list" "$count")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  if [ -n "$until" ] && [ "$(date +%s)" -ge "$until" ]; then
    echo "$(date -u +%H:%M:%S): --until reached, no more matches started"
    break
  fi
  "$here/game.sh" "$out/$name" "$kestrel" "$opponent" "$control" w "$list" "$count" &
  pids+=($!)
  echo "$(date -u +%H:%M:%S): started $name"
done
wait
node "$here/check.mjs" "$out"
