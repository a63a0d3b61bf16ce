"""The part of play.py that runs inside PyChess. Imported only once the
scratch home folder and the display are set, since PyChess reads both when its
modules load."""

import asyncio
import gettext
import glob
import io
import json
import logging
import os
import re
import signal
import subprocess
import sys
import time
import types

gettext.install("pychess", names=("ngettext",))

import gi  # noqa: E402

for _name, _version in (("cairo", "1.0"), ("GLib", "2.0"), ("Gdk", "3.0"), ("GdkPixbuf", "2.0"),
                        ("GObject", "2.0"), ("Gtk", "3.0"), ("GtkSource", "3.0"), ("Pango", "1.0"),
                        ("PangoCairo", "1.0"), ("Rsvg", "2.0")):
    gi.require_version(_name, _version)

from gi.repository import GLib, GObject, Gtk  # noqa: E402

import pychess.System  # noqa: E402

# Loading PyChess's preferences starts a sound player process, which without
# gstreamer's playbin only prints an error; the harness plays no sounds.
_silent_sound = types.ModuleType("pychess.System.gstreamer")
_silent_sound.sound_player = types.SimpleNamespace(ready=False, play=lambda uri: None)
sys.modules["pychess.System.gstreamer"] = _silent_sound

from pychess.Players import CECPEngine  # noqa: E402
from pychess.Players.engineNest import EngineDiscoverer, discoverer, is_cecp, is_uci  # noqa: E402
from pychess.Savers import fen as fen_loader  # noqa: E402
from pychess.Savers import pgn as pgn_saver  # noqa: E402
from pychess.System import conf  # noqa: E402
from pychess.System.command import Command  # noqa: E402
from pychess.System.SubProcess import SubProcess  # noqa: E402
from pychess.Utils import const, wait_signal  # noqa: E402
from pychess.Utils.GameModel import GameModel  # noqa: E402
from pychess.Utils.TimeModel import TimeModel  # noqa: E402
from pychess.Variants import variants  # noqa: E402
from pychess.perspectives.games.bookPanel import EngineAdvisor  # noqa: E402
from pychess.perspectives.games.engineOutputPanel import EngineOutput  # noqa: E402

# White, to move, is mated by Black's next move whatever it plays: kestrel
# announces the mate in one as 100001 playing Black, and -100001 playing White.
MATE_FEN = "6k1/8/8/8/4q3/8/3r2PP/7K w - - 0 1"

# A line that starts as a thinking line does: a ply number and four fields.
THINKING = re.compile(r"^\s*\d+\s+\S+\s+\S+\s+\S+\s+\S")
# kestrel's UCI thinking line, one per iteration.
UCI_THINKING = re.compile(r"^info depth \d+ seldepth \d+ score (cp|mate) ")
# The two kestrels in PyChess's engine list: the same program, added as an
# xboard engine and as a UCI engine.
KESTRELS = ("kestrel", "kestrel-uci")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def fail(self, text):
        self.failures.append(text)
        print("FAILED: " + text, flush=True)

    def expect(self, condition, text):
        if condition:
            self.passed += 1
        else:
            self.fail(text)
        return condition


# Endings by the rules of chess, as PyChess names them.
RULE_ENDINGS = {
    const.WON_MATE: "mate",
    const.DRAW_STALEMATE: "stalemate",
    const.DRAW_REPETITION: "threefold repetition",
    const.DRAW_50MOVES: "fifty-move rule",
    const.DRAW_INSUFFICIENT: "insufficient material",
    const.WON_RESIGN: "resignation",
}
# A flag fall ends the game too, but not on the board. kestrel keeps a hard
# limit per move, so its loss on time is a fault; the opponent's is counted
# apart.
CLOCK_ENDINGS = {
    const.WON_CALLFLAG: "loss on time",
    const.DRAW_CALLFLAG: "both flags fell",
    const.DRAW_WHITEINSUFFICIENTANDBLACKTIME: "flag fell, no mating material",
    const.DRAW_BLACKINSUFFICIENTANDWHITETIME: "flag fell, no mating material",
}
RESULTS = {const.WHITEWON: "1-0", const.BLACKWON: "0-1", const.DRAW: "1/2-1/2"}
REASON_NAMES = {getattr(const, n): n for n in dir(const)
                if n.startswith(("WON_", "DRAW_")) or n.endswith("_DIED") or n == "UNKNOWN_REASON"}
MATE_SCORE = 100000
COORDINATE_MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
# Every line kestrel writes in a UCI session.
UCI_LINE = re.compile(r"^(|id (name|author) .+|option name .+|uciok|readyok|info string .+|"
                      r"info depth \d+ seldepth \d+ score (cp|mate) -?\d+ time \d+ nodes \d+ nps \d+ hashfull \d+"
                      r"( pv [a-h][1-8][a-h][1-8]q?( [a-h][1-8][a-h][1-8]q?)*)?|"
                      r"info currmove [a-h][1-8][a-h][1-8]q? currmovenumber \d+|"
                      r"info depth 0 score (mate|cp) 0|"
                      r"bestmove ([a-h][1-8][a-h][1-8]q?|0000)( ponder [a-h][1-8][a-h][1-8]q?)?)$")


def record(proc, direction, text):
    proc.transcript.append((time.monotonic(), direction, text))


def watch_subprocesses():
    """Every engine process PyChess starts keeps a transcript of the lines it
    was sent and the lines it wrote. PyChess writes with print(), which hands
    over the text and the line end separately, so lines are cut here."""
    write = SubProcess.write
    start = SubProcess.start

    def recording_write(self, text):
        self.unsent = getattr(self, "unsent", "") + text
        while "\n" in self.unsent:
            line, self.unsent = self.unsent.split("\n", 1)
            record(self, ">", line)
        write(self, text)

    async def recording_start(self):
        self.transcript = []
        self.connect("line", lambda proc, line: record(proc, "<", line))
        self.connect("died", lambda proc: record(proc, "died", ""))
        await start(self)

    SubProcess.write = recording_write
    SubProcess.start = recording_start


def work_around_cancel():
    """PyChess 1.0.3's wait_signal future defines cancel() without the message
    argument that asyncio's tasks pass it since Python 3.9. CECPEngine.end()
    cancels its line reader first, so on Python 3.11 it raises TypeError at
    every game end and never sends "result" and "quit"."""
    cancel = wait_signal.cancel

    def cancel_with_message(self, msg=None):
        # A future that is done cannot be cancelled, and its handler is gone.
        if self.done():
            return False
        return cancel(self)

    wait_signal.cancel = cancel_with_message


def pychess_reads(line):
    """What CECPEngine's analysis parser makes of a thinking line: (depth,
    score) as it emits them in its "analyze" signal, or None if it skips the
    line. PyChess runs that parser only while the engine is in force mode,
    which in a game is seldom when kestrel's lines arrive; the regular
    expressions and the reading of the score here are its own."""
    match = CECPEngine.anare.match(line)
    if not match:
        return None
    depth, score, _time, _nodes, moves = match.groups()
    if "mat" in score.lower() or "#" in moves:
        value = CECPEngine.MATE_VALUE * (-1 if score.startswith("-") else 1)
    else:
        try:
            value = int(score)
        except ValueError:
            return None
    if not CECPEngine.movere.findall(moves):
        return None
    return depth.strip(), value


def log_everything():
    """PyChess's own log at the level "pychess -d" sets: every line it writes
    to an engine and reads from one, and GameModel's steps."""
    logging.getLogger().setLevel(logging.DEBUG)


def pychess_log(texts):
    """PyChess's log files and their lines that hold one of the texts."""
    logs = glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], "pychess", "*.log"))
    found = []
    for path in logs:
        with open(path, encoding="utf-8", errors="replace") as fh:
            found += [line.rstrip("\n") for line in fh if any(text in line for text in texts)]
    return logs, found


def option_value(option, text):
    """A value typed in as the Engines dialog stores it: a check's as a bool,
    a spin's as a number, any other as text."""
    if option.get("type") == "check":
        return text.lower() in ("true", "1", "on")
    if option.get("type") == "spin":
        return int(text)
    return text


class Panel:
    """PyChess's Engine Output panel for one engine, attached to its process as
    the game view attaches it, remembering each line it shows."""

    def __init__(self, proc, white):
        self.widget = EngineOutput(white)
        self.widget.attachEngine(proc)
        self.shown = []  # (engine line, what the panel shows for it)
        self.appended = False
        append = self.widget.appendThinking

        def appending(*args):
            append(*args)
            self.appended = True

        self.widget.appendThinking = appending
        # Connected after the panel, so it runs once the panel has the line.
        proc.connect("line", self.after_line)

    def after_line(self, _proc, line):
        if self.appended:
            buffer = self.widget.output.get_buffer()
            text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
            self.shown.append((line, text.rsplit("\n", 1)[-1]))
        self.appended = False

    def shows(self, line):
        return line in self.read

    @property
    def read(self):
        return {raw for raw, _ in self.shown}


class Run:
    def __init__(self, kestrel, phalanx, before, out, short, workaround, jobs, measure=None):
        self.jobs = jobs
        self.measure = measure  # (parts, asks to move, games with the Hints panel), or None
        self.kestrel = kestrel
        self.phalanx = phalanx
        self.before = before
        self.out = out
        self.short = short
        self.workaround = workaround
        self.checks = Checks()
        self.exceptions = []
        self.time_losses = 0
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "match", "positions.fen")) as fh:
            self.positions = [line.strip() for line in fh if line.strip()]

    # The program ---------------------------------------------------------

    def main(self):
        watch_subprocesses()
        if self.workaround:
            work_around_cancel()
        # As /usr/games/pychess runs: asyncio's selector loop, with the GLib
        # main context pumped every 10 ms.
        loop = asyncio.SelectorEventLoop()
        asyncio.set_event_loop(loop)
        loop.set_exception_handler(self.on_exception)
        context = GLib.MainContext.default()

        def glib_update():
            while context.pending():
                context.iteration(False)
            loop.call_later(0.01, glib_update)

        task = loop.create_task(self.steps())
        task.add_done_callback(lambda _: loop.stop())
        glib_update()
        loop.run_forever()
        if not task.cancelled() and task.exception():
            raise task.exception()
        loop.close()
        print()
        for message in sorted(set(self.exceptions)):
            note = " (PyChess's line readers of the engines it discovered; not a fault)" \
                if message == "Task was destroyed but it is pending!" else ""
            print("asyncio reported %d time(s): %s%s" % (self.exceptions.count(message), message, note))
        for failure in self.checks.failures:
            print("FAILED: " + failure)
        print("pychess: %d passed, %d failed" % (self.checks.passed, len(self.checks.failures)))
        return 1 if self.checks.failures else 0

    def on_exception(self, loop, context):
        """asyncio's reports from inside PyChess. It leaves the line readers of
        the engines it discovered pending, which asyncio reports as "Task was
        destroyed but it is pending!"; an exception is a fault."""
        exception = context.get("exception")
        self.exceptions.append(repr(exception) if exception else context.get("message", ""))
        if exception is not None:
            self.checks.fail("error inside PyChess: %r" % exception)
        loop.default_exception_handler(context)

    async def steps(self):
        self.add_engine_check()
        self.read_thinking_lines()
        if self.before and not self.short:
            await self.discover_before()
        await self.discover_kestrel()
        if self.measure:
            import interact
            parts, tries, hint_games = self.measure
            if "setup" in parts:
                await self.play_games()
            if "move-now" in parts:
                await interact.measure_move_now(self, tries)
            if "hints" in parts:
                await interact.measure_hints(self, hint_games)
        else:
            await self.play_games()

    # Options set as the Engines dialog sets them ------------------------

    def set_options(self, name, values):
        """Sets the engine's options {name: value or typed text} in
        engines.json, as PyChess's Engines dialog stores an edited value;
        PyChess sends each one that differs from its default when the engine
        starts."""
        engine = discoverer.getEngineByName(name) or {}
        for option_name, value in values.items():
            option = next((o for o in engine.get("options", []) if o.get("name") == option_name), None)
            if not self.checks.expect(option is not None, "%s: PyChess lists no option %s" % (name, option_name)):
                continue
            option["value"] = option_value(option, value) if isinstance(value, str) else value
            print("%s: PyChess's option %r" % (name, option))
        discoverer.save()

    def check_sent(self, game_dir, wanted):
        """wanted: {(side, engine name): lines PyChess must send}. Looks for
        each line in the engine's transcript of the game and in PyChess's own
        log; returns the log lines found."""
        for (side, name), lines in wanted.items():
            with open(os.path.join(game_dir, "%s-%s.txt" % (side, name))) as fh:
                sent_lines = [line.rstrip("\n").split(" > ", 1)[1] for line in fh if " > " in line]
            sent = [line for line in sent_lines if line in lines]
            print("%s: transcript, sent:\n  %s" % (name, "\n  ".join(sent) or "nothing of it"))
            for line in lines:
                self.checks.expect(line in sent, "%s: PyChess did not send %r" % (name, line))
        texts = [line for lines in wanted.values() for line in lines]
        logs, found = pychess_log(texts)
        print("PyChess's log %s:\n  %s" % (", ".join(logs) or "(none)", "\n  ".join(found) or "no such line"))
        for text in texts:
            self.checks.expect(any(text in line for line in found), "PyChess's log has no %r" % text)
        return found

    # Adding the engine ---------------------------------------------------

    def dialog_check(self, path):
        """The test that PyChess's "add engine" dialog makes of a chosen file:
        UCI first, then CECP, unless the file name is that of a known xboard
        engine; the file is refused ("There is something wrong with this
        executable") when neither check passes."""
        refeng = discoverer.getReferencedEngine(os.path.basename(path))
        checkers = [is_cecp, is_uci] if refeng is not None and refeng["protocol"] == "xboard" else [is_uci, is_cecp]
        for checker in checkers:
            if checker([path]):
                return "uci" if checker is is_uci else "xboard"
        return None

    def add_engine_check(self):
        """kestrel answers "uci" with "uciok", so the dialog adds it as a UCI
        engine; it answers "protover 2" as an xboard engine too, which is how
        it is added by hand (and how the older kestrel was added)."""
        print("== PyChess's add-engine check (is_uci: 'uci', 'quit'; then is_cecp: 'xboard', 'protover 2', 'quit')")
        engines = [("kestrel", self.kestrel, "uci"), ("phalanx", self.phalanx, "xboard")]
        if self.before:
            engines.append(("kestrel before", self.before, "xboard"))
        for label, path, wanted in engines:
            protocol = self.dialog_check(path)
            answers = []
            for script, marks in (("uci\nquit\n", ("id name", "uciok")), ("xboard\nprotover 2\nquit\n", ("feature",))):
                _status, output, _err = Command([path], script).run(timeout=5)
                answers.append(next((line for line in output.splitlines() if line.startswith(marks) or "Error" in line),
                                    "(nothing)"))
            verdict = "added as %s engine" % protocol if protocol else "refused: something wrong with this executable"
            print("%-15s %s; to uci: %s; to protover 2: %s" % (label, verdict, answers[0], answers[1][:60]))
            self.checks.expect(protocol == wanted, "%s: add-engine check gave %s, wanted %s" % (label, protocol, wanted))
            if label == "kestrel":
                self.checks.expect(is_cecp([path]), "kestrel does not pass PyChess's xboard check")

    # Discovery -----------------------------------------------------------

    async def discover(self):
        """Runs PyChess's engine discovery and returns, per engine it
        handshook with, (discovered?, seconds since the start)."""
        times = {}
        done = asyncio.Event()
        start = time.monotonic()
        handlers = [
            discoverer.connect("engine_discovered", lambda d, name, e: times.setdefault(name, (True, time.monotonic() - start))),
            discoverer.connect("engine_failed", lambda d, name, e: times.setdefault(name, (False, time.monotonic() - start))),
            discoverer.connect("all_engines_discovered", lambda d: done.set()),
        ]
        discoverer.discover()
        try:
            await asyncio.wait_for(done.wait(), 150)
        except asyncio.TimeoutError:
            self.checks.fail("engine discovery did not end within 150 s")
        for handler in handlers:
            discoverer.disconnect(handler)
        return times, time.monotonic() - start

    async def discover_before(self):
        print("\n== Discovery of the older kestrel, entered in the list as the dialog enters an engine "
              "(PyChess waits up to 60 s)")
        discoverer.addEngine("kestrel-before", self.before, "xboard", None, None)
        times, total = await self.discover()
        ok, seconds = times.get("kestrel-before", (None, total))
        kept = discoverer.getEngineByName("kestrel-before") is not None
        print("kestrel before: %s after %.1f s; %s PyChess's engine list" %
              ("discovered" if ok else "failed", seconds, "still in" if kept else "dropped from"))
        self.checks.expect(not ok and not kept, "the older kestrel was not dropped by the discovery")

    async def discover_kestrel(self):
        print("\n== Discovery: kestrel added as an xboard engine and as a UCI engine (as the dialog adds it), "
              "then PyChess's own handshake")
        discoverer.addEngine("kestrel", self.kestrel, "xboard", None, None)
        discoverer.addEngine("kestrel-uci", self.kestrel, "uci", None, None)
        discoverer.addEngine("phalanx", self.phalanx, "xboard", None, None)
        # The dialog gives phalanx "protover": 1 from PyChess's list of known
        # engines; PyChess then sets up positions for it with "edit", which
        # phalanx XXV does not know. It speaks version 2 and announces
        # setboard=1, so it is set to version 2 here. (The entry PyChess read
        # from phalanx's plugin file has the same name and no command; the
        # discovery drops it.)
        next(e for e in discoverer.engines if e.get("command") == self.phalanx)["protover"] = 2
        # What PyChess read from the engines' plugin files (the ones xboard
        # reads) has no command, and the discovery drops it first.
        plugins = [e for e in discoverer.engines if "command" not in e]
        times, total = await self.discover()
        listed = [e["name"] for e in plugins if any(e is listed for listed in discoverer.engines)]
        print("plugin files: PyChess read %s; listed after the discovery: %s" %
              (", ".join(e["name"] for e in plugins) or "none", ", ".join(listed) or "none"))
        for name, (ok, seconds) in sorted(times.items(), key=lambda item: item[1][1]):
            print("%-15s %s in %5.0f ms" % (name, "discovered" if ok else "FAILED", seconds * 1000))
        print("all engines discovered in %.0f ms" % (total * 1000))
        for name in KESTRELS:
            ok, seconds = times.get(name, (False, total))
            self.checks.expect(ok, "%s was not discovered" % name)
            self.checks.expect(seconds < 5, "%s's discovery took %.1f s" % (name, seconds))
        uci = discoverer.getEngineByName("kestrel-uci") or {}
        options = {o.get("name"): o for o in uci.get("options", [])}
        print("kestrel-uci: options as PyChess lists them: %s" %
              "; ".join("%s (%s, default %s)" % (n, o.get("type"), o.get("default")) for n, o in options.items()))
        self.checks.expect(set(options) >= {"Hash", "Ponder", "Clear Hash"},
                           "PyChess did not read kestrel's UCI options")
        self.checks.expect(discoverer.getEngineByName("phalanx") is not None, "phalanx was not discovered")
        with open(discoverer.jsonpath) as fh:
            listed = json.load(fh)
        saved = [e for e in listed if e["name"] == "kestrel"]
        entry = saved[0] if saved else {}
        self.checks.expect(any(e["name"] == "kestrel-uci" and e.get("protocol") == "uci" for e in listed),
                           "engines.json does not hold kestrel as a UCI engine")
        print("engines.json: kestrel %s, protocol %s, protover %s, recheck %s" %
              (entry.get("command"), entry.get("protocol"), entry.get("protover", "not set (2)"), entry.get("recheck")))
        self.checks.expect(entry and "protover" not in entry and entry.get("recheck") is False,
                           "engines.json does not hold kestrel as a discovered version-2 engine")
        # PyChess's next start reads engines.json and handshakes again only
        # with engines whose file changed or that failed last time.
        again = EngineDiscoverer()
        again.pre_discover()
        self.checks.expect("kestrel" not in again.toBeRechecked, "PyChess's next start would check kestrel again")
        print("next start: kestrel is %s" % ("checked again" if "kestrel" in again.toBeRechecked else "listed as it is"))

    # Thinking lines before and after -------------------------------------

    def edit_commands(self, fen):
        board, colour = fen.split()[:2]
        pieces = {"w": [], "b": []}
        for row, rank in enumerate(board.split("/")):
            file = 0
            for char in rank:
                if char.isdigit():
                    file += int(char)
                    continue
                pieces["w" if char.isupper() else "b"].append(char.upper() + "abcdefgh"[file] + str(8 - row))
                file += 1
        lines = ["new", "force"] + (["a2a3"] if colour == "b" else []) + ["edit", "#"]
        return lines + pieces["w"] + ["c"] + pieces["b"] + ["."]

    def read_thinking_lines(self):
        """kestrel (and the older one) thinks in the mate position with each
        side to move; its lines go through PyChess's two parsers."""
        print("\n== Thinking lines in %s (each side to move), read by PyChess's parsers" % MATE_FEN)
        script = ["xboard", "post", "sd 3", "level 40 5 0"]
        for colour in "wb":
            script += self.edit_commands(MATE_FEN.replace(" w ", " %s " % colour)) + ["go"]
        script.append("quit")
        engines = [("kestrel", self.kestrel)]
        if self.before:
            engines.insert(0, ("kestrel before", self.before))
        for label, path in engines:
            output = subprocess.run([path], input="\n".join(script) + "\n", capture_output=True, text=True,
                                    timeout=30).stdout
            lines = [line for line in output.splitlines() if THINKING.match(line)]
            panel = EngineOutput(True)
            for line in lines:
                panel.parseLine(None, line)
            buffer = panel.output.get_buffer()
            shown = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True).splitlines()
            read = [pychess_reads(line) for line in lines]
            print("%s: %d thinking lines, %d read by the analysis parser, %d shown in the Engine Output panel" %
                  (label, len(lines), sum(r is not None for r in read), len(shown)))
            for line, parsed in zip(lines, read):
                if line.split()[0] == "97" or (parsed and abs(parsed[1]) >= MATE_SCORE):
                    print("  %-40r analysis: %s" % (line, "depth %s, score %d" % parsed if parsed else "no match"))
            for text in shown[-2:]:
                print("  panel: %s" % text)
            if label == "kestrel":
                self.checks.expect(all(read) and len(shown) == len(lines),
                                   "kestrel's thinking lines are not all read by PyChess")
                self.checks.expect(any(r and r[1] == MATE_SCORE + 1 for r in read) and
                                   any(r and r[1] == -MATE_SCORE - 1 for r in read),
                                   "no mate in one read as 100001 and -100001")

    # Games ---------------------------------------------------------------

    def games(self):
        """(white, black, start FEN or None, seconds, increment, analysis):
        analysis is None, or how kestrel-uci analyses the game in PyChess's
        hint panel: "infinite" (go infinite and stop, PyChess's "infinite
        analysis" preference) or "movetime" (its default, 3 seconds a
        position)."""
        initial = None
        black_to_move = self.positions[1]
        white_to_move = self.positions[0]
        if self.measure:
            # Set-up positions with Black to move that PyChess's book knows.
            book = [self.positions[1], self.positions[3]]
            return [(white, black, fen, 60, 1) for fen in book
                    for white, black in (("kestrel", "phalanx"), ("phalanx", "kestrel"), ("kestrel", "kestrel"))]
        if self.short:
            return [("kestrel", "phalanx", initial, 20, 0, None), ("phalanx", "kestrel", MATE_FEN, 10, 0, None),
                    ("kestrel", "kestrel", black_to_move, 10, 0, None),
                    ("kestrel-uci", "phalanx", initial, 20, 0, "infinite")]
        games = []
        for fen in (initial, white_to_move, black_to_move):
            for white, black in (("kestrel", "phalanx"), ("phalanx", "kestrel"), ("kestrel", "kestrel")):
                games.append((white, black, fen, 60, 1, None))
        games += [("phalanx", "kestrel", MATE_FEN, 30, 0, None), ("kestrel", "kestrel", MATE_FEN, 30, 0, None)]
        # kestrel as a UCI engine, against phalanx and against itself as an
        # xboard engine, and analysing games as PyChess's hint engine.
        for white, black, fen in (("kestrel-uci", "phalanx", initial), ("phalanx", "kestrel-uci", white_to_move),
                                  ("kestrel-uci", "kestrel", black_to_move), ("kestrel", "kestrel-uci", initial)):
            games.append((white, black, fen, 60, 1, None))
        games += [("phalanx", "kestrel-uci", MATE_FEN, 30, 0, "movetime"),
                  ("kestrel", "phalanx", white_to_move, 60, 0, "infinite"),
                  ("phalanx", "kestrel-uci", black_to_move, 60, 1, "movetime")]
        return games

    async def play_games(self):
        print("\n== Games through PyChess's GameModel: strength 20 (no depth limit), pondering off (as PyChess "
              "sets it between engines), PyChess's opening book up to ply 13, %d at once" % self.jobs)
        slots = asyncio.Semaphore(self.jobs)

        async def one(number, game):
            async with slots:
                return await self.play(number, *game)

        results = await asyncio.gather(*(one(n, game) for n, game in enumerate(self.games(), 1)))
        if self.time_losses:
            print("\n%d game(s) ended on the clock" % self.time_losses)
        row = "%-3s %-17s %-9s %-6s %-8s %-32s %-16s %s"
        print("\n" + row % ("#", "white - black", "start", "clock", "result", "ending", "moves", "seconds"))
        for result in results:
            print(row % result)

    async def play(self, number, white, black, fen, secs, gain, analysis):
        variant = variants[const.NORMALCHESS]
        start = "initial" if fen is None else "FEN " + ("mate" if fen == MATE_FEN else fen.split()[1])
        label = "%s - %s" % (white, black) + (" (analysis: %s)" % analysis if analysis else "")
        game_dir = os.path.join(self.out, "game%02d" % number)
        os.makedirs(game_dir, exist_ok=True)
        model = GameModel(TimeModel(secs, gain), variant)
        players = []
        for colour, name in ((const.WHITE, white), (const.BLACK, black)):
            engine = discoverer.getEngineByName(name)
            players.append(await discoverer.initPlayerEngine(engine, colour, 20, variant, secs, gain, 0, True))
        panels = [Panel(player.engine, colour == const.WHITE) for colour, player in enumerate(players)]
        analyses = [[], []]
        for colour, player in enumerate(players):
            player.connect("analyze", lambda _p, lines, colour=colour: analyses[colour].extend(lines))
        model.setPlayers(players)
        hint = None
        if analysis:
            hint = await self.start_hint(model, variant, analysis)
        # PyChess plays the moves of its opening book for the engines (up to
        # ply 13, set-up games too) and tells each engine the position after
        # its book move: by "force" and "setboard" to an engine that
        # announces setboard=1, as kestrel and phalanx do.
        ended = asyncio.Event()
        end_time = []
        model.connect("game_ended", lambda m, reason: (end_time.append(time.monotonic()), ended.set()))
        if fen is None:
            model.emit("game_loaded", "")
            model.start()
        else:
            model.loadAndStart(io.StringIO(fen), fen_loader, 0, -1)
        # A move takes at most the mover's clock, which PyChess flags at zero:
        # no move for longer than the clocks held at the last one, with some
        # slack, is a hang.
        began = time.monotonic()
        notes = []
        last_move = [began, max(secs, gain)]

        def moved(model, _ply):
            clocks = (model.timemodel.getPlayerTime(const.WHITE), model.timemodel.getPlayerTime(const.BLACK))
            last_move[:] = [time.monotonic(), max(clocks)]

        model.connect("game_changed", moved)
        hung = False
        while not ended.is_set():
            try:
                await asyncio.wait_for(ended.wait(), 1)
            except asyncio.TimeoutError:
                if time.monotonic() - last_move[0] > last_move[1] + 30:
                    hung = True
                    model.kill(const.UNKNOWN_REASON)
                    break
        self.checks.expect(not hung, "game %d: no move for %.0f s after ply %d" %
                           (number, time.monotonic() - last_move[0], len(model.moves)))
        # PyChess ends each engine with "result" and "quit", then SIGTERM.
        for colour, player in enumerate(players):
            try:
                await asyncio.wait_for(player.engine.proc.wait(), 10)
            except asyncio.TimeoutError:
                player.engine.killed_here = True
                player.engine.proc.kill()
                await player.engine.proc.wait()
            self.checks.expect(not getattr(player.engine, "killed_here", False),
                               "game %d: %s still ran 10 s after the end" % (number, (white, black)[colour]))
        await asyncio.sleep(0.2)

        status, reason = model.status, model.reason
        plies = len(model.moves)
        result = RESULTS.get(status, "*")
        ending = RULE_ENDINGS.get(reason) or CLOCK_ENDINGS.get(reason) or REASON_NAMES.get(reason, str(reason))
        self.checks.expect((reason in RULE_ENDINGS or reason in CLOCK_ENDINGS) and status in RESULTS,
                           "game %d: ended by %s, not by the rules" % (number, ending))
        if reason in CLOCK_ENDINGS:
            loser = (white, "white") if status == const.BLACKWON else (black, "black")
            ending += " (%s as %s)" % loser
            self.checks.expect(loser[0] != "kestrel" or status == const.DRAW,
                               "game %d: kestrel lost on time as %s" % (number, loser[1]))
            self.time_losses += 1
        with open(os.path.join(game_dir, "game.pgn"), "w") as fh:
            pgn_saver.save(fh, model)
        for colour, player in enumerate(players):
            who = ("white", "black")[colour]
            name = (white, black)[colour]
            # PyChess validates every engine move and adjudicates on a bad one.
            self.checks.expect(not getattr(player, "invalid_move", None),
                               "game %d: illegal move %s by %s" % (number, getattr(player, "invalid_move", None), name))
            self.write_transcript(os.path.join(game_dir, "%s-%s.txt" % (who, name)), player.engine, panels[colour])
            if name in KESTRELS:
                notes += self.check_kestrel(number, who, player.engine, panels[colour], analyses[colour], end_time, fen,
                                            name == "kestrel-uci")
        if hint:
            notes += await self.check_hint(number, hint, game_dir, fen)
        seconds = time.monotonic() - began
        print("\ngame %d: %s, %s, %d s + %d s: %s %s after %d moves (%d plies), %.0f s" %
              (number, label, start, secs, gain, result, ending, (plies + 1) // 2, plies, seconds))
        print("\n".join(notes), flush=True)
        moves = "%d (%d plies)" % ((plies + 1) // 2, plies)
        return str(number), label, start, "%d+%d" % (secs, gain), result, ending, moves, "%.0f" % seconds

    def check_kestrel_uci(self, where, who, transcript, panel, end, fen):
        """kestrel as a UCI player: every line a UCI line, no move of
        PyChess's refused, each go answered by one bestmove (PyChess checks
        each for legality), every thinking line shown in the Engine Output
        panel, and "quit" at the end."""
        sent = [text for _, d, text in transcript if d == ">"]
        received = [text for _, d, text in transcript if d == "<"]
        odd = [text for text in received if not UCI_LINE.match(text)]
        self.checks.expect(not odd, "%s: lines that are no UCI lines: %r" % (where, odd[:3]))
        refused = [text for text in received if text.startswith("info string illegal move")]
        self.checks.expect(not refused, "%s: kestrel refused %s" % (where, refused))
        gos = [text for text in sent if text.startswith("go")]
        bestmoves = [text for text in received if text.startswith("bestmove ")]
        self.checks.expect(len(gos) - 1 <= len(bestmoves) <= len(gos),
                           "%s: %d go and %d bestmove" % (where, len(gos), len(bestmoves)))
        thinking = [text for text in received if UCI_THINKING.match(text)]
        unread = [line for line in thinking if not panel.shows(line)]
        self.checks.expect(thinking and not unread, "%s: %d of %d thinking lines not shown in the Engine Output panel, "
                           "first %r" % (where, len(unread), len(thinking), unread[:1]))
        ending = [text.split()[0] for when, d, text in transcript if d == ">" and when >= end and text]
        self.checks.expect("quit" in ending, "%s: PyChess sent no quit at the end (sent: %s)" % (where, ending))
        mates = [(raw, shown) for raw, shown in panel.shown if " score mate " in raw]
        if fen == MATE_FEN:
            self.checks.expect(mates, "%s: no mate score among the lines the Engine Output panel showed" % where)
        notes = ["  kestrel-uci as %s: %d searches (%s), %d bestmoves, %d thinking lines, all shown in the Engine "
                 "Output panel; at the end PyChess sent %s" %
                 (who, len(gos), sorted(set(g.split()[1] for g in gos if len(g.split()) > 1)), len(bestmoves),
                  len(thinking), " and ".join(t for t in ("stop", "quit") if t in ending) or "neither stop nor quit")]
        for raw, shown in mates[-2:]:
            notes.append("  mate line %-50r -> Engine Output: %s" % (raw.strip(), shown.strip()))
        return notes

    # The hint panel ------------------------------------------------------

    async def start_hint(self, model, variant, analysis):
        """kestrel-uci as the game's hint engine, shown in PyChess's hint
        panel (its EngineAdvisor, in a tree store of its own) as the board
        view shows it: the view follows the game, and the advisor has every
        position it shows analysed. PyChess reads its "infinite analysis"
        preference as each search starts; it is set here for this analyzer
        alone."""
        engine = discoverer.getEngineByName("kestrel-uci")
        analyzer = await discoverer.initAnalyzerEngine(engine, const.ANALYZING, variant)
        search_now = analyzer._searchNow

        def searching(*args, **kwargs):
            conf.set("infinite_analysis", analysis == "infinite")
            return search_now(*args, **kwargs)

        analyzer._searchNow = searching
        # As GameModel.start_analyzer adds it, without its puzzle settings.
        analyzer.setOptionInitialBoard(model)
        model.spectators[const.HINT] = analyzer
        model.analyzer_cids[const.HINT] = analyzer.connect("analyze", model.on_analyze)
        store = Gtk.TreeStore(GObject.TYPE_PYOBJECT, GObject.TYPE_PYOBJECT, int, bool, str, bool, bool)
        view = types.SimpleNamespace(model=model, animating=False, shown=0, shown_variation_idx=0)
        advisor = EngineAdvisor(store, analyzer, const.HINT, Gtk.TreeView(model=store), types.SimpleNamespace(view=view))
        hint = types.SimpleNamespace(analyzer=analyzer, kind=analysis, shown=[], emitted=0)

        def follow(model, _ply):
            view.shown = model.ply
            advisor.shownChanged(view, model.ply)

        def after_analyze(_engine, lines):
            if not lines or lines[0] is None or advisor.path is None:
                return
            hint.emitted += 1
            row = store[advisor.path + (0,)]
            text = (row[1][0] if row[1] else "", row[4])
            if text[0] and (not hint.shown or hint.shown[-1] != text):
                hint.shown.append(text)

        model.connect("game_changed", follow)
        analyzer.connect_after("analyze", after_analyze)
        return hint

    async def check_hint(self, number, hint, game_dir, fen):
        """The hint engine's searches: each go ends in one bestmove (but the
        last, which PyChess's stop and quit at the end may cut short), every
        line is a UCI line, and the panel shows scores and lines of moves."""
        where = "game %d, kestrel-uci analysing" % number
        proc = hint.analyzer.engine
        for _ in range(50):
            if proc.proc.returncode is not None:
                break
            await asyncio.sleep(0.1)
        transcript = proc.transcript
        with open(os.path.join(game_dir, "hint-kestrel-uci.txt"), "w") as fh:
            start = transcript[0][0] if transcript else 0
            for when, direction, text in transcript:
                fh.write("%9.3f %s %s\n" % (when - start, direction, text))
            fh.write("\n# The hint panel, one row per analysis it showed (score/depth, moves):\n")
            for score, line in hint.shown:
                fh.write("%-16s %s\n" % (score, line))
        sent = [text for _, d, text in transcript if d == ">"]
        received = [text for _, d, text in transcript if d == "<"]
        gos = [text for text in sent if text.startswith("go ")]
        bestmoves = [text for text in received if text.startswith("bestmove ")]
        wanted = "go infinite" if hint.kind == "infinite" else "go movetime "
        self.checks.expect(gos and all(g.startswith(wanted) for g in gos),
                           "%s: PyChess's searches were not %r: %s" % (where, wanted, sorted(set(gos))[:3]))
        self.checks.expect(len(gos) - 1 <= len(bestmoves) <= len(gos),
                           "%s: %d go and %d bestmove" % (where, len(gos), len(bestmoves)))
        odd = [text for text in received if not UCI_LINE.match(text)]
        self.checks.expect(not odd, "%s: lines that are no UCI lines: %r" % (where, odd[:3]))
        self.checks.expect(not any(t.startswith("info string illegal") for t in received),
                           "%s: kestrel refused a move of PyChess's positions" % where)
        self.checks.expect(len(hint.shown) >= max(1, len(gos) // 2),
                           "%s: the hint panel showed %d analyses for %d searches" % (where, len(hint.shown), len(gos)))
        if fen == MATE_FEN:
            self.checks.expect(any("#" in score for score, _ in hint.shown),
                               "%s: the hint panel showed no mate" % where)
        notes = ["  kestrel-uci as the hint engine: %d searches (%s...), %d bestmoves, %d stops; %d analyses read, "
                 "%d shown in the hint panel" % (len(gos), wanted, len(bestmoves), sent.count("stop"), hint.emitted,
                                                  len(hint.shown))]
        for score, line in hint.shown[-3:]:
            notes.append("  hint panel: %-14s %s" % (score, line))
        return notes

    def write_transcript(self, path, proc, panel):
        start = proc.transcript[0][0] if proc.transcript else 0
        with open(path, "w") as fh:
            for when, direction, text in proc.transcript:
                fh.write("%9.3f %s %s\n" % (when - start, direction, text))
            fh.write("\n# Engine Output panel, one line per engine line it showed:\n")
            for raw, shown in panel.shown:
                fh.write("%-50s | %s\n" % (raw, shown))

    def check_kestrel(self, number, who, proc, panel, analysis, end_time, fen, uci=False):
        where = "game %d, %s as %s" % (number, "kestrel-uci" if uci else "kestrel", who)
        end = end_time[0] if end_time else float("inf")
        transcript = proc.transcript
        sent = [text for _, d, text in transcript if d == ">"]
        received = [text for _, d, text in transcript if d == "<"]
        self.checks.expect(not any(d == "died" and when < end for when, d, _ in transcript),
                           "%s: the engine died during the game" % where)
        # PyChess sends "quit" and SIGTERM at once.
        code = proc.proc.returncode
        if not getattr(proc, "killed_here", False):
            self.checks.expect(code is not None and (code >= 0 or code == -signal.SIGTERM),
                               "%s: exit status %s" % (where, code))

        if uci:
            return self.check_kestrel_uci(where, who, transcript, panel, end, fen)

        # Each "Illegal move" answers the earliest move sent and not yet
        # answered with that text. To an engine without setboard PyChess
        # sets up a position with Black to move by "force", "a2a3", "edit",
        # with no "new" first: that a2a3 is refused whenever it is not legal
        # in the engine's position, as it should be, and edit puts the
        # pieces. Any other refusal is a fault.
        pending = []
        lines = [(d, text) for _, d, text in transcript if d in "<>"]
        for i, (direction, text) in enumerate(lines):
            if direction == ">" and COORDINATE_MOVE.match(text):
                following = next((t for d, t in lines[i + 1:] if d == ">"), "")
                pending.append((text, text == "a2a3" and following == "edit"))
        tricks = sum(1 for _, trick in pending if trick)
        refused_tricks = 0
        refused = []
        for text in received:
            if not text.startswith("Illegal move:"):
                continue
            move = text.split(":", 1)[1].strip()
            index = next((i for i, (m, _) in enumerate(pending) if m == move), None)
            if index is not None and pending[index][1]:
                refused_tricks += 1
            else:
                refused.append(move)
            if index is not None:
                del pending[:index + 1]
        self.checks.expect(not refused, "%s: kestrel refused the moves %s" % (where, " ".join(refused)))

        ending = [text.split()[0] for when, d, text in transcript if d == ">" and when >= end and text]
        if self.workaround:
            self.checks.expect("result" in ending and "quit" in ending,
                               "%s: PyChess sent no result or quit at the end (sent: %s)" % (where, ending))

        # Every thinking line must be read by both of PyChess's parsers.
        thinking = [text for text in received if THINKING.match(text)]
        unread = [line for line in thinking if pychess_reads(line) is None or not panel.shows(line)]
        self.checks.expect(not unread, "%s: %d thinking lines PyChess does not read, first %r" %
                           (where, len(unread), unread[:1]))
        mates = [(raw, shown) for raw, shown in panel.shown
                 if pychess_reads(raw) and abs(pychess_reads(raw)[1]) >= MATE_SCORE]
        if fen == MATE_FEN:
            self.checks.expect(mates, "%s: no mate score among the lines the Engine Output panel showed" % where)

        setups = [text for text in sent if text.startswith("setboard ")]
        black_setups = sum(1 for text in setups if text.split()[2] == "b")
        self.checks.expect(fen is None or setups, "%s: the set-up position did not come by setboard" % where)
        notes = ["  kestrel as %s: %d thinking lines, all read by PyChess; %d set-ups through setboard (%d with "
                 "Black to move; book moves included), %d through edit (%d with a2a3 for Black to move, %d of "
                 "them refused as illegal there); %d lines read by CECPEngine's analysis in force mode; at the "
                 "end PyChess sent %s" %
                 (who, len(thinking), len(setups), black_setups, sent.count("edit"), tricks, refused_tricks,
                  len(analysis),
                  " and ".join(t for t in ("result", "quit") if t in ending) or "neither result nor quit")]
        for raw, shown in mates[-2:]:
            notes.append("  mate line %-38r -> Engine Output: %s" % (raw.strip(), shown.strip()))
        for ply, pv, score, depth, _nps in [a for a in analysis if a[2] is not None and abs(a[2]) >= MATE_SCORE][-1:]:
            notes.append("  mate line read by CECPEngine's analysis: ply %d, score %d, depth %s, pv %s" %
                         (ply, score, depth, " ".join(pv)))
        return notes
