"""The parts of PyChess a user meets while playing kestrel: "Ask to move"
(Actions menu) and the Hints panel with its Hint and Spy analysers, driven
through PyChess's own code as harness.py drives its players. Imported by
harness.py once PyChess is loaded.

A game of a user against kestrel is played with a scripted user in place of
PyChess's Human player (which needs the board widget's clicks): a LOCAL
player that plays, after a pause, either the reply kestrel expects (its
"Hint:" line when it ponders) or a random legal move, and asks kestrel to
move as the menu item does, by offering HURRY_ACTION. kestrel is set up as
PyChess sets up an engine against a user: strength 20, pondering on (it
turns pondering off only in games between engines)."""

import asyncio
import os
import random
import re
import time
import types

from gi.repository import Gtk

from pychess.Players.Player import GameEnded, Player
from pychess.System import conf
from pychess.Utils import const
from pychess.Utils.GameModel import GameModel
from pychess.Utils.Move import Move, parseAny
from pychess.Utils.Offer import Offer
from pychess.Utils.TimeModel import TimeModel
from pychess.Utils.logic import legalMoveCount, validate
from pychess.Utils.const import FEN_START
from pychess.Utils.lutils.LBoard import LBoard
from pychess.Utils.lutils.lmove import ParsingError, parseAN
from pychess.Utils.lutils.validator import validateMove
from pychess.Utils.lutils.lmovegen import genAllMoves
from pychess.Variants import variants
from pychess.perspectives.games import bookPanel
from pychess.widgets.BoardView import BoardView

HINT_LINE = re.compile(r"^Hint: (\S+)")
# What a GUI would put in front of its user: PyChess opens a dialog for
# tellusererror and logs a warning for lines with these words.
ERROR_LINE = re.compile(r"tellusererror|error|illegal", re.IGNORECASE)


def percentile(sorted_values, p):
    """Nearest rank."""
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, max(0, int(-(-p * len(sorted_values) // 1)) - 1))]


def spread(values):
    s = sorted(values)
    return "n %d, median %.1f, p90 %.1f, p99 %.1f, max %.1f ms" % (
        len(s), percentile(s, 0.5), percentile(s, 0.9), percentile(s, 0.99), s[-1] if s else float("nan"))


class ScriptedUser(Player):
    """A user at the board: after a pause plays kestrel's expected reply
    (with probability `follow`) or a random legal move, and asks kestrel to
    move a random while after each of its own moves when `ask` is set."""

    __type__ = const.LOCAL

    def __init__(self, colour, rng, think, follow, ask=None, resign_after=200):
        Player.__init__(self)
        self.colour = colour
        self.rng = rng
        self.think = think  # (low, high) seconds before each move
        self.follow = follow
        self.ask = ask  # (low, high) seconds after its move, or None
        self.resign_after = resign_after
        self.engine = None  # kestrel's CECPEngine, to read its Hint lines
        self.model = None
        self.ended = False
        self.asked = 0
        self.name = "user"

    async def makeMove(self, board1, move, board2):
        await asyncio.sleep(self.rng.uniform(*self.think))
        if self.ended:
            raise GameEnded
        if board1.ply >= self.resign_after:
            self.emit("offer", Offer(const.RESIGNATION))
            raise GameEnded
        legal = [Move(m) for m in genAllMoves(board1.board) if not board1.board.willLeaveInCheck(m)]
        # Mated or stalemated: PyChess still asks, and its Human player waits
        # for a click that cannot come until the game's end stops it.
        while not legal and not self.ended:
            await asyncio.sleep(0.1)
        if self.ended:
            raise GameEnded
        choice = None
        expected = self.expected_reply()
        if expected and self.rng.random() < self.follow:
            try:
                choice = parseAny(board1, expected)
            except ParsingError:
                choice = None
            if choice is not None and not validate(board1, choice):
                choice = None
        if choice is None:
            choice = self.rng.choice(legal)
        if self.ask:
            ply = board1.ply + 1
            asyncio.get_event_loop().call_later(self.rng.uniform(*self.ask), self.ask_to_move, ply)
        return choice

    def expected_reply(self):
        """kestrel's last Hint line, if it came after its last move."""
        lines = [text for _, d, text in reversed(self.engine.engine.transcript) if d == "<"]
        for text in lines:
            match = HINT_LINE.match(text)
            if match:
                return match.group(1)
            if text.startswith("move "):
                return None
        return None

    def ask_to_move(self, ply):
        """The Actions menu's "Ask to move": sensitive while the opponent is
        to move; PyChess's game model then calls the engine's hurry()."""
        model = self.model
        if self.ended or model.ply != ply or model.status != const.RUNNING or model.curplayer is self:
            return
        self.asked += 1
        self.emit("offer", Offer(const.HURRY_ACTION))

    def end(self, status, reason):
        self.ended = True

    def kill(self, reason):
        self.ended = True

    def pause(self):
        pass

    def resume(self):
        pass

    def offer(self, offer):
        pass  # declines draws by saying nothing


async def start_user_game(discoverer, user, kestrel_colour, secs, gain, fen=None):
    """A game of the user against kestrel, started as PyChess starts one
    from the new-game dialog."""
    variant = variants[const.NORMALCHESS]
    model = GameModel(TimeModel(secs, gain), variant)
    engine = discoverer.getEngineByName("kestrel")
    player = await discoverer.initPlayerEngine(engine, kestrel_colour, 20, variant, secs, gain, 0, False)
    players = [None, None]
    players[kestrel_colour] = player
    players[1 - kestrel_colour] = user
    user.engine = player
    user.model = model
    model.setPlayers(players)
    return model, player


async def play_to_end(model, limit):
    """From the initial position, as a new game starts."""
    ended = asyncio.Event()
    model.connect("game_ended", lambda m, reason: ended.set())
    model.emit("game_loaded", "")
    model.start()
    try:
        await asyncio.wait_for(ended.wait(), limit)
        return True
    except asyncio.TimeoutError:
        model.kill(const.UNKNOWN_REASON)
        return False


def move_now_times(transcript):
    """From each "?" PyChess wrote to the move kestrel wrote next: ms, and
    whether the search was a ponder hit carried on (the reply sent was the
    Hint). A "?" that met no search (the move was on its way) is counted
    apart."""
    times, silent = [], 0
    hint = None
    reply_was_hint = False
    asked_at = None
    for when, direction, text in transcript:
        if direction == "<" and HINT_LINE.match(text):
            hint = HINT_LINE.match(text).group(1)
        elif direction == ">" and re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?$", text):
            reply_was_hint = hint == text
            hint = None
        elif direction == ">" and text == "?":
            if asked_at is not None:
                silent += 1
            asked_at = when
        elif direction == "<" and text.startswith("move "):
            if asked_at is not None:
                times.append(((when - asked_at) * 1000, reply_was_hint))
            asked_at = None
            reply_was_hint = False
    return times, silent


async def measure_move_now(run, tries):
    """Asks kestrel to move until `tries` asks met its search: games of a
    scripted user against kestrel at 10 minutes a side, kestrel pondering,
    the user asking 0.05 to 1 s after each of its moves."""
    from pychess.Players.engineNest import discoverer
    print("\n== Ask to move: the user's HURRY_ACTION offer, PyChess's hurry() sends \"?\"; "
          "from that line to kestrel's move")
    results, silent, games = [], 0, 0
    rng = random.Random(18)
    while len(results) < tries and games < 20:
        games += 1
        colour = (const.BLACK, const.WHITE)[games % 2]
        user = ScriptedUser(1 - colour, rng, think=(0.05, 0.3), follow=0.5, ask=(0.05, 1.0))
        model, player = await start_user_game(discoverer, user, colour, 600, 0)
        finished = await play_to_end(model, 900)
        await finish(player)
        times, unheard = move_now_times(player.engine.transcript)
        results += times
        silent += unheard
        errors = [text for _, d, text in player.engine.transcript if d == "<" and ERROR_LINE.search(text)]
        run.checks.expect(finished, "ask-to-move game %d did not end" % games)
        run.checks.expect(not errors, "ask-to-move game %d: kestrel wrote %s" % (games, errors[:3]))
        run.checks.expect(not getattr(player, "invalid_move", None),
                          "ask-to-move game %d: illegal move %s" % (games, getattr(player, "invalid_move", None)))
        write_transcript(run, "move-now-%02d-kestrel.txt" % games, player.engine.transcript)
        print("game %d: kestrel as %s, %d plies, %s; %d asks met its search, %d came as its move was on its way" %
              (games, "white" if colour == const.WHITE else "black", len(model.moves),
               ending(model.reason), len(times), unheard))
    all_ms = [ms for ms, _ in results]
    hits = [ms for ms, hit in results if hit]
    others = [ms for ms, hit in results if not hit]
    print("ask to move -> kestrel's move: all %s" % spread(all_ms))
    print("  after a ponder hit (its search went on from the opponent's time): %s" % spread(hits))
    print("  other searches: %s" % spread(others))
    print("  %d asks came when kestrel's move was already on its way (\"?\" then no search: no answer, as it should)"
          % silent)
    run.checks.expect(len(results) >= tries, "only %d asks met kestrel's search" % len(results))
    run.checks.expect(percentile(sorted(all_ms), 0.99) <= 100,
                      "ask to move: p99 %.1f ms, over 100 ms" % percentile(sorted(all_ms), 0.99))
    return all_ms


def ending(reason):
    """A game's ending by name (PyChess's constant's name for the rare ones)."""
    from harness import REASON_NAMES, RULE_ENDINGS
    return RULE_ENDINGS.get(reason) or REASON_NAMES.get(reason, str(reason))


async def finish(player):
    """PyChess ends an engine with "result" and "quit"."""
    try:
        await asyncio.wait_for(player.engine.proc.wait(), 10)
    except asyncio.TimeoutError:
        player.engine.proc.kill()
        await player.engine.proc.wait()


def write_transcript(run, name, transcript):
    start = transcript[0][0] if transcript else 0
    with open(os.path.join(run.out, name), "w") as fh:
        for when, direction, text in transcript:
            fh.write("%9.3f %s %s\n" % (when - start, direction, text))


def last_setups(transcript, came, came_end):
    """Per ply, the last position (placement and side to move) PyChess set
    up for an analyser while that ply stood on the board, and when."""
    starts = sorted(came.items(), key=lambda item: item[1])
    last = {}
    for when, direction, text in transcript:
        if direction != ">" or not text.startswith("setboard ") or text.startswith("setboard 8/8/8/8/8/8/8/8"):
            continue
        for p, t in starts:
            if t <= when < came.get(p + 1, came_end):
                last[p] = (" ".join(text.split()[1:3]), when)
    return last


def lines_without_move(transcript, fields):
    """The thinking lines without a move (a position without a legal move)
    that the analyser wrote after PyChess first set up that position."""
    lines = None
    for _, direction, text in transcript:
        if direction == ">" and text.startswith("setboard ") and " ".join(text.split()[1:3]) == fields:
            lines = [] if lines is None else lines
        elif direction == "<" and lines is not None and re.match(r"^\s*\d+\s+-?\d+\s+\d+\s+\d+\s*$", text):
            lines.append(text.strip())
    return lines


def illegal_positions_sent(transcript):
    """setboard positions in which the side not to move is in check."""
    found = []
    for _, direction, text in transcript:
        if direction == ">" and text.startswith("setboard ") and not text.startswith("setboard 8/8/8/8/8/8/8/8"):
            board = LBoard()
            board.applyFen(text.split(" ", 1)[1])
            if board.opIsChecked():
                found.append(text.split(" ", 1)[1])
    return found


def dialog_contexts(transcript):
    """For each "tellusererror" line, the last lines PyChess sent before it
    (whether the set-up came in analysis mode or after "exit")."""
    found = []
    for i, (_, direction, text) in enumerate(transcript):
        if direction == "<" and text.startswith("tellusererror"):
            sent = [t for _, d, t in transcript[:i] if d == ">"][-4:]
            found.append(" | ".join(s if len(s) < 40 else s[:40] + "..." for s in sent))
    return found


def refusals_checked(transcript):
    """Replays what PyChess told an analyser: each "Illegal move" must
    answer a move that is illegal in the position the analyser had been
    given. Returns (refusals, the unjustified ones)."""
    board = LBoard()
    board.applyFen(FEN_START)
    illegal = []
    refusals, unjustified = 0, []
    for _, direction, text in transcript:
        if direction == ">":
            if text == "new":
                board = LBoard()
                board.applyFen(FEN_START)
            elif text.startswith("setboard ") and not text.startswith("setboard 8/8/8/8/8/8/8/8"):
                board = LBoard()
                board.applyFen(text.split(" ", 1)[1])
            elif text == "undo":
                board.popMove()
            elif re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?$", text):
                try:
                    move = parseAN(board, text)
                    legal = validateMove(board, move) and not board.willLeaveInCheck(move)
                except ParsingError:
                    legal = False
                if legal:
                    board.applyMove(move)
                else:
                    illegal.append(text)
        elif text.startswith("Illegal move"):
            refusals += 1
            move = text.split(":", 1)[-1].strip()
            if move in illegal:
                illegal.remove(move)
            else:
                unjustified.append(text)
    return refusals, unjustified


# ---- the Hints panel ---------------------------------------------------------

class Window:
    """The board view in a window on the private screen, as the game view
    holds it: the Hints panel follows the position it shows."""

    def __init__(self, model):
        conf.set("noAnimation", True)
        self.view = BoardView(model)
        self.window = Gtk.Window()
        self.window.add(self.view)
        self.window.show_all()


async def measure_hints(run, games_wanted):
    """Games of a user against kestrel with the Hint and Spy analysers on
    (Preferences: "Use analyzer" and "Use inverse analyzer" with kestrel,
    hint and spy mode on): PyChess's game start runs start_analyzer(HINT)
    and (SPY); the real Hints panel (bookPanel.Sidepanel) on a real board
    view shows their lines. Counts, per position of the game, the lines
    each analyser's parser read and what the panel showed."""
    from pychess.Players.engineNest import discoverer
    kestrel = discoverer.getEngineByName("kestrel")
    print("\n== Hints panel: kestrel as the Hint and the Spy analyser (is_analyzer: %s; analysers listed: %s)" %
          (discoverer.is_analyzer(kestrel), ", ".join(e["name"] for e in discoverer.getAnalyzers())))
    run.checks.expect(discoverer.is_analyzer(kestrel), "PyChess does not list kestrel as an analyser")
    for key in ("analyzer_check", "inv_analyzer_check", "hint_mode", "spy_mode"):
        conf.set(key, True)
    conf.set("ana_combobox", kestrel["md5"])
    conf.set("inv_ana_combobox", kestrel["md5"])
    rng = random.Random(19)
    totals = {}
    for number in range(1, games_wanted + 1):
        colour = (const.BLACK, const.WHITE)[number % 2]
        user = ScriptedUser(1 - colour, rng, think=(2.0, 5.0), follow=0.5, resign_after=80)
        model, player = await start_user_game(discoverer, user, colour, 300, 2)
        for label, figures in (await hints_game(run, number, model, player)).items():
            for key, value in figures.items():
                totals.setdefault(label, {}).setdefault(key, []).extend(value)
    print("\nHints panel, %d games:" % games_wanted)
    for label, t in totals.items():
        print("  %-4s: lines shown for %d of %d positions that stood 1 s or more and that PyChess left set up as it "
              "means to (%d more it left set up otherwise); lines shown per position median %s; first line after "
              "the set-up %s; tellusererror answers (dialogs) %d, to set-ups with the side not to move in check" %
              (label, len(t["shown"]), len(t["wanted"]), len(t["missent"]),
               percentile(sorted(t["counts"]), 0.5), spread(t["delays"]), len(t["dialogs"])))


async def hints_game(run, number, model, player):
    """Plays one game with the Hints panel; returns per analyser its
    figures, for the totals."""
    figures = {}
    window = Window(model)
    gmwidg = types.SimpleNamespace(gamemodel=model, board=types.SimpleNamespace(view=window.view))
    panel = bookPanel.Sidepanel()
    panel.load(gmwidg)
    shown = {const.HINT: {}, const.SPY: {}}  # ply -> rows the panel showed
    parsed = {const.HINT: {}, const.SPY: {}}  # ply -> lines the analyser's parser emitted
    dropped = {const.HINT: 0, const.SPY: 0}  # lines whose moves the panel could not play out
    analysers = {}
    failed_parse = []
    to_moves = bookPanel.listToMoves

    def counting_to_moves(*args, **kwargs):
        try:
            return to_moves(*args, **kwargs)
        except ParsingError:
            failed_parse.append(True)
            raise

    bookPanel.listToMoves = counting_to_moves

    def watch(gamemodel, analyzer, analyzer_type):
        analysers[analyzer_type] = analyzer

        def on_analyze(engine, analysis):
            for line in analysis:
                if line is None:
                    continue
                ply = line[0]
                parsed[analyzer_type].setdefault(ply, []).append((time.monotonic(), line))
            if failed_parse:
                dropped[analyzer_type] += 1
                failed_parse.clear()
                return
            advisor = next((a for a in panel.advisors if a.mode == analyzer_type), None)
            if advisor is None or not advisor.active or advisor.path is None:
                return
            row = panel.store[advisor.path + (0,)]
            board, _move, pv = row[0]
            if pv and board is engine.board and analysis and analysis[0]:
                shown[analyzer_type].setdefault(analysis[0][0], []).append((time.monotonic(), row[4]))

        # Connected after the panel's advisor, which the "analyzer_added"
        # signal creates first, so the row is filled when this runs.
        analyzer.connect_after("analyze", on_analyze)

    model.connect_after("analyzer_added", watch)

    def on_started(gamemodel):
        # What the game view's handler does when a game starts that is not
        # between engines.
        asyncio.ensure_future(gamemodel.start_analyzer(const.HINT))
        asyncio.ensure_future(gamemodel.start_analyzer(const.SPY))

    model.connect("game_started", on_started)
    # When each position came on the board (game_changed gives its ply).
    came = {}
    model.connect("game_started", lambda m: came.setdefault(m.boards[-1].ply, time.monotonic()))
    model.connect("game_changed", lambda m, ply: came.__setitem__(ply, time.monotonic()))
    began = time.monotonic()
    finished = await play_to_end(model, 1200)
    await asyncio.sleep(1.0)  # the last position's analysis
    positions = len(model.boards)
    came_end = time.monotonic()
    processes = {t: a.engine for t, a in analysers.items()}
    for analyzer_type in list(model.spectators):
        model.remove_analyzer(analyzer_type)
    await finish(player)
    for proc in processes.values():
        try:
            await asyncio.wait_for(proc.proc.wait(), 10)
        except asyncio.TimeoutError:
            proc.proc.kill()
    window.window.destroy()
    bookPanel.listToMoves = to_moves

    run.checks.expect(finished, "hints game %d did not end" % number)
    run.checks.expect(set(analysers) == {const.HINT, const.SPY}, "hints game %d: analysers %s" % (number, analysers))
    plies = [board.ply for board in model.boards]
    # A position counts when it stood at least a second: PyChess's
    # book answers at once for kestrel, before an analyser can look.
    lasted = {p: (came.get(p + 1, came_end) - came[p]) if p in came else 0 for p in plies}
    print("game %d: kestrel as %s against the user, %d positions (plies %d to %d), %s, %.0f s" %
          (number, "white" if model.players[0] is player else "black", positions, plies[0], plies[-1],
           ending(model.reason), time.monotonic() - began))
    with open(os.path.join(run.out, "hints-%02d-positions.txt" % number), "w") as fh:
        fh.write("# ply, seconds on the board, FEN; per analyser the lines its parser read and the panel's last row\n")
        for board in model.boards:
            p = board.ply
            fh.write("%3d %6.2f %s\n" % (p, lasted[p], board.asFen()))
            for analyzer_type, label in ((const.HINT, "Hint"), (const.SPY, "Spy")):
                rows = shown[analyzer_type].get(p, [])
                fh.write("      %-4s %3d lines read, %3d shown; last: %s\n" %
                         (label, len(parsed[analyzer_type].get(p, [])), len(rows), rows[-1][1] if rows else "-"))
    for analyzer_type, label in ((const.HINT, "Hint"), (const.SPY, "Spy")):
        proc = processes.get(analyzer_type)
        if proc is None:
            continue
        transcript = proc.transcript
        write_transcript(run, "hints-%02d-%s.txt" % (number, label.lower()), transcript)
        sent = [text for _, d, text in transcript if d == ">"]
        wanted_fen = {}  # ply -> the position (placement and side) PyChess means to have analysed
        for board in model.boards:
            fields = board.asFen().split()[:2]
            # Spy: the other side to move, unless that would leave the side
            # to move in check, where PyChess shows its own line.
            if analyzer_type == const.SPY and not board.board.isChecked():
                fields[1] = "b" if fields[1] == "w" else "w"
            wanted_fen[board.ply] = " ".join(fields)
        last = last_setups(transcript, came, came_end)
        checked = [b.ply for b in model.boards if analyzer_type == const.SPY and b.board.isChecked()]
        ended = [b.ply for b in model.boards if legalMoveCount(b) == 0]
        brief = [p for p in plies if lasted[p] < 1.0]
        considered = [p for p in plies if p not in checked and p not in ended and p not in brief]
        # Positions PyChess did not leave its analyser with: its Spy
        # analyser decides whether to swap the side to move on the position
        # before (CECPEngine.__setBoard reads self.board before setting it),
        # and a set-up of the position before may come last (the game's and
        # the panel's set-ups each wait 0.1 s after stopping the analysis).
        missent = [p for p in considered if last.get(p, ("",))[0] != wanted_fen[p]]
        wanted = [p for p in considered if p not in missent]
        unshown = [p for p in wanted if not shown[analyzer_type].get(p)]
        counts = sorted(len(shown[analyzer_type].get(p, [])) for p in wanted)
        # From PyChess's last set-up of the position to the panel's first
        # row for it.
        delays = [1000 * (min(t for t, _ in shown[analyzer_type][p] if t >= last[p][1]) - last[p][1])
                  for p in wanted if any(t >= last[p][1] for t, _ in shown[analyzer_type].get(p, []))]
        refusals, unjustified = refusals_checked(transcript)
        said = [text for _, d, text in transcript if d == "<" and ERROR_LINE.search(text)]
        # A set-up refused as no position: a dialog in PyChess.
        dialogs = [text for text in said if text.startswith("tellusererror")]
        illegal_setups = illegal_positions_sent(transcript)
        others = [text for text in said if not text.startswith(("Illegal move", "tellusererror"))] + unjustified
        print("  %-4s analyser: %d analyse commands, %d lines read; the panel showed lines for %d of %d positions "
              "(left out: %d that stood under 1 s, %d in check that PyChess answers itself, %d without a legal "
              "move, %d that PyChess left set up otherwise: %s); lines shown per position median %s, min %s, max "
              "%s; %d lines the panel dropped (their moves do not fit the position PyChess holds by then)" %
              (label, sent.count("analyze"), sum(len(v) for v in parsed[analyzer_type].values()),
               len(wanted) - len(unshown), len(wanted), len(brief), len(checked), len(ended), len(missent),
               ", ".join("ply %d as %s" % (p, last.get(p, ("nothing",))[0]) for p in missent[:3]) or "none",
               percentile(counts, 0.5) if counts else "-", counts[0] if counts else "-",
               counts[-1] if counts else "-", dropped[analyzer_type]))
        print("        the panel's first line after PyChess's set-up: %s" % spread(delays))
        print("        moves refused: %d, each illegal where PyChess sent it: %s; set-ups PyChess sent with the side "
              "not to move in check: %d, answered \"tellusererror Illegal position\" %d times (a dialog in PyChess "
              "each); other error lines: %d %s" %
              (refusals, "yes" if not unjustified else "NO", len(illegal_setups), len(dialogs), len(others),
               others[:3]))
        for fen in illegal_setups[:2]:
            print("        e.g. setboard %s" % fen)
        for context in dialog_contexts(transcript)[:3]:
            print("        tellusererror after: %s" % context)
        for ply in ended:
            if ply in checked:
                continue
            print("      ply %d, no legal move: after its set-up kestrel wrote %s" %
                  (ply, lines_without_move(transcript, wanted_fen[ply])))
        for ply in wanted[-2:]:
            rows = shown[analyzer_type].get(ply, [])
            if rows:
                print("      ply %d: %s" % (ply, rows[-1][1]))
        run.checks.expect(not unshown, "hints game %d: the %s panel showed nothing for plies %s" %
                          (number, label, ", ".join("%d (%.1f s)" % (p, lasted[p]) for p in unshown[:10])))
        run.checks.expect(not others, "hints game %d: the %s analyser wrote %s" % (number, label, others[:3]))
        run.checks.expect(not dialogs, "hints game %d: the %s analyser answered %d set-ups with tellusererror, "
                          "which PyChess shows in a dialog" % (number, label, len(dialogs)))
        figures[label] = {"wanted": wanted, "shown": [p for p in wanted if p not in unshown], "counts": counts,
                          "delays": delays, "dialogs": dialogs, "missent": missent}
    return figures
