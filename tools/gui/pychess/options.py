#!/usr/bin/python3
"""Plays one game in PyChess (Debian's pychess 1.0.3) with options of the UCI
kestrel set as PyChess's Engines dialog sets them, headless, through PyChess's
own engine code: kestrel is added as a UCI engine (and as an xboard engine,
its opponent at full strength, or phalanx instead), PyChess's discovery reads
its options, each --option NAME=VALUE is stored in engines.json as the dialog
stores an edited value, and the game is played to its end. PyChess then sends
"setoption name NAME value VALUE" for each; the lines are looked for in the
UCI kestrel's transcript and in PyChess's own log (its debug log, as
"pychess -d" writes it), and so is the game's end, with its result. The game's
PGN, as PyChess saves it, is game01/game.pgn.

Usage: tools/gui/pychess/options.py --kestrel PATH [--option NAME=VALUE]...
                                [--opponent kestrel|phalanx] [--seconds S]
                                [--increment S] [--out DIR]
For example the level 1200:
  --option UCI_LimitStrength=true --option UCI_Elo=1200
Exit status 1 when PyChess lists no such option, a line is missing, or the
game broke one of play.py's checks (it must end by the rules of chess).
Needs pychess and xvfb (and phalanx for --opponent phalanx).
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def sent(options, name, text):
    """The line PyChess sends for an option set to text: a check's value as
    "true" or "false"."""
    from harness import option_value

    value = option_value(options.get(name, {}), text)
    return "setoption name %s value %s" % (name, str(value).lower() if isinstance(value, bool) else value)


def run(args, out):
    from harness import RESULTS, Run, discoverer, log_everything, pychess_log  # PyChess is imported only now

    log_everything()
    values = dict(option.split("=", 1) for option in args.option)
    opponent = args.opponent

    class OptionsRun(Run):
        async def steps(self):
            discoverer.addEngine("kestrel-uci", self.kestrel, "uci", None, None)
            if opponent == "kestrel":
                discoverer.addEngine("kestrel", self.kestrel, "xboard", None, None)
            else:
                discoverer.addEngine("phalanx", self.phalanx, "xboard", None, None)
                # As play.py: phalanx speaks version 2 and announces setboard.
                next(e for e in discoverer.engines if e.get("command") == self.phalanx)["protover"] = 2
            await self.discover()
            engine = discoverer.getEngineByName("kestrel-uci") or {}
            options = {o.get("name"): o for o in engine.get("options", [])}
            for name in values:
                if name in options:
                    print("kestrel-uci announces %s: %r" % (name, options[name]))
            self.set_options("kestrel-uci", values)
            result = await self.play(1, "kestrel-uci", opponent, None, args.seconds, args.increment, None)
            print("game: " + " ".join(result))
            game_dir = os.path.join(out, "game01")
            self.check_sent(game_dir, {("white", "kestrel-uci"): [sent(options, n, v) for n, v in values.items()]})
            _logs, ends = pychess_log(["GameModel.end:"])
            print("PyChess's log, the game's end:\n  %s" % ("\n  ".join(ends) or "no such line"))
            self.checks.expect(ends, "PyChess's log has no game end")
            with open(os.path.join(game_dir, "game.pgn")) as fh:
                pgn = fh.read()
            print("PGN (%s):\n%s" % (os.path.join(game_dir, "game.pgn"), pgn.strip()))
            self.checks.expect(any(r in pgn.split("\n\n", 1)[-1] for r in RESULTS.values()),
                               "the PGN has no result")

    phalanx = shutil.which("phalanx", path="/usr/games:" + os.environ.get("PATH", ""))
    return OptionsRun(args.kestrel, phalanx, None, out, True, True, 1).main()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kestrel", required=True, help="the engine")
    parser.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                        help="an option of the UCI kestrel, set as the Engines dialog sets it (repeatable)")
    parser.add_argument("--opponent", choices=("kestrel", "phalanx"), default="kestrel",
                        help="Black: kestrel as an xboard engine at full strength (default) or phalanx")
    parser.add_argument("--seconds", type=int, default=60, help="each side's clock (default 60)")
    parser.add_argument("--increment", type=int, default=0, help="seconds added a move (default 0)")
    parser.add_argument("--out", help="folder for transcripts and logs (default out/pychess/options-TIME)")
    args = parser.parse_args()
    if any("=" not in option for option in args.option):
        parser.error("--option takes NAME=VALUE")
    args.kestrel = os.path.realpath(args.kestrel)
    import play

    packages = ["pychess", "xvfb"] + (["phalanx"] if args.opponent == "phalanx" else [])
    play.start(args.out, "options", packages, lambda out: run(args, out))


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    main()
