#!/usr/bin/env python3
"""Records a transcript (see tests/transcript.h) again with what the engine
writes now: the comments, arguments and input lines of TRANSCRIPT stay, the
expected lines are the engine's answers. Each stage (the input up to an
@await) is sent once the engine has answered the one before: up to the pong
of the stage's last ping, or until it has been quiet for a second.

Usage: tests/record_transcript.py BINARY TRANSCRIPT [> NEW]
Review the result before committing it: it records what the engine does.
"""
import codecs
import os
import re
import select
import subprocess
import sys
import time


def unescape(text):
    return codecs.escape_decode(text.encode("latin-1"))[0]


def parse(path):
    head, stages, args = [], [[]], []
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        if line.startswith("<"):
            continue
        if line == "@await":
            stages.append([])
            continue
        if line.startswith("@args"):
            args = line.split()[1:]
        stages[-1].append(line) if (line.startswith(">") or stages[-1] or len(stages) > 1) else head.append(line)
    return head, stages, args


def stage_input(lines):
    data = b""
    for line in lines:
        if line.startswith(">> "):
            data += unescape(line[3:])
        elif line.startswith("> ") or line == ">":
            data += line[2:].encode("latin-1") + b"\n"
    return data


def read_answer(proc, last_ping, quiet=1.0, limit=120):
    """What the engine writes until the pong of the last ping, if any, has
    come and it has then been quiet for `quiet` seconds."""
    out, start, last = b"", time.time(), time.time()
    fd = proc.stdout.fileno()
    pong = rb"(^|\n)pong " + re.escape(last_ping) + rb"\n" if last_ping is not None else None
    while time.time() - start < limit:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            out += chunk
            last = time.time()
        elif time.time() - last > quiet and (pong is None or re.search(pong, out)):
            break
    return out


def expected(text):
    lines = text.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return ["<" if line == "" else "< " + line for line in lines]


def main():
    binary, path = sys.argv[1], sys.argv[2]
    head, stages, args = parse(path)
    proc = subprocess.Popen([binary] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    print("\n".join(head))
    for k, lines in enumerate(stages):
        if k:
            print("@await")
        data = stage_input(lines)
        pings = re.findall(rb"(?:^|\n)ping (\S+)", data)
        proc.stdin.write(data)
        proc.stdin.flush()
        last = k == len(stages) - 1
        if last:
            proc.stdin.close()
            out = proc.stdout.read()
        else:
            out = read_answer(proc, pings[-1] if pings else None)
        while lines and lines[-1] == "":
            lines.pop()
        for line in lines:
            print(line)
        body = expected(out)
        if body:
            print("\n".join(body))
    proc.wait()


if __name__ == "__main__":
    main()
