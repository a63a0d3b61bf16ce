#!/usr/bin/python3
"""Plays kestrel in PyChess (Debian's pychess 1.0.3) through PyChess's own
engine code, headless, and checks what PyChess makes of it.

It runs PyChess the way /usr/games/pychess does (an asyncio loop with the GLib
main context pumped every 10 ms) in a scratch home folder, then:
  1. runs the check of PyChess's "add engine" dialog on kestrel and phalanx
     (and, with --before, on an older kestrel, which must fail it), adds them
     as the dialog does, lets PyChess's engine discovery handshake with them
     and prints how long that took;
  2. plays whole games through PyChess's GameModel and CECPEngine: kestrel
     against phalanx and against itself, from the initial position (with
     PyChess's opening book) and from FEN set-ups, which PyChess sends to
     kestrel through "edit";
  3. reads every thinking line kestrel writes with PyChess's two parsers, the
     Engine Output panel (a real EngineOutput widget, on a private Xvfb screen
     when there is no display) and CECPEngine's analysis pattern, and shows
     mate scores read by both.
Fails (exit status 1) on a crash, a hang, an illegal move, a game that ends
otherwise than by the rules (mate, stalemate, repetition, fifty moves,
insufficient material, resignation), a loss on time by kestrel (the
opponent's is counted apart), a move kestrel refuses, a thinking line
PyChess does not read, a game end without "result" and "quit", or an error
inside PyChess.

With --measure it plays instead what a user meets (interact.py): games set
up with Black to move with PyChess's book on, which reach kestrel through
"setboard"; "Ask to move" timed from PyChess's "?" to kestrel's move; and
the Hints panel's Hint and Spy analysers (kestrel), checked position by
position in games of a scripted user against kestrel.

Usage: tools/gui/pychess/play.py [--short] [--jobs N] [--kestrel PATH]
                             [--before PATH] [--out DIR] [--no-workaround]
                             [--measure [setup,move-now,hints]]
                             [--tries N] [--hint-games N]
  --short   three games, under a minute: CI's run
  (default) eleven games at 1 minute + 1 second, four at once
  --measure the three measurements, or those named (about 30 minutes);
            fails on an ask to move answered after more than 100 ms at the
            99th percentile and on a tellusererror from an analyser
Run it with Debian's /usr/bin/python3; it needs the packages pychess, phalanx
and xvfb, which tools/need.sh installs when they are missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--short", action="store_true", help="three short games, as CI plays them")
    parser.add_argument("--kestrel", help="the engine (default: build it in build-pychess)")
    parser.add_argument("--before", help="an older kestrel whose handshake PyChess refused, for comparison")
    parser.add_argument("--out", help="folder for transcripts and logs (default out/pychess/MODE-TIME)")
    parser.add_argument("--jobs", type=int, help="games at once (default: 1 with --short, else up to 4)")
    parser.add_argument("--measure", nargs="?", const="setup,move-now,hints",
                        help="instead of the usual games, any of: setup (set-up games with Black to move and "
                             "the book), move-now (Ask to move timed), hints (the Hints panel's analysers); "
                             "default all three")
    parser.add_argument("--tries", type=int, default=200, help="with --measure: asks to move (default 200)")
    parser.add_argument("--hint-games", type=int, default=2,
                        help="with --measure: games with the Hints panel (default 2)")
    parser.add_argument("--no-workaround", action="store_true",
                        help="leave PyChess's error at the game end alone (its engines then get no result or quit)")
    return parser.parse_args()


def build_kestrel():
    build = os.path.join(ROOT, "build-pychess")
    for cmd in (["cmake", "-S", ROOT, "-B", build, "-DKESTREL_TESTS=OFF"],
                ["cmake", "--build", build, "-j", "--target", "kestrel"]):
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "kestrel")


def start_xvfb(out):
    """A private X screen for the Engine Output widgets; returns its process."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(out, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        sys.exit("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    return xvfb


def scratch_environment(out):
    """PyChess keeps its settings, engines.json and logs under the home
    folder. Its discovery also starts every engine of its list of known ones
    that it finds on PATH (gnuchess among them, which it waits 60 s for):
    PATH leaves out /usr/games, so that it sees only the engines added here
    and its own."""
    home = os.path.join(out, "home")
    os.makedirs(home, exist_ok=True)
    os.environ["HOME"] = home
    for var, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache")):
        os.environ[var] = os.path.join(home, sub)
    os.environ["PATH"] = "/usr/bin:/bin"
    os.environ["LANG"] = os.environ["LC_ALL"] = "C.UTF-8"


def out_folder(given, mode):
    """The folder for transcripts and logs: the one given, or
    out/pychess/MODE-TIME."""
    out = os.path.abspath(given or os.path.join(ROOT, "out", "pychess",
                                                mode + "-" + time.strftime("%Y%m%d-%H%M%S", time.gmtime())))
    os.makedirs(out, exist_ok=True)
    return out


def headless(out, run):
    """Calls run(), which imports PyChess, with a scratch home folder in out
    and, when there is no display, on a private Xvfb screen; exits with the
    status run() returns."""
    scratch_environment(out)
    xvfb = None
    if not os.environ.get("DISPLAY"):
        if shutil.which("Xvfb") is None:
            sys.exit("Xvfb is not installed (apt-get install --no-install-recommends xvfb)")
        xvfb = start_xvfb(out)
    print("transcripts and PyChess's log: " + out, flush=True)
    try:
        status = run()
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
    sys.exit(status)


def start(given, mode, packages, run):
    """For a script that plays in PyChess: installs the packages that are
    missing, then calls run(out) headless (see headless()) with the folder
    for transcripts and logs, and exits with its status."""
    sys.stdout.reconfigure(line_buffering=True)
    if subprocess.run([os.path.join(ROOT, "tools", "need.sh")] + packages).returncode != 0:
        sys.exit(1)
    out = out_folder(given, mode)
    headless(out, lambda: run(out))


def main():
    args = parse_args()
    # Each line as it is printed, also into a pipe or a log: a game takes
    # half a minute.
    sys.stdout.reconfigure(line_buffering=True)
    # Installs what is missing (as root), or names the command that does.
    if subprocess.run([os.path.join(ROOT, "tools", "need.sh"), "pychess", "phalanx", "xvfb"]).returncode != 0:
        sys.exit(1)
    mode = "measure" if args.measure else "short" if args.short else "full"
    out = out_folder(args.out, mode)
    kestrel = os.path.abspath(args.kestrel or build_kestrel())
    before = os.path.abspath(args.before) if args.before else None
    phalanx = shutil.which("phalanx", path="/usr/games:" + os.environ.get("PATH", ""))
    if phalanx is None:
        sys.exit("phalanx is not installed (apt-get install --no-install-recommends phalanx)")
    jobs = args.jobs or (1 if args.short else max(1, min(4, (os.cpu_count() or 2) // 3)))

    def run():
        from harness import Run  # PyChess is imported only now
        return Run(kestrel, phalanx, before, out, args.short, not args.no_workaround, jobs,
                   (set(args.measure.split(",")), args.tries, args.hint_games) if args.measure else None).main()

    headless(out, run)


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    main()
