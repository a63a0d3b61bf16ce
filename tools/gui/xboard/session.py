"""xboard 4.9.1 under its own Xvfb screen, driven through its keys and
menus with xdotool, and read through its debug log.

The log has one line per line to or from an engine, "TIME >first : TEXT" or
"TIME <first : TEXT", TIME in milliseconds since xboard started; those times
are what the measurements use. xboard's own lines (GameEnds(...), ...) have
no time and are kept with the time of the line before.
"""

import math
import os
import re
import subprocess
import time

LINE = re.compile(r"^(\d+) ([<>])(first|second) ?: ?(.*)$")
PACKAGES = ["xboard", "xvfb", "xdotool", "x11-apps", "imagemagick"]


class Event:
    __slots__ = ("t", "dir", "seat", "text", "n")

    def __init__(self, t, direction, seat, text, n):
        self.t, self.dir, self.seat, self.text, self.n = t, direction, seat, text, n

    def __repr__(self):
        return "%d %s%s %s" % (self.t, self.dir, self.seat or "", self.text)


class Log:
    """xboard's debug log, read as it grows. events() gives every line so far:
    sent (dir '>'), received ('<') and xboard's own ('!', seat None)."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self._pos = 0
        self._rest = ""
        self._t = 0

    def poll(self):
        try:
            with open(self.path, errors="replace") as f:
                f.seek(self._pos)
                chunk = f.read()
                self._pos = f.tell()
        except FileNotFoundError:
            return []
        text = self._rest + chunk
        parts = text.split("\n")
        self._rest = parts.pop()
        new = []
        for raw in parts:
            m = LINE.match(raw)
            if m:
                self._t = int(m.group(1))
                e = Event(self._t, m.group(2), m.group(3), m.group(4), len(self.lines))
            else:
                e = Event(self._t, "!", None, raw, len(self.lines))
            self.lines.append(e)
            new.append(e)
        return new

    def mark(self):
        """The index the next event will have."""
        self.poll()
        return len(self.lines)

    def wait_for(self, test, since, timeout):
        """The first event from index `since` on for which test(e) holds,
        polling every 2 ms; None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        i = since
        while True:
            self.poll()
            while i < len(self.lines):
                if test(self.lines[i]):
                    return self.lines[i]
                i += 1
            if time.monotonic() > deadline:
                return None
            time.sleep(0.002)


def start_xvfb(width=1024, height=768, wrap=()):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(list(wrap) + ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                          "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = ":" + pipe.readline().strip()
    return xvfb, display


class XBoard:
    """One xboard with its own screen and scratch home folder in `out`."""

    def __init__(self, out, args, wrap=(), size=(1024, 768)):
        self.out = out
        self.home = os.path.join(out, "home")
        os.makedirs(self.home, exist_ok=True)
        self.debug = os.path.join(out, "debug.txt")
        if os.path.exists(self.debug):
            os.remove(self.debug)
        self.xvfb, self.display = start_xvfb(*size, wrap=wrap)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home)
        common = ["-debug", "-nameOfDebugFile", self.debug, "-saveSettingsOnExit", "false",
                  "-animateMoving", "false", "-flashCount", "0"]
        self.log_file = open(os.path.join(out, "xboard.out"), "w")
        self.proc = subprocess.Popen(list(wrap) + ["/usr/games/xboard"] + common + list(args), env=self.env,
                                     cwd=self.home, stdout=self.log_file, stderr=subprocess.STDOUT)
        self.log = Log(self.debug)
        self.window = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True).stdout

    def windows(self):
        """Name of every window xboard shows, by id."""
        found = {}
        for w in self.xdotool("search", "--onlyvisible", "--name", ".").split():
            found[w] = self.xdotool("getwindowname", w).strip()
        return found

    def find_board(self, timeout=20):
        """The board window: xboard names it after the engine, the game file
        or the mode; its menus and keys work once it has the focus (there is
        no window manager to give it)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for w, name in self.windows().items():
                if name.startswith("xboard:") or name.endswith(".pgn"):
                    self.window = w
                    self.focus()
                    return w
            time.sleep(0.2)
        raise RuntimeError("xboard showed no board window")

    def window_named(self, name):
        for w, n in self.windows().items():
            if n.lower() == name.lower():
                return w
        return None

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys):
        """Presses the keys in the board window; returns the time just
        before the key went out."""
        self.focus()
        pressed = time.monotonic()
        self.xdotool("key", "--clearmodifiers", *keys)
        return pressed

    def type_move(self, text):
        """Types a move on the board: its first key opens xboard's "Type a
        move" box, which takes the rest and the Return."""
        self.focus()
        self.xdotool("type", "--delay", "40", text)
        time.sleep(0.2)
        self.xdotool("key", "Return")

    def screenshot(self, path, window=None, colors=32):
        """A PNG of one window (by id) or of the whole screen, in few colours."""
        shot = subprocess.run(["xwd", "-silent"] + (["-id", window] if window else ["-root"]), env=self.env,
                              capture_output=True)
        if shot.returncode != 0:
            return False
        subprocess.run(["convert", "xwd:-", "-colors", str(colors), "PNG8:" + path], input=shot.stdout, check=True)
        return True

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log_file.close()
        self.xvfb.terminate()
        self.xvfb.wait()


class Load:
    """`count` busy loops, pinned to `cpus` (a taskset list) if given, so
    that kestrel shares its processor with them; stopped by their ids."""

    def __init__(self, count, cpus=None):
        wrap = ["taskset", "-c", cpus] if cpus else []
        self.procs = [subprocess.Popen(wrap + ["sh", "-c", "while :; do :; done"]) for _ in range(count)]

    def stop(self):
        for p in self.procs:
            p.terminate()
        for p in self.procs:
            p.wait()


def loadavg():
    """The 1-minute load average and the number of runnable tasks."""
    with open("/proc/loadavg") as f:
        fields = f.read().split()
    return float(fields[0]), int(fields[3].split("/")[0])


def rank(values, p):
    """Nearest-rank percentile, as the match checker computes it."""
    s = sorted(values)
    if not s:
        return float("nan")
    k = min(len(s) - 1, max(0, math.ceil(round(p * len(s), 9)) - 1))
    return s[k]


def spread(values):
    if not values:
        return "none"
    return "n %d: p50 %g, p90 %g, p99 %g, max %g ms" % (len(values), rank(values, 0.5), rank(values, 0.9),
                                                      rank(values, 0.99), max(values))
