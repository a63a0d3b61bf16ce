#!/usr/bin/env python3
"""Time to a fixed depth and nodes per second at several thread counts.

    tools/time-to-depth.py BINARY DEPTH POSITIONS THREADS...

Searches the first POSITIONS openings of tools/gui/match/openings.fen to
`sd DEPTH` in a fresh process each, with every thread count in turn for
each position, so that a change in the machine's speed falls on all of
them alike. Prints each count's total time (from `go` to the move), nodes
(of every thread, from the last thinking line) and both against the first
count's.
"""
import os
import subprocess
import sys
import time


def search(binary, fen, depth, threads):
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    for line in ("xboard", "protover 2", "post", "memory 96", f"cores {threads}", "new",
                 "force", f"setboard {fen}", f"sd {depth}", "st 100000", "ping 1"):
        send(line)
    for line in p.stdout:
        if line.startswith("pong"):
            break
    start = time.monotonic()
    send("go")
    nodes = 0
    for line in p.stdout:
        if line.startswith("move "):
            break
        fields = line.split()
        if len(fields) > 3 and fields[0].isdigit():
            nodes = int(fields[3])
    elapsed = time.monotonic() - start
    send("quit")
    p.wait()
    return elapsed, nodes


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    binary, depth, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    counts = [int(t) for t in sys.argv[4:]]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "gui", "match", "openings.fen")) as f:
        fens = [line.strip() for line in f if line.strip()][:count]
    totals = {t: [0.0, 0] for t in counts}
    for fen in fens:
        row = []
        for t in counts:
            elapsed, nodes = search(binary, fen, depth, t)
            totals[t][0] += elapsed
            totals[t][1] += nodes
            row.append(f"{t}: {elapsed:6.2f} s")
        print(f"{fen[:36]:36}  " + "  ".join(row), flush=True)
    base_time, base_nodes = totals[counts[0]]
    print("threads  time      × first  nodes         nodes/s  × first")
    for t in counts:
        elapsed, nodes = totals[t]
        print(f"{t:7}  {elapsed:7.1f} s  {elapsed / base_time:6.2f}  {nodes:12}  "
              f"{nodes / elapsed / 1e6:5.2f} M  {nodes / elapsed / (base_nodes / base_time):6.2f}")


if __name__ == "__main__":
    main()
