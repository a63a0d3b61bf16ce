#!/usr/bin/python3
"""Shows PyChess (Debian's pychess 1.0.3) giving kestrel more than one thread,
headless, through PyChess's own engine code: kestrel is added as an xboard
engine and as a UCI engine, PyChess's discovery reads their options (the
xboard one gets PyChess's "cores" option from feature smp=1, the UCI one
kestrel's Threads), each is set to N in engines.json as PyChess's Engines
dialog sets a value, and one game is played between the two. PyChess then
sends "cores N" to the xboard kestrel and "setoption name Threads value N"
to the UCI one; both are looked for in the transcripts and in PyChess's own
log (its debug log, as "pychess -d" writes it), and the kestrel processes'
thread counts are read while they search.

Usage: tools/gui/pychess/threads.py [--threads N] [--kestrel PATH] [--out DIR]
                                [--seconds S]
Exit status 1 when a line is missing, a kestrel searched with fewer threads,
or the game broke one of play.py's checks. Needs pychess and xvfb.
"""

import argparse
import asyncio
import glob
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def thread_counts(kestrel):
    """The thread count of each process of the program kestrel that this
    process started (PyChess starts its engines itself)."""
    counts = []
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            if os.path.realpath(os.path.join(os.path.dirname(status), "exe")) != kestrel:
                continue
            with open(status) as fh:
                fields = dict(line.split(":", 1) for line in fh if ":" in line)
            if int(fields["PPid"]) == os.getpid():
                counts.append(int(fields["Threads"]))
        except (OSError, KeyError, ValueError):
            pass
    return counts


def run(args, out):
    from harness import KESTRELS, Run, discoverer, log_everything  # PyChess is imported only now

    log_everything()
    threads = args.threads
    wanted = {"kestrel": ("cores", "cores %d" % threads),
              "kestrel-uci": ("Threads", "setoption name Threads value %d" % threads)}

    class ThreadsRun(Run):
        async def steps(self):
            discoverer.addEngine("kestrel", self.kestrel, "xboard", None, None)
            discoverer.addEngine("kestrel-uci", self.kestrel, "uci", None, None)
            await self.discover()
            for name in KESTRELS:
                self.set_options(name, {wanted[name][0]: threads})
            sampler = asyncio.get_event_loop().create_task(self.sample())
            result = await self.play(1, "kestrel", "kestrel-uci", None, args.seconds, 0, None)
            sampler.cancel()
            print("game: " + " ".join(result))
            self.report()

        async def sample(self):
            self.most_threads = []
            while True:
                await asyncio.sleep(0.05)
                counts = sorted(thread_counts(self.kestrel))
                if len(counts) == 2 and sum(counts) > sum(self.most_threads):
                    self.most_threads = counts

        def report(self):
            self.check_sent(os.path.join(out, "game01"), {("white", "kestrel"): [wanted["kestrel"][1]],
                                                          ("black", "kestrel-uci"): [wanted["kestrel-uci"][1]]})
            print("most threads of the two kestrels at once while they played: %s" % self.most_threads)
            self.checks.expect(self.most_threads and min(self.most_threads) >= threads,
                               "a kestrel ran fewer than %d threads: %s" % (threads, self.most_threads))

    return ThreadsRun(args.kestrel, None, None, out, True, True, 1).main()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, default=4, help="the value set in PyChess (default 4)")
    parser.add_argument("--kestrel", required=True, help="the engine")
    parser.add_argument("--seconds", type=int, default=10, help="each side's clock (default 10)")
    parser.add_argument("--out", help="folder for transcripts and logs (default out/pychess/threads-TIME)")
    args = parser.parse_args()
    args.kestrel = os.path.realpath(args.kestrel)
    import play

    play.start(args.out, "threads", ["pychess", "xvfb"], lambda out: run(args, out))


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    main()
