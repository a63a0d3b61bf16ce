#!/usr/bin/python3
"""Steps through a game in xboard's Analysis Mode with kestrel and checks, from
xboard's debug log, that the analysis follows every position.

Runs xboard 4.9.1 (headless, its own Xvfb screen) with game.pgn beside this
file (kestrel against phalanx, 80 moves, two promotions, a mate), the Engine
Output window open, and, through xboard's keys (xdotool):
  1. Mode > Analysis Mode (Ctrl+A) at the final position (a mate);
  2. Edit > Backward (Alt+Left) through the whole game to its start, then
     Edit > Forward (Alt+Right) back to its end, one step at a time: after
     xboard has sent the step and kestrel's analysis of the new position has
     shown, a pause of 0.05 to 1 s (seeded);
  3. Back to Start (Alt+Home) and Forward to End (Alt+End);
  4. 40 steps back, Edit > Truncate Game (End, which leaves Analysis Mode), a
     move typed on the board, Analysis Mode again and a second move typed;
     the picture of the board and the Engine Output window is taken here;
     then a take-back: Engine > Retract Move (Ctrl+X), and Backward;
  5. Edit Position (Ctrl+Shift+E), the white rook dragged from a1 to d1,
     Analysis Mode again (xboard sends the position by "setboard"), and Edit
     Game (Ctrl+E) to end the analysis.
xboard sends "." every 2 s while the Engine Output window is open; kestrel
answers "stat01: ...". analysis.mjs then checks the log (see there).

Leaves in OUT: debug.txt, analysis.png (the picture), steps.json, summary.txt.
Exit status 1 if the check finds a fault.

Usage: tools/gui/xboard/analysis.py KESTREL OUT [--seed N] [--busy N] [--cpus LIST]
Needs the packages xboard, xvfb, xdotool, x11-apps, imagemagick, nodejs and
npm (chess.js, as tools/gui/match installs it).
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)
import session  # noqa: E402

GAME = os.path.join(HERE, "game.pgn")
PLIES = 160
# The board as xboard draws it on a 1100x520 screen: its top left corner on the screen and the
# distance from one square to the next, with White at the bottom.
BOARD_X, BOARD_Y, SQUARE = 2, 88, 50


def square_centre(name):
    f, r = ord(name[0]) - ord("a"), int(name[1])
    return BOARD_X + SQUARE * f + SQUARE // 2, BOARD_Y + SQUARE * (8 - r) + SQUARE // 2


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("kestrel")
    p.add_argument("out")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--busy", type=int, default=0, help="busy loops to run alongside (default none)")
    p.add_argument("--cpus", help="processors for xboard, kestrel and the loops, as taskset takes them")
    return p.parse_args()


def to_first(e):
    return e.dir == ">" and e.seat == "first"


THINKING = re.compile(r"^\s*(\d+)\s+-?\d+\s+\d+\s+\d+\s*(\S*)")


class AnalysisRun:
    """Called on each event in turn, holds once a search has shown lines of
    depth 0, 1 and 2 in a row (the checks of typed and replayed moves stop
    at depth 1), or the one line of a position without a move."""

    def __init__(self):
        self.depth = None

    def __call__(self, e):
        m = THINKING.match(e.text) if e.dir == "<" and e.seat == "first" else None
        if not m:
            return False
        d = int(m.group(1))
        if not m.group(2):
            return True
        self.depth = 0 if d == 0 else d if self.depth is not None and d > self.depth else None
        return self.depth is not None and self.depth >= 2


class Driver:
    def __init__(self, xb, rng):
        self.xb, self.rng = xb, rng
        self.steps = []

    def step(self, label, keys, expect=True, pause=True, analysed=True):
        """Presses the keys; waits for xboard to send the engine something
        (when `expect`) and, when `analysed`, for the engine's analysis of
        the new position to show (a line of depth 2 or more, or the one line
        of a position without a move; at most 5 s), as a user looks before
        the next click; then pauses."""
        n = self.xb.log.mark()
        self.xb.key(*keys)
        sent = self.xb.log.wait_for(to_first, n, 2 if expect else 1)
        shown = None
        if sent and analysed:
            shown = self.xb.log.wait_for(AnalysisRun(), sent.n, 5)
        self.steps.append({"step": label, "keys": list(keys), "sent": sent.text if sent else None,
                           "t": sent.t if sent else None, "shown": shown.t if shown else None})
        if pause:
            time.sleep(self.rng.uniform(0.05, 1.0))
        return sent

    def typed(self, label, move):
        n = self.xb.log.mark()
        self.xb.type_move(move)
        sent = self.xb.log.wait_for(to_first, n, 2)
        self.steps.append({"step": label, "keys": [move], "sent": sent.text if sent else None,
                           "t": sent.t if sent else None})
        time.sleep(1)

    def drag(self, label, start, end):
        (x1, y1), (x2, y2) = square_centre(start), square_centre(end)
        self.xb.xdotool("mousemove", str(x1), str(y1), "mousedown", "1")
        time.sleep(0.2)
        self.xb.xdotool("mousemove", str(x2), str(y2))
        time.sleep(0.2)
        self.xb.xdotool("mouseup", "1")
        self.steps.append({"step": label, "keys": ["drag %s %s" % (start, end)], "sent": None, "t": None})
        time.sleep(0.5)


def arrange(xb):
    """Board at the left, Engine Output beside it, the Tags window out of the
    picture (there is no window manager to place them)."""
    for w, name in xb.windows().items():
        if name == "Tags":
            xb.xdotool("windowmove", w, "2000", "2000")
        elif name.lower() == "engine output":
            xb.xdotool("windowmove", w, "430", "0")
            xb.xdotool("windowsize", w, "660", "490")
    xb.focus()


def run(xb, rng, out):
    d = Driver(xb, rng)
    xb.find_board()
    # The loaded game ends in a mate; xboard has sent every move by then.
    xb.log.wait_for(lambda e: e.dir == "!" and e.text.startswith("GameEnds(27"), 0, 20)
    time.sleep(1)
    arrange(xb)
    d.step("analysis mode", ["ctrl+a"])
    for i in range(PLIES):
        d.step("backward", ["alt+Left"])
    for i in range(PLIES):
        d.step("forward", ["alt+Right"])
    d.step("back to start", ["alt+Home"])
    d.step("forward to end", ["alt+End"])
    for i in range(40):
        d.step("backward", ["alt+Left"])
    d.step("truncate game", ["End"], analysed=False)
    d.typed("move typed (edit mode)", "Kh2")
    d.step("analysis mode", ["ctrl+a"])
    d.typed("move typed (analysis)", "Rb5")
    time.sleep(2)
    xb.screenshot(os.path.join(out, "analysis-full.png"))
    subprocess.run(["convert", os.path.join(out, "analysis-full.png"), "-crop", "1092x492+0+0", "+repage",
                    "-colors", "24", "PNG8:" + os.path.join(out, "analysis.png")], check=True)
    os.remove(os.path.join(out, "analysis-full.png"))
    d.step("retract move", ["ctrl+x"], expect=False, analysed=False)
    d.step("backward (take-back of the typed move)", ["alt+Left"])
    time.sleep(1)
    d.step("edit position", ["ctrl+shift+e"], analysed=False)
    d.drag("rook a1 to d1", "a1", "d1")
    d.step("analysis mode", ["ctrl+a"])
    time.sleep(3)
    d.step("edit game", ["ctrl+e"], analysed=False)
    time.sleep(1)
    return d.steps


def main():
    args = parse_args()
    os.makedirs(args.out, exist_ok=True)
    out = os.path.abspath(args.out)
    wrap = ["taskset", "-c", args.cpus] if args.cpus else []
    load = session.Load(args.busy, args.cpus)
    started, load_start = time.time(), session.loadavg()
    xb = session.XBoard(out, ["-fcp", os.path.abspath(args.kestrel), "-fn", "kestrel", "-lgf", GAME, "-td", "0",
                              "-engineOutputUp", "true", "-showThinking", "true",
                              # plain squares keep the picture small
                              "-liteBackTextureFile", "", "-darkBackTextureFile", ""],
                        wrap=wrap, size=(1100, 520))
    try:
        steps = run(xb, random.Random(args.seed), out)
    finally:
        xb.close()
        load.stop()
    load_end = session.loadavg()
    with open(os.path.join(out, "steps.json"), "w") as f:
        json.dump(steps, f, indent=1)
    header = ("load: %d busy loops%s; 1-minute load average %.2f at the start, %.2f at the end; %d processors; %.0f s"
              % (args.busy, " on processors " + args.cpus if args.cpus else "", load_start[0], load_end[0],
                 os.cpu_count(), time.time() - started))
    check = subprocess.run(["node", os.path.join(HERE, "analysis.mjs"), out, header])
    return check.returncode


if __name__ == "__main__":
    sys.exit(main())
