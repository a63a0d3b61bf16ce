#!/usr/bin/env bash
# A picture of Scid's analysis window with kestrel's lines, from the real
# program (Debian's scid 4.7) under Xvfb, driven with xdotool.
#
# In a scratch home folder kestrel is the one engine of Scid's engine list
# (~/.scid4.7/config/engines.dat, in the form Scid writes it: a UCI engine,
# with MultiPV LINES among its UCI options), and the options file turns off
# the tip of the day and gives Scid's default window layout, whose
# right-hand pane holds the analysis window of the first engine, with that
# window in a pane of its own (the default shares it with the notation).
# Scid opens the PGN given on its command line with its first game; End
# goes to the game's end and F4 starts the analysis (Scid's keys: `go
# infinite`); after SECONDS the window is saved.
#
# Usage: tools/gui/scid/analysis-shot.sh KESTREL OUT.png [SECONDS [LINES [PGN]]]
#   default: 6 s, 3 lines, tools/gui/pychess/hint-shot.pgn (1.e4 e5 2.Nf3 Nc6
#   3.Bb5 a6). With STEPS=DIR the screen after each step is saved there too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../need.sh" scid xvfb xdotool imagemagick
kestrel=$(readlink -f "$1")
out=$(readlink -f "$2")
seconds=${3:-6}
lines=${4:-3}
pgn=$(readlink -f "${5:-$here/../pychess/hint-shot.pgn}")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  rm -rf "$work"
}
trap cleanup EXIT
step() { [ -z "${STEPS:-}" ] || import -window root "$STEPS/$1.png"; }

config=$work/home/.scid4.7/config
mkdir -p "$config"
cat >"$config/engines.dat" <<EOF
# Analysis engines list file for Scid with UCI support

engine {
  Name kestrel
  Cmd  $kestrel
  Args {}
  Dir  .
  Elo  0
  Time 0
  URL  {}
  UCI 1
  UCIoptions {{MultiPV $lines}}
}
EOF
cat >"$config/options.dat" <<'EOF'
set startup(tip) 0
set ::docking::layout_list(auto) {{MainWindowGeometry 1100x640+0+0} {{.pw vertical {}} {TPanedwindow {{.pw.pw0 horizontal 470} {TNotebook .nb .fdockmain} {TPanedwindow {{.pw.pw0.pw1 vertical 300} {TNotebook .tb2 .fdockanalysisWin1} {TNotebook .tb3 {.fdockpgnWin .fdockglistWin1}}}}}}}}
EOF
cp "$pgn" "$work/game.pgn"

exec 3< <(Xvfb -displayfd 1 -screen 0 1400x900x24 -nolisten tcp 2>"$work/xvfb.log" & echo "pid $!")
read -r _ xvfb <&3
pids=("$xvfb")
read -r display <&3
export DISPLAY=:$display

env HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  /usr/games/scid "$work/game.pgn" >"$work/scid.log" 2>&1 &
pids=("$!" "$xvfb")

window=
for _ in $(seq 60); do
  window=$(xdotool search --onlyvisible --name '^Scid - ' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 1
done
[ -n "$window" ] || { echo "Scid showed no window; its output:" >&2; cat "$work/scid.log" >&2; exit 1; }
sleep 3
step 1-opened
# Keys go to the window under the pointer: the board's pane.
xdotool mousemove --window "$window" 200 600
sleep 0.5
xdotool key End
sleep 1
xdotool key F4
sleep 0.5
xdotool mousemove 1399 899
step 2-started
sleep "$seconds"
# In 128 colours, for a small file.
import -window "$window" png:- | convert - -dither None -colors 128 "PNG8:$out"
echo "$out: Scid's analysis window, kestrel with $lines lines, $seconds s after F4"
