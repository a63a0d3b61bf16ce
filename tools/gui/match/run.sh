#!/usr/bin/env bash
# Plays kestrel in xboard (headless, under Xvfb) against gnuchess, phalanx,
# hoichess, sjeng and itself, single games and matches of several games with
# the same engine processes, then checks every game with chess.js
# (check.mjs) and prints the summary table.
#   tools/gui/match/run.sh --short   5 games, about 4 minutes (CI)
#   tools/gui/match/run.sh --long    300 games at six time controls, 270 of them
#                                in matches of 4 or 6 games; about 30 minutes
#                                with --jobs 14
#   tools/gui/match/run.sh --midsearch  36 games in five matches with pondering on,
#                                many ended while kestrel searches: flags
#                                that fall, adjudications; about 30 minutes
#   tools/gui/match/run.sh --series OPPONENT:CONTROL:GAMES[,...]
#                                long series for ratings: GAMES games against
#                                OPPONENT, in matches of --per-match games
#                                (default 10) from the openings of
#                                openings.fen, each twice with the colours
#                                swapped (openings 1 to GAMES/2, or from
#                                --first-opening K on; an opponent named
#                                again goes on with the next ones), 1 s
#                                between games
#   tools/gui/match/run.sh --uci     156 games of kestrel speaking UCI through
#                                polyglot against phalanx and stockfish
#                                (polyglot, UCI_Elo $STOCKFISH_ELO or 1500) at
#                                10 s + 0.1 s, and with pondering at 40 moves
#                                in 30 s and at 1 minute + 1 second; about 50
#                                minutes with --jobs 6
#   tools/gui/match/run.sh --uci-short  the two UCI games CI plays, about 2
#                                minutes
#   tools/gui/match/run.sh --ponder  pondering: 200 games of kestrel pondering
#                                against kestrel not pondering at 40 moves in
#                                1 minute (classic-1) and at 1 minute + 1 s
#                                (inc), 100 against phalanx with both
#                                pondering (phalanx-1); matches of 10 games
#                                from book-openings.fen; about 8 hours at the
#                                default --jobs 4 (each pondering engine
#                                wants a core of its own). Then ponder.mjs
#                                adds ponder.txt: the pondering side's Elo
#                                and how often its guess was the reply.
#                                Given the --out of an earlier run, it plays
#                                only the matches that did not end there.
# Options: --jobs N (games at once, default: cores - 1), --out DIR (default
# out/match/MODE-TIME), --kestrel PATH (default: build it in build-match),
# --base PATH (the kestrel that plays as opponent kestrel-base),
# --until TIME (start no match after TIME, as date -d reads it; the
# matches already playing end as usual),
# --cores N (the kestrel under test is sent "cores N" before every game, its
# opponent nothing: N threads against one when the opponent is a kestrel),
# --only CONTROL,... (only those controls' matches, numbered as in the run;
# with --ponder, phalanx-1 is the control classic-1 against phalanx).
# Exit status 1 when the checker finds a fault. Stops only what it started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mode=short jobs="" out="" kestrel="" only=""
series="" per_match=10 first_opening=1 base="" cores="" until=""
while [ $# -gt 0 ]; do
  case $1 in
  --short) mode=short ;;
  --long) mode=long ;;
  --midsearch) mode=midsearch ;;
  --series) mode=series series=$2 && shift ;;
  --per-match) per_match=$2 && shift ;;
  --first-opening) first_opening=$2 && shift ;;
  --base) base=$2 && shift ;;
  --cores) cores=$2 && shift ;;
  --until) until=$(date -d "$2" +%s) && shift || exit 2 ;;
  --uci) mode=uci ;;
  --uci-short) mode=uci-short ;;
  --ponder) mode=ponder ;;
  --jobs) jobs=$2 && shift ;;
  --out) out=$2 && shift ;;
  --kestrel) kestrel=$2 && shift ;;
  --only) only=$2 && shift ;;
  *) echo "usage: $0 [--short|--long|--midsearch|--ponder|--uci|--uci-short|--series OPPONENT:CONTROL:GAMES,...] [--per-match N] [--first-opening K] [--base PATH] [--cores N] [--until TIME] [--jobs N] [--out DIR] [--kestrel PATH] [--only CONTROL,...]" >&2 && exit 2 ;;
  esac
  shift
done
if [ -n "$base" ]; then
  KESTREL_BASE=$(cd "$(dirname "$base")" && pwd)/$(basename "$base")
  export KESTREL_BASE
fi
if [ "$mode" = series ]; then
  # Set-up positions from the openings file; a second between games.
  export KESTREL_MATCH_FENS=$here/openings.fen KESTREL_MATCH_PAUSE=1000
fi
# Openings of PyChess's book (openings.py) for the pondering series.
[ "$mode" = ponder ] && export KESTREL_MATCH_FENS=$here/book-openings.fen
[ -z "$jobs" ] && jobs=$([ "$mode" = ponder ] && echo 4 || echo $(($(nproc) > 1 ? $(nproc) - 1 : 1)))
out=${out:-$root/out/match/$mode-$(date -u +%Y%m%d-%H%M%S)}
[[ $mode == uci* ]] && export KESTREL_PROTOCOL=uci
mkdir -p "$out"
out=$(cd "$out" && pwd)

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
base_commit=""
[ -n "$base" ] && base_commit=$(git -C "$(dirname "$KESTREL_BASE")" log -1 --format='%h %s' 2>/dev/null)
printf '{"path": "%s", "commit": "%s", "thinkingTime": "%s", "base": "%s", "baseCommit": "%s"}\n' \
  "$kestrel" "${commit//\"/\\\"}" "$unit" "${KESTREL_BASE:-}" "${base_commit//\"/\\\"}" >"$out/engine.json"
if [ ! -d "$here/node_modules/chess.js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --no-progress --silent) || exit 1
fi

# One match per line: opponent control kestrel-colour positions games
# [xboard options, joined by commas, or ponder=SEAT: game.sh's
# MATCH_PONDER] (positions 0: the initial position; n+m:
# each set-up position twice, with the colours swapped). The long run lists
# its longest matches first.
games() {
  if [ "$mode" = midsearch ]; then
    # xboard ponders (-ponder, as it does by default), so that a kestrel is
    # searching whenever xboard ends a game: gnuchess and sjeng with all of
    # their second (no odds, no depth limit) often lose on time, and
    # adjudications end games on a move that xboard does not pass on.
    # (phalanx, pondering, answered no "ping" after losing on time at 1 s a
    # move and hung its match: it plays here where it does not flag.)
    printf '%s\n' "gnuchess st-fast w 1+2+3+4 8 -ponder,-secondTimeOdds,1" \
      "kestrel st-fast w 1+2+3+4 8 -ponder,-adjudicateLossThreshold,-300" \
      "phalanx inc-fast b 5+6+1+2 8 -ponder,-adjudicateLossThreshold,-300,-adjudicateDrawMoves,40" \
      "gnuchess classic-fast w 3+4+5+6 8 -ponder" \
      "sjeng st-fast b 1+2 4 -ponder,-firstComputerString,computer\\n"
    return
  fi
  if [ "$mode" = series ]; then
    local entry opponent control count total k g
    local -A next=()
    total=$(grep -c . "$here/openings.fen")
    IFS=, read -ra entries <<<"$series"
    # An opponent named again at the same control goes on with the next
    # openings, so that a list of short entries interleaves the opponents.
    for entry in "${entries[@]}"; do
      IFS=: read -r opponent control count <<<"$entry"
      k=${next[$opponent:$control]:-$first_opening}
      for ((g = 0; g < count; g += per_match)); do
        local n=$((count - g < per_match ? count - g : per_match)) list="" i
        for ((i = 0; i < (n + 1) / 2; i++)); do
          list+=${list:++}$(((k - 1) % total + 1))
          k=$((k + 1))
        done
        # A match of one opening plays it in every game, the colours
        # alternating; one of several plays each twice.
        echo "$opponent $control w $list $n"
      done
      next[$opponent:$control]=$k
    done
    return
  fi
  if [ "$mode" = uci-short ]; then
    printf '%s\n' "phalanx inc-short w 0 1" "stockfish inc-short+ponder b 1 1"
    return
  fi
  if [ "$mode" = uci ]; then
    # Per control and opponent four matches of six games (three set-up
    # positions, each with both colours) and two games from the initial
    # position.
    local cell=0 control opponent k p
    for control in inc-fast classic-short+ponder inc+ponder; do
      for opponent in phalanx stockfish; do
        for k in 0 1 2 3; do
          p=$((cell * 12 + k * 3))
          echo "$opponent $control $([ $((k % 2)) = 0 ] && echo w || echo b) $((p % 8 + 1))+$(((p + 1) % 8 + 1))+$(((p + 2) % 8 + 1)) 6"
        done
        echo "$opponent $control w 0 2"
        cell=$((cell + 1))
      done
    done
    return
  fi
  if [ "$mode" = ponder ]; then
    # Ten games a match, five openings each played with both colours; the
    # pondering kestrel sits in the first seat in one match, in the second in
    # the next. Against itself every opening is played at both controls.
    local m p list
    for control in classic-1 inc; do
      for ((m = 0; m < 20; m++)); do
        list=$(seq -s+ $((5 * m + 1)) $((5 * m + 5)))
        p=$([ $((m % 2)) = 0 ] && echo first || echo second)
        echo "kestrel $control $([ "$p" = first ] && echo w || echo b) $list 10 ponder=$p"
      done
    done
    for ((m = 0; m < 10; m++)); do
      list=$(seq -s+ $((5 * m + 1)) $((5 * m + 5)))
      echo "phalanx classic-1 $([ $((m % 2)) = 0 ] && echo w || echo b) $list 10 ponder=on"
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

limit=$(case $mode in short | uci-short) echo 540 ;; long | uci) echo 4500 ;; midsearch) echo 3600 ;; ponder) echo 43200 ;; *) echo 604800 ;; esac)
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
total=0
while read -r opponent control _; do
  selected "$opponent" "$control" || continue
  total=$((total + 1))
done < <(games)
n=0
while read -r opponent control colour position count extra; do
  ponder=off
  [[ $extra == ponder=* ]] && ponder=${extra#ponder=} extra=""
  n=$((n + 1))
  selected "$opponent" "$control" || continue
  name=$(printf '%03d-%s-%s-%s-p%s' "$n" "$control" "$opponent" "$colour" "$position")
  [ "$count" -gt 1 ] && name+="-x$count"
  [ "$ponder" != off ] && name+="-ponder-$ponder"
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
  if [ -n "$until" ] && [ "$(date +%s)" -ge "$until" ]; then
    echo "$(date -u +%H:%M:%S): --until reached, no more matches started"
    break
  fi
  GAME_XBOARD_ARGS=${extra//,/ } MATCH_PONDER=$ponder MATCH_CORES=$cores \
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

node "$here/check.mjs" "$out"
status=$?
if [ "$mode" = midsearch ]; then
  node "$root/tools/gui/xboard/midsearch.mjs" "$out" || status=1
fi
if [ "$mode" = ponder ]; then
  node "$here/ponder.mjs" "$out" || status=1
fi
echo "games, logs, screenshots and summary.txt: $out"
exit $status
