#!/usr/bin/python3
"""Checks what xboard makes of kestrel's thinking lines.

Plays kestrel against itself in xboard (headless, under its own Xvfb screen)
from the king-and-queen ending of positions.fen, with thinking shown, the
Engine Output window open and the PGN written with -pgnExtendedInfo, then
checks:
  - every line kestrel wrote, as xboard's debug log has it, is one xboard
    knows: a thinking line in the protocol's numeric form "ply score time
    nodes pv", a move, a feature, pong, a result, an error or a tellics;
  - each engine move's PGN comment carries the score and depth of the last
    thinking line before that move, mate scores included.
Leaves in OUT_DIR debug.txt, game.pgn and engine-output.png, a picture of the
Engine Output window taken when the first mate score with a non-zero time
was shown. Exit status 1 when a check fails.

Usage: tools/gui/match/thinking.py KESTREL OUT_DIR
Needs the packages xboard, xvfb, x11-apps and imagemagick, which
tools/need.sh installs when they are missing.
"""

import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KING_AND_QUEEN = 7  # the line of positions.fen: 8/8/8/4k3/8/8/8/4K2Q w - - 0 1

LINE = re.compile(r"^\d+ <(first |second): ?(.*)$")
# What xboard reads as thinking output: four integers, then the PV.
THINKING = re.compile(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(\S.*)$")
KNOWN = re.compile(r"^(move \S+|feature .*|pong.*|Error \(.*|Illegal move.*|tellics .*|resign|"
                   r"1-0 \{.*\}|0-1 \{.*\}|1/2-1/2 \{.*\}|)$")
# A line that starts like thinking output; older kestrels wrote mate
# scores as M3 and M-2.
THINKING_LIKE = re.compile(r"^\s*\d+\s+\S+\s+\S+\s+\S+\s+\S")
# A mate score with a non-zero time, in either form.
MATE_LINE = re.compile(r"^\d+ <(first |second):\s*\d+\s+(-?1000\d\d|M-?\d+)\s+[1-9]")
COMMENT = re.compile(r"\{([+-]\d+\.\d\d)/(\d+)(?:\s[\d.:]+)?\}")


def start_xvfb(out):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = ":" + pipe.readline().strip()
    return xvfb, display


def screenshot(display, path):
    """The Engine Output window alone, in few colours: it is text."""
    env = dict(os.environ, DISPLAY=display)
    shot = subprocess.run(["xwd", "-silent", "-name", "Engine Output"], env=env, capture_output=True)
    if shot.returncode != 0:
        return False
    subprocess.run(["convert", "xwd:-", "-colors", "16", "PNG8:" + path], input=shot.stdout, check=True)
    return True


def play(kestrel, out):
    home = os.path.join(out, "home")
    os.makedirs(home, exist_ok=True)
    debug, pgn, png = (os.path.join(out, name) for name in ("debug.txt", "game.pgn", "engine-output.png"))
    for path in (debug, pgn, png):
        if os.path.exists(path):
            os.remove(path)
    xvfb, display = start_xvfb(out)
    args = ["/usr/games/xboard", "-mg", "1", "-fcp", kestrel, "-scp", kestrel, "-tc", "2", "-mps", "40",
            "-lpf", os.path.join(HERE, "positions.fen"), "-lpi", str(KING_AND_QUEEN),
            "-showThinking", "true", "-pgnExtendedInfo", "true", "-engineOutputUp", "true",
            "-engineOutputX", "430", "-engineOutputY", "0", "-engineOutputW", "590", "-engineOutputH", "330",
            "-sgf", pgn, "-debug", "-nameOfDebugFile", debug, "-saveSettingsOnExit", "false",
            "-animateMoving", "false", "-flashCount", "0", "-autoCallFlag", "true", "-testClaims", "true",
            "-checkMates", "true", "-materialDraws", "true"]
    env = dict(os.environ, DISPLAY=display, HOME=home)
    with open(os.path.join(out, "xboard.out"), "w") as log:
        xboard = subprocess.Popen(args, env=env, cwd=home, stdout=log, stderr=subprocess.STDOUT)
    shot = False
    deadline = time.monotonic() + 240
    try:
        # The picture once a mate score with a time has been shown; at the
        # end of the match xboard prints the score and waits on its message.
        while time.monotonic() < deadline and xboard.poll() is None:
            text = open(debug, errors="replace").read() if os.path.exists(debug) else ""
            if not shot and any(MATE_LINE.match(line) for line in text.splitlines()):
                time.sleep(0.5)
                shot = screenshot(display, png)
            if "final score" in open(os.path.join(out, "xboard.out"), errors="replace").read():
                break
            time.sleep(0.2)
        if not shot:
            shot = screenshot(display, png)
    finally:
        if xboard.poll() is None:
            xboard.terminate()
            try:
                xboard.wait(10)
            except subprocess.TimeoutExpired:
                xboard.kill()
        xvfb.terminate()
        xvfb.wait()
    return debug, pgn, shot


def check(debug, pgn):
    failures = []
    lines = []
    for raw in open(debug, errors="replace"):
        match = LINE.match(raw.rstrip("\n"))
        if match:
            lines.append(match.group(2))
    thinking = [line for line in lines if THINKING.match(line)]
    unknown = [line for line in lines if not THINKING.match(line) and not KNOWN.match(line.strip())]
    print("kestrel wrote %d lines: %d thinking lines in xboard's form, %d xboard does not know" %
          (len(lines), len(thinking), len(unknown)))
    for line in unknown[:5]:
        print("  not understood: %r" % line)
    if unknown:
        failures.append("%d lines xboard does not know" % len(unknown))

    # The last thinking line before each move, in the order of the moves.
    expected = []
    last = None
    for line in lines:
        if THINKING_LIKE.match(line):
            last = line
        elif line.startswith("move "):
            expected.append(last)
            last = None
    text = open(pgn, errors="replace").read() if os.path.exists(pgn) else ""
    movetext = " ".join(text.split("--------------}", 1)[-1].split())
    comments = COMMENT.findall(movetext)
    print("PGN: %d moves, %d comments with score/depth" % (len(expected), len(comments)))
    if not comments:
        failures.append("no PGN comments")
    wrong = 0
    for got, want in zip(comments, expected):
        if want is None:
            continue
        parsed = THINKING.match(want)
        if not parsed or got != ("%+.2f" % (int(parsed.group(2)) / 100), parsed.group(1)):
            wrong += 1
            if wrong <= 5:
                print("  PGN {%s/%s}, but the last thinking line was %r" % (got[0], got[1], want.strip()))
        elif abs(int(parsed.group(2))) >= 100000 and parsed.group(3) != "0":
            print("  mate line %-42r -> PGN {%s/%s}" % (" ".join(want.split()), got[0], got[1]))
    if wrong:
        failures.append("%d PGN comments differ from the last thinking line" % wrong)
    result = re.search(r"\{([^}]*)\} (1-0|0-1|1/2-1/2)\s*$", text)
    print("result: %s" % (" ".join(result.groups()[::-1]) if result else "none"))
    return failures


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[-1])
    if subprocess.run([os.path.join(HERE, "..", "..", "need.sh"), "xboard", "xvfb", "x11-apps", "imagemagick"]).returncode:
        sys.exit(1)
    kestrel = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    debug, pgn, shot = play(kestrel, out)
    failures = check(debug, pgn)
    print("Engine Output window: %s" % (os.path.join(out, "engine-output.png") if shot else "no picture"))
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
