#!/usr/bin/env bash
# Plays one game, or a match of several games with the same two engine
# processes throughout (xboard's match mode), in xboard under its own Xvfb
# screen and leaves in GAME_DIR: game.pgn (every game of the match),
# debug.txt (xboard's log of every line to and from the engines), meta.json,
# the engines' exit logs and screenshot.png of the final board.
# Usage: game.sh GAME_DIR KESTREL OPPONENT CONTROL KESTREL_COLOUR POSITIONS [GAMES]
#   OPPONENT  gnuchess | phalanx | sjeng | hoichess | kestrel | kestrel-base
#             (the kestrel at $KESTREL_BASE) | stockfish-ELO or stockfish
#             (Debian's stockfish through polyglot, at UCI_LimitStrength and
#             that UCI_Elo, or $STOCKFISH_ELO, default 1500)
#   CONTROL   an entry of controls.sh (classic, st, inc, ...); with
#             "+ponder" the engines ponder
# With KESTREL_PROTOCOL=uci kestrel speaks UCI through polyglot, which logs
# every line between them in polyglot-SEAT.log; KESTREL_UCI_OPTIONS, if set,
# holds UCI options (NAME=VALUE, separated by spaces) for the [Engine] section
# of its ini, "UCI_LimitStrength=true UCI_Elo=1200" for example.
#   KESTREL_COLOUR  w | b in the first game, alternating after it (for
#             kestrel against itself: the colour of the first seat)
#   POSITIONS 0 for the initial position, n for line n of positions.fen (or
#             of $KESTREL_MATCH_FENS), or n+m+... to play each of those lines
#             twice, colours swapped
#   GAMES     games in the match (default 1; twice the positions for n+m+...)
# GAME_XBOARD_ARGS, if set, holds more xboard options (words without spaces),
# given after the runner's own, which they override (-ponder, for example).
# MATCH_PONDER: off (default: xboard's -xponder, unless CONTROL says
# "+ponder"), on (-ponder: xboard sends "hard" to both engines), or first or
# second against kestrel: only the kestrel of that seat ponders, the other
# one runs under easy.sh, which turns the "hard" it is sent into "easy".
# MATCH_CORES=N: the kestrel of KESTREL_COLOUR's seat searches with N threads,
# told by "cores N" at the end of xboard's init string (default "new\nrandom\n"),
# sent before every game; the other engine is sent no "cores" and keeps its
# default (one thread for kestrel).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1 kestrel=$2 opponent=$3 control=$4 colour=$5 positions=$6 games=${7:-1}
book=${MATCH_POSITIONS:-$here/positions.fen} ponder=${MATCH_PONDER:-off}
mkdir -p "$dir/home"
dir=$(cd "$dir" && pwd)
# shellcheck source=controls.sh
source "$here/controls.sh"
ponder=-xponder
[[ $control == *+ponder ]] && ponder=-ponder
control_args "${control%+ponder}" || exit 2
protocol=${KESTREL_PROTOCOL:-xboard}

# polyglot's settings for a UCI engine: its command, its log, and its UCI
# options (NAME=VALUE...).
polyglot_ini() {  # polyglot_ini FILE NAME COMMAND LOG [OPTION...]
  local file=$1
  printf '[PolyGlot]\nEngineName = %s\nEngineCommand = %s\nLog = true\nLogFile = %s\n[Engine]\n' "$2" "$3" "$4" >"$file"
  shift 4
  local o
  for o in "$@"; do printf '%s = %s\n' "${o%%=*}" "${o#*=}" >>"$file"; done
}

if [ "$colour" = w ]; then seat=first other=second; else seat=second other=first; fi
match_ponder=${MATCH_PONDER:-off}
case $match_ponder in
off) ;;
on) ponder=-ponder ;;
first | second)
  [ "$opponent" = kestrel ] || { echo "MATCH_PONDER=$match_ponder needs kestrel as the opponent" >&2 && exit 2; }
  ponder=-ponder
  ;;
*) echo "MATCH_PONDER: off, on, first or second" >&2 && exit 2 ;;
esac
# The command of the kestrel in seat $1.
kestrel_at() {
  local wrap=""
  [ "$match_ponder" = first ] || [ "$match_ponder" = second ] && [ "$1" != "$match_ponder" ] && wrap="$here/easy.sh "
  echo "$here/watch.sh $dir/kestrel-$1.exit $wrap$kestrel"
}
kestrel_cmd=$(kestrel_at "$seat")
if [ "$protocol" = uci ]; then
  # polyglot always ends with status 0: the watch is kept on kestrel itself.
  # shellcheck disable=SC2086 # the options are words
  polyglot_ini "$dir/kestrel-$seat.ini" kestrel "$kestrel_cmd" "$dir/polyglot-$seat.log" ${KESTREL_UCI_OPTIONS:-}
  kestrel_cmd="/usr/games/polyglot $dir/kestrel-$seat.ini"
fi
features=""
case $opponent in
gnuchess)
  # gnuchess answers "protover 2" only after the feature wait, when xboard has
  # already chosen "edit" for set-up positions; naming its features here
  # makes xboard use setboard and usermove with it from the start.
  opp_cmd="stdbuf -oL /usr/games/gnuchess -x"
  features="sigint=0 setboard=1 usermove=1 time=1 colors=0"
  ;;
phalanx) opp_cmd="/usr/games/phalanx -l-" ;;
sjeng) opp_cmd="/usr/games/sjeng" ;;
hoichess) opp_cmd="/usr/games/hoichess -x" ;;
kestrel) opp_cmd=$(kestrel_at "$other") ;;
kestrel-base) opp_cmd="$here/watch.sh $dir/kestrel-$other.exit ${KESTREL_BASE:?KESTREL_BASE: the other kestrel}" ;;
stockfish | stockfish-*)
  # One thread and the default 16 MB hash, as stockfish calibrates UCI_Elo.
  elo=${STOCKFISH_ELO:-1500}
  [ "$opponent" != stockfish ] && elo=${opponent#stockfish-}
  polyglot_ini "$dir/stockfish.ini" "stockfish $elo" /usr/games/stockfish "$dir/polyglot-stockfish.log" \
    Threads=1 Hash=16 UCI_LimitStrength=true "UCI_Elo=$elo"
  opp_cmd="/usr/games/polyglot $dir/stockfish.ini"
  ;;
*) echo "unknown opponent $opponent" >&2 && exit 2 ;;
esac
# xboard flags an engine as soon as it has used its "st" seconds, and the
# other engines use all of them; they are told one second less so that only
# kestrel plays at the limit. At one second a move that would be "st 0", so
# gnuchess and phalanx get half the time as odds instead: xboard then gives
# them a clock of half a second a move ("level" and "time"), which they keep
# to. sjeng and hoichess do not (they lost most such games on time): they
# search to depth 5, at most 0.2 s a move here.
opp_string='computer\n'
odds=1
if [ "$control_st" != 0 ] && [ "$opponent" != kestrel ] && [ "$opponent" != stockfish ]; then
  if [ "$control_st" -gt 1 ]; then
    opp_string="computer\nst $((control_st - 1))\n"
  elif [ "$opponent" = sjeng ] || [ "$opponent" = hoichess ]; then
    opp_string='computer\nsd 5\n'
  else
    odds=2
  fi
fi
if [ "$colour" = w ]; then
  engines=(-fcp "$kestrel_cmd" -fn kestrel -scp "$opp_cmd" -sn "$opponent"
    -secondFeatures "$features" -secondComputerString "$opp_string" -secondTimeOdds "$odds")
else
  engines=(-fcp "$opp_cmd" -fn "$opponent" -firstFeatures "$features"
    -firstComputerString "$opp_string" -firstTimeOdds "$odds" -scp "$kestrel_cmd" -sn kestrel)
fi
[ "$opponent" = kestrel ] && engines+=(-fn kestrel-first -sn kestrel-second)
cores=${MATCH_CORES:-}
if [ -n "$cores" ]; then
  [[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "MATCH_CORES: a number of threads" >&2 && exit 2; }
  engines+=(-"${seat}InitString" "new\nrandom\ncores $cores\n")
fi

# One entry per game: kestrel's colour (xboard swaps colours after every game
# of a match), the line of positions.fen (0: initial position) and its FEN.
fens=${KESTREL_MATCH_FENS:-$here/positions.fen}
start=()
list=()
IFS=+ read -ra list <<<"$positions"
if [ "${#list[@]}" -gt 1 ]; then
  # Each position of the match's own file twice, the second time with the
  # colours swapped (xboard's auto-increment every two games).
  games=$((2 * ${#list[@]}))
  : >"$dir/positions.fen"
  for p in "${list[@]}"; do sed -n "${p}p" "$fens" >>"$dir/positions.fen"; done
  start=(-lpf "$dir/positions.fen" -lpi -2)
elif [ "$positions" != 0 ]; then
  start=(-lpf "$fens" -lpi "$positions")
fi
entries=()
for ((g = 0; g < games; g++)); do
  c=$colour
  [ $((g % 2)) = 1 ] && c=$([ "$colour" = w ] && echo b || echo w)
  p=${list[0]}
  [ "${#list[@]}" -gt 1 ] && p=${list[$((g / 2))]}
  fen=""
  [ "$p" != 0 ] && fen=$(sed -n "${p}p" "$fens")
  entries+=("{\"kestrelColour\": \"$c\", \"position\": $p, \"fen\": \"$fen\"}")
done
timeout_all=$((control_timeout * games + 10 * (games - 1)))
extra=()
read -ra extra <<<"${GAME_XBOARD_ARGS:-}"
joined=$(printf ',\n  %s' "${entries[@]}")
cat >"$dir/meta.json" <<JSON
{"opponent": "$opponent", "control": "$control", "xboardControl": "${control_xboard[*]}",
 "xboardExtra": "${extra[*]//\\/\\\\}", "kestrelSeat": "$seat", "kestrelProtocol": "$protocol", "ponder": "$match_ponder", "kestrelCores": "${cores:-}", "gameTimeout": $timeout_all, "games": [${joined:1}
 ]}
JSON

# The machine's load averages when the match starts and ends: engines that
# ponder want a core each.
cut -d' ' -f1-3 /proc/loadavg >"$dir/load-start"
# Xvfb picks a free display itself and tells us its number.
exec {fd}>"$dir/display"
Xvfb -displayfd "$fd" -screen 0 800x600x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb=$!
exec {fd}>&-
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$dir/display")

xboard_pid="" shooter=""
cleanup() {
  [ -n "$shooter" ] && kill -TERM "$shooter" 2>/dev/null
  [ -n "$xboard_pid" ] && kill -TERM "$xboard_pid" 2>/dev/null && wait "$xboard_pid"
  kill -TERM "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap 'cleanup; exit 143' TERM INT HUP

# xboard waits matchPause (10 s unless told otherwise) between the games of
# a match; it is left at that, as users run it, unless $KESTREL_MATCH_PAUSE
# (ms) says otherwise.
pause=()
[ -n "${KESTREL_MATCH_PAUSE:-}" ] && pause=(-matchPause "$KESTREL_MATCH_PAUSE")
cd "$dir/home" || exit 2
HOME=$dir/home DISPLAY=$display timeout -k 10 "$timeout_all" \
  /usr/games/xboard -mg "$games" "${engines[@]}" -fd "$dir/home" -sd "$dir/home" \
  "${control_xboard[@]}" "${start[@]}" "${pause[@]}" \
  -sgf "$dir/game.pgn" -debug -nameOfDebugFile "$dir/debug.txt" \
  -saveSettingsOnExit false -animateMoving false -flashCount 0 \
  -autoCallFlag true -testClaims true -checkMates true -materialDraws true \
  -adjudicateDrawMoves "$control_move_limit" "$ponder" "${extra[@]}" \
  >"$dir/xboard.out" 2>&1 &
xboard_pid=$!
# At the end of the match xboard prints the score and waits with its exit
# message on the screen, still reading the engines. Then the final board is
# photographed and xboard is told to close, which it does by sending "quit".
# (Between the games of a match xboard sets up the next board at once, so
# only the last game's final board can be photographed.)
(
  while ! grep -q 'final score' "$dir/xboard.out" 2>/dev/null; do sleep 0.2; done
  sleep 1
  xwd -root -silent -display "$display" | convert xwd:- "$dir/screenshot.png"
  touch "$dir/match-over"
  kill -TERM "$xboard_pid"
) &
shooter=$!
wait "$xboard_pid"
echo "$?" >"$dir/xboard.status"
cut -d' ' -f1-3 /proc/loadavg >"$dir/load-end"
xboard_pid=""
sleep 0.5
kill "$shooter" 2>/dev/null
wait "$shooter" 2>/dev/null
cleanup
