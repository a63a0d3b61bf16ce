#!/usr/bin/python3
"""Writes set-up positions for engine matches: lines of PyChess's opening
book (Debian's pychess, /usr/share/pychess/pychess_book.bin), each PLIES
half-moves deep, drawn move by move in proportion to the book's weights
among the moves that have at least a tenth of the best one's weight, with a
fixed seed, all different. Played twice each with the colours swapped, as
the match runner plays a set-up position, they give varied games without
either side owning the better openings.

Usage: tools/gui/match/openings.py [COUNT [PLIES [SEED]]] > book-openings.fen
(default 100 positions of 8 plies, seed 19). Run it with Debian's
/usr/bin/python3; it reads PyChess's book through PyChess's own code.
"""

import gettext
import os
import random
import sys
import tempfile

# PyChess reads its settings from the home folder when its modules load.
home = tempfile.mkdtemp(prefix="openings-")
for var, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                 ("XDG_CACHE_HOME", ".cache")):
    os.environ[var] = os.path.join(home, sub)
gettext.install("pychess", names=("ngettext",))

from pychess.Utils import book  # noqa: E402
from pychess.Utils.const import FEN_START  # noqa: E402
from pychess.Utils.lutils.LBoard import LBoard  # noqa: E402


def line(rng, plies):
    board = LBoard()
    board.applyFen(FEN_START)
    for _ in range(plies):
        moves = book.getOpenings(board)
        if not moves:
            return None
        best = max(weight for _, weight, _ in moves)
        moves = [(move, weight) for move, weight, _ in moves if 10 * weight >= best]
        move = rng.choices([m for m, _ in moves], [w for _, w in moves])[0]
        board.applyMove(move)
    return board.asFen()


def main():
    given = [int(a) for a in sys.argv[1:4]]
    count, plies, seed = given + [100, 8, 19][len(given):]
    if not book.bookfile:
        sys.exit("PyChess's opening book is missing: " + book.path)
    rng = random.Random(seed)
    seen = set()
    tries = 0
    while len(seen) < count and tries < 100 * count:
        tries += 1
        fen = line(rng, plies)
        # The move counters differ only by the path; the position is the rest.
        position = fen and " ".join(fen.split()[:4])
        if position and position not in seen:
            seen.add(position)
            print(fen)
    if len(seen) < count:
        sys.exit("only %d different lines of %d plies in the book" % (len(seen), plies))


if __name__ == "__main__":
    main()
