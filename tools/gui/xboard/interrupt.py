#!/usr/bin/python3
"""How fast kestrel answers xboard's Move Now and Edit Game while it thinks.

Runs kestrel in xboard 4.9.1 (headless, its own Xvfb screen) at 40 moves in
60 minutes, so that every search of its own could run for tens of seconds,
and repeats, in a shuffled order, TRIES times each:
  - Move Now: Mode > Machine White (or Black: the side to move), a wait of
    0.3 to 5 s into kestrel's search, then Engine > Move Now (Ctrl+M), which
    sends "?"; measured from xboard sending "?" to xboard reading kestrel's
    "move", in xboard's debug log.
  - Edit Game: the same, then Mode > Edit Game (Ctrl+E), which sends "force"
    and "ping N" and holds the board until "pong N"; measured from "ping N" to
    "pong N" (and from "force" to "pong N").
The keys are xboard's own accelerators, sent with xdotool. Each try also
records the depth kestrel had reached and how long its search had run, and
the time from the key press to the answer as the driver saw it in the log
(an upper bound of what a user waits, with xboard's own handling included).
The whole log is then audited: every "move" kestrel sent must answer a search
it was asked for ("go", or a move in Machine mode) and not one abandoned by
"force". A finished game is followed by File > New Game (Ctrl+N).

Load: --busy N starts N busy loops; --cpus LIST pins them, Xvfb, xboard and
kestrel to those processors (taskset), so kestrel shares them with the loops.
The 1-minute load average and the runnable tasks are sampled at every try.

Leaves in OUT: debug.txt (xboard's log), tries.json (every try), summary.txt.
Exit status 1 if a try got no answer or the audit found a fault.

Usage: tools/gui/xboard/interrupt.py KESTREL OUT [--tries N] [--busy N] [--cpus LIST]
                                 [--seed N] [--no-ponder] [--summary]
Needs the packages xboard, xvfb, xdotool, x11-apps, imagemagick.
"""

import argparse
import json
import os
import random
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

THINKING = re.compile(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+\S")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("kestrel")
    p.add_argument("out")
    p.add_argument("--tries", type=int, default=100, help="tries of each kind (default 100)")
    p.add_argument("--busy", type=int, default=0, help="busy loops to run alongside (default none)")
    p.add_argument("--cpus", help="processors for xboard, kestrel and the loops, as taskset takes them")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--min-wait", type=float, default=0.3)
    p.add_argument("--max-wait", type=float, default=5.0)
    p.add_argument("--no-ponder", action="store_true", help="xboard's -xponder (pondering is on by default)")
    p.add_argument("--summary", action="store_true", help="only write the summary of the run in OUT again")
    return p.parse_args()


def sent(text):
    return lambda e: e.dir == ">" and e.seat == "first" and e.text.strip() == text


def received(prefix):
    return lambda e: e.dir == "<" and e.seat == "first" and e.text.strip().startswith(prefix)


def game_over(events):
    return any(e.dir == "!" and e.text.startswith("GameEnds(") and "(null)" not in e.text for e in events)


def last_thinking(events):
    for e in reversed(events):
        m = THINKING.match(e.text) if e.dir == "<" else None
        if m:
            return int(m.group(1)), int(m.group(3)) * 10
    return None, None


def one_try(xb, kind, side, wait):
    """Returns the try's record and the side to move after it."""
    log = xb.log
    rec = {"kind": kind, "side": side, "wait": round(wait, 3), "load": session.loadavg()}
    since = len(log.lines)
    xb.key("ctrl+w" if side == "w" else "ctrl+b")
    go = log.wait_for(sent("go"), since, 10)
    if not go:
        rec["error"] = "xboard sent no go"
        return rec, side
    time.sleep(wait)
    log.poll()
    if log.wait_for(received("move "), go.n, 0):
        rec["error"] = "the search ended before the key"
        return rec, "b" if side == "w" else "w"
    before = len(log.lines)
    if kind == "move-now":
        pressed = xb.key("ctrl+m")
        ask = log.wait_for(sent("?"), before, 5)
        answer = ask and log.wait_for(received("move "), ask.n, 10)
        if answer:
            side = "b" if side == "w" else "w"
    else:
        pressed = xb.key("ctrl+e")
        force = log.wait_for(sent("force"), before, 5)
        ask = force and log.wait_for(lambda e: e.dir == ">" and e.seat == "first" and e.text.startswith("ping "),
                                     force.n, 5)
        answer = ask and log.wait_for(received("pong " + ask.text.split()[1]), ask.n, 10)
        if answer:
            rec["from_force"] = answer.t - force.t
    seen = time.monotonic()
    if not answer:
        rec["error"] = "no %s" % ("? sent" if not ask else "answer")
        return rec, side
    rec["latency"] = answer.t - ask.t
    rec["seen"] = round((seen - pressed) * 1000, 1)
    rec["depth"], rec["searched_ms"] = last_thinking(log.lines[go.n:ask.n])
    rec["search_ran"] = ask.t - go.t
    return rec, side


def audit(events):
    """Every move kestrel sent answers a search it was asked for."""
    faults = []
    searching = False
    engine_side = None  # the side xboard's Machine mode gives kestrel
    white_to_move = True
    for e in events:
        if e.seat != "first":
            continue
        text = e.text.strip()
        if e.dir == ">":
            if text == "go":
                searching = True
                engine_side = white_to_move
            elif text in ("force", "new", "edit") or text.startswith(("setboard", "result")):
                searching = False
                engine_side = None
                if text == "new":
                    white_to_move = True
            elif text == "white":
                white_to_move = True
            elif text == "black":
                white_to_move = False
            elif re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", text):
                white_to_move = not white_to_move
                searching = engine_side == white_to_move
        elif text.startswith("move "):
            if not searching:
                faults.append("%d: %s with no search running" % (e.t, text))
            searching = False
            white_to_move = not white_to_move
    return faults


def speed(events):
    """kestrel's nodes per second while it searched: the median over its
    thinking lines of a second or more (nodes / time)."""
    rates = []
    for e in events:
        m = THINKING.match(e.text) if e.dir == "<" and e.seat == "first" else None
        if m and int(m.group(3)) >= 100:
            rates.append(int(m.group(4)) / (int(m.group(3)) / 100))
    return session.rank(rates, 0.5) if rates else 0


def run(args, out):
    """Plays the tries; returns them with the run's conditions."""
    wrap = ["taskset", "-c", args.cpus] if args.cpus else []
    load = session.Load(args.busy, args.cpus)
    xargs = ["-fcp", os.path.abspath(args.kestrel), "-fn", "kestrel", "-tc", "60", "-mps", "40",
             "-showThinking", "true"]
    if args.no_ponder:
        xargs.append("-xponder")
    started = time.time()
    load_start = session.loadavg()
    xb = session.XBoard(out, xargs, wrap=wrap)
    tries = []
    try:
        xb.find_board()
        if not xb.log.wait_for(received("pong"), 0, 20):
            raise RuntimeError("kestrel did not answer xboard's first ping")
        kinds = ["move-now"] * args.tries + ["edit-game"] * args.tries
        rng = random.Random(args.seed)
        rng.shuffle(kinds)
        side = "w"
        for i, kind in enumerate(kinds):
            since = xb.log.mark()
            rec, side = one_try(xb, kind, side, rng.uniform(args.min_wait, args.max_wait))
            rec["try"] = i + 1
            tries.append(rec)
            print("%3d %-9s %s" % (i + 1, kind, rec.get("error") or "%d ms (depth %s after %d ms)" %
                                   (rec["latency"], rec["depth"], rec["search_ran"])), flush=True)
            time.sleep(0.3)
            xb.log.poll()
            if game_over(xb.log.lines[since:]):
                xb.key("ctrl+n")
                xb.log.wait_for(sent("new"), since, 5)
                time.sleep(0.5)
                side = "w"
    finally:
        xb.close()
        load.stop()
    conditions = {"kestrel": args.kestrel, "ponder": not args.no_ponder, "tries": args.tries, "busy": args.busy,
                  "cpus": args.cpus, "wait": [args.min_wait, args.max_wait], "load_start": load_start,
                  "load_end": session.loadavg(), "seconds": round(time.time() - started)}
    with open(os.path.join(out, "tries.json"), "w") as f:
        json.dump({"conditions": conditions, "tries": tries}, f, indent=1)


def summarise(out):
    with open(os.path.join(out, "tries.json")) as f:
        saved = json.load(f)
    c, tries = saved["conditions"], saved["tries"]
    log = session.Log(os.path.join(out, "debug.txt"))
    log.poll()
    faults = audit(log.lines)
    lines = []
    done = [t for t in tries if "latency" in t]
    failed = [t for t in tries if "error" in t and t["error"] != "the search ended before the key"]
    early = [t for t in tries if t.get("error") == "the search ended before the key"]
    loads = [t["load"][0] for t in tries] + [c["load_start"][0], c["load_end"][0]]
    runnable = [t["load"][1] for t in tries]
    lines.append("kestrel %s in xboard 4.9.1 at 40 moves in 60 minutes, pondering %s; %d tries of each kind, "
                 "key %.1f to %.1f s into the search" % (c["kestrel"], "on" if c["ponder"] else "off", c["tries"],
                                                         c["wait"][0], c["wait"][1]))
    lines.append("load: %d busy loops%s; 1-minute load average %.2f to %.2f (start %.2f, end %.2f); "
                 "runnable tasks %d to %d; %d processors; %d s; kestrel searched %.2f million nodes a second "
                 "(median)" % (c["busy"], " on processors " + c["cpus"] if c["cpus"] else "", min(loads), max(loads),
                               c["load_start"][0], c["load_end"][0], min(runnable or [0]), max(runnable or [0]),
                               os.cpu_count(), c["seconds"], speed(log.lines) / 1e6))
    for kind, what in (("move-now", 'Move Now: "?" sent to "move" read'),
                       ("edit-game", 'Edit Game: "ping" sent to "pong" read')):
        ts = [t for t in done if t["kind"] == kind]
        lines.append("%s: %s" % (what, session.spread([t["latency"] for t in ts])))
        if kind == "edit-game":
            lines.append('    "force" sent to "pong" read: %s' % session.spread([t["from_force"] for t in ts]))
        lines.append("    key press to answer in the log, as the driver saw it (xdotool included): %s" %
                     session.spread([t["seen"] for t in ts]))
        depths = sorted(t["depth"] for t in ts if t["depth"] is not None)
        ran = [t["search_ran"] for t in ts]
        if depths:
            lines.append("    interrupted at depth %d to %d (median %d), %s into the search" %
                         (depths[0], depths[-1], session.rank(depths, 0.5), session.spread(ran)))
    lines.append("tries without an answer: %d; searches that ended before the key: %d" % (len(failed), len(early)))
    for t in failed:
        lines.append("    try %d (%s): %s" % (t["try"], t["kind"], t["error"]))
    lines.append("audit of the log (moves with no search asked for): %d faults" % len(faults))
    lines.extend("    " + f for f in faults)
    report = "\n".join(lines) + "\n"
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write(report)
    sys.stdout.write(report)
    return 1 if failed or faults else 0


def main():
    args = parse_args()
    os.makedirs(args.out, exist_ok=True)
    out = os.path.abspath(args.out)
    if not args.summary:
        run(args, out)
    return summarise(out)


if __name__ == "__main__":
    sys.exit(main())
