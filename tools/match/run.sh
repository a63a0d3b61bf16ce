#!/usr/bin/env bash
# Plays kestrel in xboard (headless, under Xvfb) against gnuchess, phalanx,
# hoichess, sjeng and itself, single games and matches of several games with
# the same engine processes, then checks every game with chess.js
# (check.mjs) and prints the summary table.
#   tools/match/run.sh --short   5 games, about 4 minutes (CI)
#   tools/match/run.sh --long    300 games at six time controls, 270 of them
#                                in matches of 4 or 6 games; about 30 minutes
#                                with --jobs 14
#   tools/match/run.sh --ponder  pondering: 200 games of kestrel pondering
#                                against kestrel not pondering at 40 moves in
#                                1 minute (classic-1) and at 1 minute + 1 s
#                                (inc), 100 against phalanx with both
#                                pondering (phalanx-1); matches of 10 games
#                                from openings.fen; about 8 hours at the
#                                default --jobs 4 (each pondering engine
#                                wants a core of its own). Then ponder.mjs
#                                adds ponder.txt: the pondering side's Elo
#                                and how often its guess was the reply.
#                                Given the --out of an earlier run, it plays
#                                only the matches that did not end there.
# Options: --jobs N (games at once, default: cores - 1), --out DIR (default
# out/match/MODE-TIME), --kestrel PATH (default: build it in build-match),
# --only CONTROL,... (only those controls' matches, numbered as in the run;
# with --ponder, phalanx-1 is the control classic-1 against phalanx).
# Exit status 1 when the checker finds a fault. Stops only what it started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=short jobs="" out="" kestrel="" only=""
while [ $# -gt 0 ]; do
  case $1 in
  --short) mode=short ;;
  --long) mode=long ;;
  --ponder) mode=ponder ;;
  --jobs) jobs=$2 && shift ;;
  --out) out=$2 && shift ;;
  --kestrel) kestrel=$2 && shift ;;
  --only) only=$2 && shift ;;
  *) echo "usage: $0 [--short|--long|--ponder] [--jobs N] [--out DIR] [--kestrel PATH] [--only CONTROL,...]" >&2 && exit 2 ;;
  esac
  shift
done
[ -z "$jobs" ] && jobs=$([ "$mode" = ponder ] && echo 4 || echo $(($(nproc) > 1 ? $(nproc) - 1 : 1)))
out=${out:-$root/out/match/$mode-$(date -u +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/finished"

if [ -z "$kestrel" ]; then
  cmake -S "$root" -B "$root/build-match" >/dev/null &&
    cmake --build "$root/build-match" -j --target kestrel >/dev/null || exit 1
  kestrel=$root/build-match/kestrel
fi
kestrel=$(cd "$(dirname "$kestrel")" && pwd)/$(basename "$kestrel")
# The checker reads the time column of kestrel's thinking lines in
# centiseconds from the commit that made it so, in milliseconds before.
src=$(git -C "$(dirname "$kestrel")" rev-parse --show-toplevel 2>/dev/null)
commit="" unit=ms
if [ -n "$src" ]; then
  commit=$(git -C "$src" log -1 --format='%h %s')
  [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ] && commit+=" (with changes)"
  [ -n "$(git -C "$src" log -i --grep=centisecond --format=%h -1)" ] && unit=cs
fi
# A run taken up again keeps the start of its first part.
started=$(date +%s)
[ -f "$out/engine.json" ] && started=$(sed -n 's/.*"started": \([0-9]*\).*/\1/p' "$out/engine.json")
printf '{"path": "%s", "commit": "%s", "thinkingTime": "%s", "started": %s}\n' \
  "$kestrel" "${commit//\"/\\\"}" "$unit" "$started" >"$out/engine.json"
if [ ! -d "$here/node_modules/chess.js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --no-progress --silent) || exit 1
fi

# One match per line: opponent control kestrel-colour positions games
# [pondering] (positions 0: the initial position; n+m: each set-up position
# twice, with the colours swapped; pondering as game.sh's MATCH_PONDER). The
# long run lists its longest matches first.
games() {
  if [ "$mode" = ponder ]; then
    # Ten games a match, five openings each played with both colours; the
    # pondering kestrel sits in the first seat in one match, in the second in
    # the next. Against itself every opening is played at both controls.
    local m p list
    for control in classic-1 inc; do
      for ((m = 0; m < 20; m++)); do
        list=$(seq -s+ $((5 * m + 1)) $((5 * m + 5)))
        p=$([ $((m % 2)) = 0 ] && echo first || echo second)
        echo "kestrel $control $([ "$p" = first ] && echo w || echo b) $list 10 $p"
      done
    done
    for ((m = 0; m < 10; m++)); do
      list=$(seq -s+ $((5 * m + 1)) $((5 * m + 5)))
      echo "phalanx classic-1 $([ $((m % 2)) = 0 ] && echo w || echo b) $list 10 on"
    done
    return
  fi
  if [ "$mode" = short ]; then
    printf '%s\n' "gnuchess classic-short w 0 1" "gnuchess inc-short b 2 1" \
      "phalanx inc-short w 0 1" "kestrel classic-short w 5 1" "phalanx st-short b 0 1"
    return
  fi
  local opponents=(gnuchess phalanx hoichess sjeng kestrel)
  local cell=0 opponent control
  pos() { echo $(($1 % 8 + 1)); }
  # 40 moves in 2 minutes, 1 minute + 1 second, 3 seconds a move: a match of
  # four games from two set-up positions, and two single games from the
  # initial position (set-up positions against itself, which would repeat).
  for control in classic inc st; do
    for opponent in "${opponents[@]}"; do
      echo "$opponent $control w $(pos $((cell * 3)))+$(pos $((cell * 3 + 1))) 4"
      cell=$((cell + 1))
    done
  done
  cell=0
  for control in classic inc st; do
    for opponent in "${opponents[@]}"; do
      if [ "$opponent" = kestrel ]; then
        echo "kestrel $control w $(pos $((cell * 3 + 2))) 1"
        echo "kestrel $control b $(pos $((cell * 3 + 5))) 1"
      else
        echo "$opponent $control w 0 1"
        echo "$opponent $control b 0 1"
      fi
      cell=$((cell + 1))
    done
  done
  # 40 moves in 10 seconds, 10 seconds + 0.1 second, 1 second a move: three
  # matches of 14 games in all, the first from the initial position.
  for control in classic-fast inc-fast st-fast; do
    for opponent in "${opponents[@]}"; do
      local k=$((cell * 5))
      echo "$opponent $control b $(pos $((k)))+$(pos $((k + 1)))+$(pos $((k + 2))) 6"
      echo "$opponent $control w $(pos $((k + 3)))+$(pos $((k + 4))) 4"
      if [ "$opponent" = kestrel ]; then
        echo "kestrel $control b $(pos $((k + 5)))+$(pos $((k + 6))) 4"
      else
        echo "$opponent $control b 0 4"
      fi
      cell=$((cell + 1))
    done
  done
}

case $mode in
short) limit=540 ;;
long) limit=4500 ;;
ponder) limit=$((12 * 3600)) ;;
esac
deadline=$(($(date +%s) + limit))
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait
}
trap 'stop_all; exit 143' TERM INT HUP

# Says when a match ends, and every 30 s how far the run has got: games
# ended (xboard adds each to its match's game.pgn) and matches running.
declare -A names=()
finished=0 started_at=$(date +%s) quiet_since=$(date +%s)
report() {
  local p now games
  for p in "${!names[@]}"; do
    kill -0 "$p" 2>/dev/null && continue
    finished=$((finished + 1))
    echo "ended ${names[$p]}: $finished of $total matches, $(($(date +%s) - started_at)) s"
    unset "names[$p]"
    quiet_since=$(date +%s)
  done
  now=$(date +%s)
  if [ $((now - quiet_since)) -ge 30 ]; then
    games=$(cat "$out"/*/game.pgn 2>/dev/null | grep -c '^\[Result ' || true)
    echo "$games games ended, $finished of $total matches, ${#names[@]} playing, $((now - started_at)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
    quiet_since=$now
  fi
}

# The name --only knows a match by: its control, and against phalanx with
# pondering phalanx-CONTROL's suffix.
selected() {
  [ -z "$only" ] && return 0
  local key=$2
  [ "$mode" = ponder ] && [ "$1" = phalanx ] && key=phalanx-${2#classic-}
  [[ ",$only," == *",$key,"* ]]
}
book=$here/positions.fen
[ "$mode" = ponder ] && book=$here/openings.fen
total=0
while read -r opponent control _; do
  selected "$opponent" "$control" || continue
  total=$((total + 1))
done < <(games)
n=0
while read -r opponent control colour position count ponder; do
  n=$((n + 1))
  selected "$opponent" "$control" || continue
  name=$(printf '%03d-%s-%s-%s-p%s' "$n" "$control" "$opponent" "$colour" "$position")
  [ "$count" -gt 1 ] && name+="-x$count"
  [ -n "$ponder" ] && [ "$ponder" != off ] && name+="-ponder-$ponder"
  # A match of an earlier run that ended is kept; one cut short is replayed.
  if [ -f "$out/$name/match-over" ]; then
    total=$((total - 1))
    continue
  fi
  rm -rf "${out:?}/$name"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    [ "$(date +%s)" -ge "$deadline" ] && break 2
    sleep 1
    report
  done
  MATCH_POSITIONS=$book MATCH_PONDER=${ponder:-off} \
    "$here/game.sh" "$out/$name" "$kestrel" "$opponent" "$control" "$colour" "$position" "$count" &
  pids+=($!)
  names[$!]=$name
  echo "started $name"
done < <(games)

# Wait for the rest, but not past the run's own time limit.
while [ -n "$(jobs -rp)" ] && [ "$(date +%s)" -lt "$deadline" ]; do
  sleep 2
  report
done
report
if [ -n "$(jobs -rp)" ]; then
  echo "run time limit of $limit s reached: stopping the games still running" >&2
  stop_all
fi
wait

date +%s >"$out/finished"
node "$here/check.mjs" "$out"
status=$?
if [ "$mode" = ponder ]; then
  node "$here/ponder.mjs" "$out" || status=1
fi
echo "games, logs, screenshots and summary.txt: $out"
exit $status
