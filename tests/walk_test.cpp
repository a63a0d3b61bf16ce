/*
 * Checks the walk that generates moves, on positions built by hand on the global game board: which
 * moves it offers, in what order and with which fields set. Each test clears the board, puts its
 * pieces, then collects moves through walk_names or walk_moves, or calls walk itself to watch the
 * hash move. Several tests go on to make_move and unmake_move and read the piece codes, with their
 * MOVED and value marks, straight from the board.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "search/moves.h"
#include "tests/position.h"

using namespace kestrel;
using namespace testpos;
using Names = std::vector<std::string>;

namespace {

// The order is part of the expectation: the pawns' row before the pieces' row, files from a to h,
// the single step before the double one.
const Names OPENING = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                       "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3"};

TEST(Walk, InitialPositionInScanOrder) {
  empty_board();
  setup_board();
  EXPECT_EQ(OPENING, walk_names(WHITE));
}

TEST(Walk, ScanStartsAtTheGivenSquareAndWraps) {
  empty_board();
  setup_board();
  // The pawns a2 to d2 have two moves each, so entry 8 is e2e3. A scan from e2 gives the rest,
  // knights included, then wraps round to a2.
  Names expected(OPENING.begin() + 8, OPENING.end());
  expected.insert(expected.end(), OPENING.begin(), OPENING.begin() + 8);
  EXPECT_EQ(expected, walk_names(WHITE, NO_SQUARE, sq("e2")));
}

TEST(Walk, KingMovesWithBothCastlingsAfterTheOneSquareStep) {
  empty_board();
  put("e1", WHITE + KING);
  put("a1", WHITE + ROOK);
  put("h1", WHITE + ROOK);
  std::vector<Move> king;
  for (const Move& m : walk_moves(WHITE, NO_SQUARE, 0))
    if (m.type == KING) king.push_back(m);
  Names names;
  for (const Move& m : king) names.push_back(move_name(m));
  EXPECT_EQ((Names{"e1d1", "e1c1", "e1f1", "e1g1", "e1e2", "e1f2", "e1d2"}), names);
  // Index 1 is e1c1 and index 3 is e1g1. child_special is the square the rook lands on; the
  // reply's walk takes it as its special square to detect hits on the castling squares.
  EXPECT_EQ(sq("a1"), king[1].rook_from);
  EXPECT_EQ(sq("d1"), king[1].child_special);
  EXPECT_EQ(sq("h1"), king[3].rook_from);
  EXPECT_EQ(sq("f1"), king[3].child_special);
  EXPECT_EQ(NO_SQUARE, king[0].rook_from);
  EXPECT_EQ(NO_SQUARE, king[0].child_special);
}

TEST(Walk, NoCastlingWithMovedPiecesOrBlockedSquares) {
  struct Case {
    int king, rook_a, rook_h;
    const char* blocker;
    bool queen_side, king_side;
  };
  // A moved king loses both castlings, a moved rook just its own side's. The knight on b1 stops
  // the queen side although the king would not cross that square.
  const Case cases[] = {
      {WHITE + KING + MOVED, WHITE + ROOK, WHITE + ROOK, nullptr, false, false},
      {WHITE + KING, WHITE + ROOK + MOVED, WHITE + ROOK, nullptr, false,
       true},  // moved rook back in its corner
      {WHITE + KING, WHITE + ROOK, WHITE + ROOK + MOVED, nullptr, true, false},
      {WHITE + KING, WHITE + ROOK, WHITE + ROOK, "b1", false, true},
      {WHITE + KING, WHITE + ROOK, WHITE + ROOK, "g1", true, false},
      {WHITE + KING, WHITE + ROOK + 64, WHITE + ROOK, nullptr, false, true},  // a value mark breaks the match
  };
  for (const Case& c : cases) {
    empty_board();
    put("e1", c.king);
    put("a1", c.rook_a);
    put("h1", c.rook_h);
    if (c.blocker) put(c.blocker, WHITE + KNIGHT);
    const Names names = walk_names(WHITE);
    auto has = [&](const char* m) { return std::find(names.begin(), names.end(), m) != names.end(); };
    EXPECT_EQ(c.queen_side, has("e1c1")) << c.king << " " << c.rook_a << " " << (c.blocker ? c.blocker : "");
    EXPECT_EQ(c.king_side, has("e1g1")) << c.king << " " << c.rook_h << " " << (c.blocker ? c.blocker : "");
  }
}

TEST(Walk, EnPassantAfterTheDoubleStep) {
  empty_board();
  put("e5", WHITE + UP_PAWN + MOVED);
  put("d5", BLACK + DOWN_PAWN + MOVED);
  // d6 is the square Black's pawn jumped over with d7d5. The pawn taken stands on d5, so
  // capture_square differs from the move's target.
  const std::vector<Move> moves = walk_moves(WHITE, sq("d6"), 0);
  ASSERT_EQ(2u, moves.size());  // e5f6 is dropped: f6 is empty
  EXPECT_EQ("e5e6", move_name(moves[0]));
  EXPECT_EQ("e5d6", move_name(moves[1]));
  EXPECT_EQ(sq("d5"), moves[1].capture_square);
  EXPECT_EQ(BLACK + DOWN_PAWN + MOVED, moves[1].captured);
}

TEST(Walk, AStaleSpecialSquareUnderAPieceIsAnOrdinaryCapture) {
  empty_board();
  put("e5", WHITE + UP_PAWN + MOVED);
  put("d6", BLACK + KNIGHT);
  put("d5", BLACK + DOWN_PAWN + MOVED);
  // With a knight on d6 the special square must not mean en passant: the knight is taken, and the
  // pawn on d5 must be untouched once the move is undone.
  std::vector<Move> moves = walk_moves(WHITE, sq("d6"), 0);
  ASSERT_EQ(2u, moves.size());
  EXPECT_EQ(sq("d6"), moves[1].capture_square);
  make_move(moves[1]);
  unmake_move(moves[1], WHITE);
  EXPECT_EQ(BLACK + KNIGHT, game.board[sq("d6")]);
  EXPECT_EQ(BLACK + DOWN_PAWN + MOVED, game.board[sq("d5")]);
}

TEST(Walk, PawnPushesAndDoubleSteps) {
  struct Case {
    const char* pawn;
    int code;
    const char* blocker;
    Names moves;
  };
  // A double step needs both squares empty: a blocker on e3 stops both moves, one on e4 leaves
  // e2e3.
  const Case cases[] = {
      {"e2", WHITE + UP_PAWN, nullptr, {"e2e3", "e2e4"}},
      {"e2", WHITE + UP_PAWN, "e3", {}},
      {"e2", WHITE + UP_PAWN, "e4", {"e2e3"}},
      {"e3", WHITE + UP_PAWN + MOVED, nullptr, {"e3e4"}},
      {"e2", WHITE + UP_PAWN + MOVED, nullptr, {"e2e3"}},  // a moved pawn never double-steps
      {"d7", BLACK + DOWN_PAWN, nullptr, {"d7d6", "d7d5"}},
  };
  for (const Case& c : cases) {
    empty_board();
    put(c.pawn, c.code);
    if (c.blocker) put(c.blocker, BLACK + KNIGHT);
    EXPECT_EQ(c.moves, walk_names(c.code & (WHITE | BLACK))) << c.pawn;
  }
  empty_board();
  put("e2", WHITE + UP_PAWN);
  const std::vector<Move> moves = walk_moves(WHITE, NO_SQUARE, 0);
  // Of the two moves just the double step passes on a special square, the one it jumped over.
  EXPECT_EQ(NO_SQUARE, moves[0].child_special);
  EXPECT_EQ(sq("e3"), moves[1].child_special);
}

TEST(Walk, CastlingTestFiresOnEveryTargetNextToACastledRook) {
  // White has castled king side: rook on f1 (the special square), king on g1.
  empty_board();
  put("g1", WHITE + KING + MOVED);
  put("f1", WHITE + ROOK);
  put("e8", BLACK + KING + MOVED);
  struct Case {
    const char* piece;
    int code;
    int hits;
  };
  const Case cases[] = {
      {"e4", BLACK + ROOK + MOVED, 1},  // reaches e1, the king's start square
      {"a6", BLACK + BISHOP, 1},        // reaches f1, the rook's square
      {"h3", BLACK + KNIGHT, 1},        // reaches g1, the king's square
      {"c4", BLACK + BISHOP, 1},        // the diagonal c4-f1
      {"d3", BLACK + KNIGHT, 1},        // e1 and f2: one hit (e1)
      {"a3", BLACK + KNIGHT, 0},
  };
  for (const Case& c : cases) {
    game.board[sq(c.piece)] = static_cast<uint8_t>(c.code);
    // Starting at -1 tells a reported count of zero from no report at all.
    int hits = -1;
    walk_moves(BLACK, sq("f1"), 0, &hits);
    game.board[sq(c.piece)] = 0;
    EXPECT_EQ(c.hits, hits) << c.piece;
  }
  int hits = -1;
  walk_moves(BLACK, sq("f1"), 0, &hits);
  EXPECT_EQ(0, hits);
  walk_moves(BLACK, NO_SQUARE, 0, &hits);
  EXPECT_EQ(0, hits);
}

TEST(Walk, MakeAndUnmakeRestoreTheBoardExactly) {
  empty_board();
  put("e1", WHITE + KING);
  put("h1", WHITE + ROOK);
  put("a1", WHITE + ROOK);
  put("e2", WHITE + UP_PAWN);
  put("d4", WHITE + UP_PAWN + MOVED);
  put("e4", BLACK + DOWN_PAWN + MOVED);
  put("b7", WHITE + UP_PAWN + MOVED + 128);
  put("c8", BLACK + ROOK + MOVED);
  Board before;
  std::copy(game.board, game.board + 128, before);
  // The position offers both castlings, promotions on b8 and c8 by a pawn carrying a mark, and a
  // step to the special square e3. The list is complete before the first move is made, so each
  // move relies on the one before it being fully undone.
  for (const Move& m : walk_moves(WHITE, sq("e3"), 0)) {
    make_move(m);
    unmake_move(m, WHITE);
    // All 128 cells are compared, not just the 64 on the board, and a mismatch stops the test at
    // the move that caused it.
    for (int s = 0; s < 128; ++s) ASSERT_EQ(before[s], game.board[s]) << move_name(m) << " square " << s;
  }
}

TEST(Walk, CastlingPutsTheRookWithoutMovedAndTheKingWithIt) {
  empty_board();
  put("e1", WHITE + KING);
  put("h1", WHITE + ROOK);
  for (const Move& m : walk_moves(WHITE, NO_SQUARE, 0)) {
    if (move_name(m) != "e1g1") continue;
    make_move(m);
    EXPECT_EQ(WHITE + ROOK, game.board[sq("f1")]);
    EXPECT_EQ(WHITE + KING + MOVED, game.board[sq("g1")]);
    EXPECT_EQ(0, game.board[sq("h1")]);
    EXPECT_EQ(0, game.board[sq("e1")]);
    return;
  }
  FAIL() << "no castling offered";
}

TEST(Walk, PromotionMakesAQueenWithValueMarks) {
  struct Case {
    const char* from;
    const char* to;
    int code;
    int promoted;
    int value;
  };
  // Promotion adds 128 to the pawn's mark within one byte: 0 gives 128, 64 gives 192, and 128
  // gives 256, which wraps to 0. Nothing is captured here, so the value comes from the promotion
  // alone.
  const Case cases[] = {
      {"b7", "b8", WHITE + UP_PAWN + MOVED + 128, 47, 646},  // mark 128 wraps away
      {"b7", "b8", WHITE + UP_PAWN + MOVED, WHITE + QUEEN + MOVED + 128, 646},
      {"b7", "b8", WHITE + UP_PAWN + MOVED + 64, WHITE + QUEEN + MOVED + 192, 646},
      {"g2", "g1", BLACK + DOWN_PAWN + MOVED, BLACK + QUEEN + MOVED + 128, 645},
  };
  for (const Case& c : cases) {
    empty_board();
    put(c.from, c.code);
    for (const Move& m : walk_moves(c.code & (WHITE | BLACK), NO_SQUARE, 0)) {
      if (move_name(m) != std::string(c.from) + c.to) continue;
      make_move(m);
      EXPECT_EQ(c.promoted, game.board[m.to]) << c.code;
      EXPECT_EQ(c.value, capture_value(m));
    }
  }
}

TEST(Walk, AdvanceMarksForMovedPawnsOnTheFarRows) {
  struct Case {
    const char* from;
    const char* to;
    int code;
    int after;
  };
  // Marks add up as a moved pawn advances: b5b6 gives 64, b6b7 makes it 128, the mark that the
  // first promotion case above starts with.
  const Case cases[] = {
      {"b5", "b6", WHITE + UP_PAWN + MOVED, WHITE + UP_PAWN + MOVED + 64},
      {"b6", "b7", WHITE + UP_PAWN + MOVED + 64, WHITE + UP_PAWN + MOVED + 128},
      {"b4", "b5", WHITE + UP_PAWN + MOVED, WHITE + UP_PAWN + MOVED},
      {"b2", "b3", WHITE + UP_PAWN, WHITE + UP_PAWN + MOVED},  // unmoved: no mark even on row 5
      {"b3", "b4", WHITE + UP_PAWN + MOVED, WHITE + UP_PAWN + MOVED},
      {"c4", "c3", BLACK + DOWN_PAWN + MOVED, BLACK + DOWN_PAWN + MOVED + 64},
  };
  for (const Case& c : cases) {
    empty_board();
    put(c.from, c.code);
    // Without this flag a walk that did not offer the move would pass with nothing checked.
    bool seen = false;
    for (const Move& m : walk_moves(c.code & (WHITE | BLACK), NO_SQUARE, 0)) {
      if (move_name(m) != std::string(c.from) + c.to) continue;
      make_move(m);
      EXPECT_EQ(c.after, game.board[m.to]) << c.from << c.to;
      seen = true;
    }
    EXPECT_TRUE(seen) << c.from << c.to;
  }
}

TEST(Walk, PendingHashMoveIsTriedFirstInEveryDirectionUntilOffered) {
  empty_board();
  setup_board();
  // Hash move to e4 from the scan start e2: offered first, then the walk goes on.
  std::vector<std::string> names;
  bool pending = true;
  walk(
      WHITE, NO_SQUARE, sq("e2"), pending, sq("e4"), [] {},
      [&](const Move& m) {
        // The hash argument names just a target square. e2e4 comes up twice, first out of turn
        // with hash set, then in its normal place after e2e3, so a receiver must expect the
        // repeat.
        names.push_back(move_name(m) + (m.hash ? "*" : ""));
        return true;
      });
  EXPECT_FALSE(pending);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ((Names{"e2e4*", "e2e3", "e2e4", "f2f3"}), Names(names.begin(), names.begin() + 4));

  // A hash target that holds a piece of the mover is dropped by every
  // direction, each losing its own targets, and stays pending.
  names.clear();
  // The first walk cleared the flag, so it is set again. White's own king stands on e1, so no move
  // can satisfy the target and none of the twenty opening moves is offered.
  pending = true;
  walk(
      WHITE, NO_SQUARE, 0, pending, sq("e1"), [] {},
      [&](const Move& m) {
        names.push_back(move_name(m));
        return true;
      });
  EXPECT_TRUE(pending);
  EXPECT_TRUE(names.empty());
}

}  // namespace
