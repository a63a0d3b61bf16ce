#!/usr/bin/env bash
# A picture of PyChess's Hints panel with kestrel's analysis lines, from the
# real program (Debian's /usr/games/pychess 1.0.3) under Xvfb, driven with
# xdotool.
#
# In a scratch home folder kestrel is PyChess's one engine, a UCI engine in
# engines.json as PyChess's discovery saves it, with MultiPV set to LINES
# among its options (as the Engines dialog sets an option), and its
# analyser: Preferences' "Use analyzer" on with kestrel, View > Hint arrow
# on, everything else as PyChess has it (an analysis of 3 s a position, `go
# movetime 3000`). PyChess opens PGN given on its command line in its
# Database view; a double click on the game and Return in the dialog that
# follows start it as a game of two humans, which starts the Hint analyser.
# Then a click on the Hints tab, and after SECONDS the window is saved.
#
# Usage: tools/gui/pychess/hint-shot.sh KESTREL OUT.png [SECONDS [LINES [PGN]]]
#   default: 8 s, 3 lines, tools/gui/pychess/hint-shot.pgn (1.e4 e5 2.Nf3 Nc6
#   3.Bb5 a6). With STEPS=DIR the screen after each step is saved there too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../need.sh" pychess xvfb xdotool x11-utils imagemagick
kestrel=$(readlink -f "$1")
out=$(readlink -f "$2")
seconds=${3:-8}
lines=${4:-3}
pgn=$(readlink -f "${5:-$here/hint-shot.pgn}")

work=$(mktemp -d)
pids=()
cleanup() {
  # PyChess first (it ends its engines), then the screen.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  rm -rf "$work"
}
trap cleanup EXIT
step() { [ -z "${STEPS:-}" ] || import -window root "$STEPS/$1.png"; }
# The id of a shown window whose name matches $1 and that is wider than $2.
wait_window() {
  for _ in $(seq 60); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      width=$(xwininfo -id "$w" 2>/dev/null | sed -n 's/^ *Width: //p')
      if [ "${width:-0}" -gt "$2" ]; then
        echo "$w"
        return
      fi
    done
    sleep 1
  done
  echo "no window named $1 came; PyChess's log:" >&2
  cat "$work/pychess.log" >&2
  exit 1
}

home=$work/home
mkdir -p "$home/.config/pychess"
md5=$(md5sum "$kestrel" | cut -d' ' -f1)
cat >"$home/.config/pychess/engines.json" <<EOF
[{"name": "kestrel", "protocol": "uci", "command": "$kestrel", "workingDirectory": "$(dirname "$kestrel")",
  "md5": "$md5", "recheck": false, "country": "unknown", "comment": "", "level": 20,
  "options": [{"name": "MultiPV", "type": "spin", "default": 1, "min": 1, "max": 16, "value": $lines}]}]
EOF
cat >"$home/.config/pychess/config" <<EOF
[General]
analyzer_check = True
hint_mode = True
ana_combobox = $md5
inv_analyzer_check = False
spy_mode = False
show_tip_at_startup = False
dont_show_externals_at_startup = True
EOF
# A copy, since PyChess keeps an index of a PGN file beside it.
cp "$pgn" "$work/game.pgn"

exec 3< <(Xvfb -displayfd 1 -screen 0 1400x900x24 -nolisten tcp 2>"$work/xvfb.log" & echo "pid $!")
read -r _ xvfb <&3
pids=("$xvfb")
read -r display <&3
export DISPLAY=:$display

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  /usr/games/pychess --no-version-check "$work/game.pgn" >"$work/pychess.log" 2>&1 &
pids=("$!" "$xvfb")

# The main window (the splash screen before it is a small one), with the
# game list of the PGN file once the engine discovery is over.
window=$(wait_window 'PyChess' 600)
sleep 3
xdotool windowmove "$window" 0 0 windowsize "$window" 1150 820
sleep 1
step 1-database
xdotool mousemove --window "$window" 70 148 click --repeat 2 --delay 80 1
dialog=$(wait_window 'Enter Game' 300)
step 2-dialog
# Start Game, the dialog's default button.
xdotool mousemove --window "$dialog" 300 200 key Return
sleep 3
step 3-game
xdotool mousemove --window "$window" 59 534 click 1
xdotool mousemove 1399 899
sleep "$seconds"
# In 128 colours, for a small file.
import -window "$window" png:- | convert - -dither None -colors 128 "PNG8:$out"
echo "$out: PyChess's Hints panel, kestrel with $lines lines, $seconds s after the game view opened"
