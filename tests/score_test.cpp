/*
 * Pins the numbers that scoring and the two position keys give for single moves. A test fills the
 * global game's board, picks a move with find_move, plays it with make_move and then asks
 * positional, capture_value or update_keys about it. The game outlives a test, so each one begins
 * from empty_board. find_move must run before make_move, since it reads the mover's colour from
 * the piece still on its start square.
 */
#include <gtest/gtest.h>

#include "search/moves.h"
#include "tests/position.h"

using namespace kestrel;
using namespace testpos;

namespace {

// The walk's move from `from` to `to` for the side of the piece on `from`.
Move find_move(const char* from, const char* to, int special = NO_SQUARE) {
  // The colour comes from the piece and not from game.side, so a test can move either side without
  // setting the turn.
  const int mover = game.board[sq(from)] & (WHITE | BLACK);
  for (const Move& m : walk_moves(mover, special, 0))
    if (m.from == sq(from) && m.to == sq(to)) return m;
  // A fatal assertion needs a function returning void, so this one records the failure and the
  // test runs on with an empty move.
  ADD_FAILURE() << "no move " << from << to;
  return Move{};
}

// An offset is the square plus a base for the piece: 136 for the white pawn, 392 for the white
// knight, 256 for the black pawn. With e4 = 4 * 16 + 4 = 68, the pawn's arrival reads 68 + 136 =
// 204, and the lock's word lies 8 further, at 212.
uint32_t word_at(int offset) { return key_word(offset); }

TEST(Score, QuietPawnMoveFromTheStart) {
  empty_board();
  setup_board();
  game.phase = 0;
  const uint32_t key = game.hash_key = 0x1000, lock = game.hash_lock = 0x2000;
  const Move m = find_move("e2", "e4");
  make_move(m);
  // The centre value falls from 6 on e2 to 0 on e4, and the equal pawns on c2 and g2 add 9: 6 - 0
  // + 9 = 15.
  EXPECT_EQ(15, positional(m, WHITE));
  EXPECT_EQ(0, capture_value(m));
  EXPECT_EQ(41, game.board[sq("e4")]);
  EXPECT_EQ(sq("e3"), m.child_special);
  update_keys(m);
  EXPECT_EQ(key + word_at(204) - word_at(236), game.hash_key);
  EXPECT_EQ(lock + word_at(212) - word_at(244), game.hash_lock);
}

TEST(Score, KnightTakesPawn) {
  empty_board();
  put("f3", 43);
  put("e5", 50);
  game.phase = 0;
  const uint32_t key = game.hash_key = 7, lock = game.hash_lock = 9;
  const Move m = find_move("f3", "e5");
  EXPECT_EQ(71, victim_value(m.captured) - m.type);  // iteration 1's score
  make_move(m);
  EXPECT_EQ(3, positional(m, WHITE));
  EXPECT_EQ(74, capture_value(m));
  update_keys(m);
  EXPECT_EQ(key + word_at(444) - word_at(477) - word_at(308), game.hash_key);
  EXPECT_EQ(lock + word_at(452) - word_at(485) - word_at(316), game.hash_lock);
}

TEST(Score, PromotionWithMarks) {
  empty_board();
  put("b7", 169);
  game.phase = 0;
  const Move m = find_move("b7", "b8");
  make_move(m);
  EXPECT_EQ(47, game.board[sq("b8")]);
  EXPECT_EQ(646, capture_value(m));
  // b7 has centre value 9 + 6 = 15 and b8 has 9 + 12 = 21, so the step costs 6. With no equal pawn
  // two files away on either side another 9 goes, which makes -15.
  EXPECT_EQ(-15, positional(m, WHITE));
  put("d7", 169);  // a twin two files away: B = 0
  EXPECT_EQ(-6, positional(m, WHITE));
}

TEST(Score, CaptureValuesByVictim) {
  struct Case {
    int victim;
    int value;
  };
  // Marks of 64 and 128 on the victim add their own value: 74 + 64 = 138 and 851 + 128 = 979.
  const Case cases[] = {{0, 0},
                        {BLACK + DOWN_PAWN + MOVED, 74},
                        {BLACK + DOWN_PAWN + MOVED + 64, 138},
                        {BLACK + KNIGHT, 259},
                        {BLACK + BISHOP, 296},
                        {BLACK + ROOK + MOVED, 444},
                        {BLACK + QUEEN, 851},
                        {BLACK + QUEEN + MOVED + 128, 979},
                        {BLACK + KING + MOVED, -37}};
  for (const Case& c : cases) {
    empty_board();
    put("d4", WHITE + ROOK + MOVED);
    if (c.victim) put("d6", c.victim);
    const Move m = find_move("d4", "d6");
    EXPECT_EQ(c.value, victim_value(m.captured)) << c.victim;
    make_move(m);
    EXPECT_EQ(c.value, capture_value(m)) << c.victim;
  }
}

TEST(Score, PawnStructureAndKingTerms) {
  struct Case {
    const char* setup[4];
    int codes[4];
    const char* from;
    const char* to;
    int phase;
    int positional;
  };
  const Case cases[] = {
      // a2 has no square two files to its left: A = 1, so no +9 even beside twins.
      {{"a2", "c2"}, {9, 9}, "a2", "a3", 0, 22 - 18 + 0},
      // twins on both sides and no moved king behind: +9; phase >> 2 adds 3.
      {{"d2", "b2", "f2"}, {9, 9, 9}, "d2", "d3", 12, 7 - 3 + 3 + 9},
      // a moved king right behind: K = 1.
      {{"d2", "b2", "f2", "d1"}, {9, 9, 9, WHITE + KING + MOVED}, "d2", "d3", 0, 4 + 0},
      // twins must carry the same code, flags included.
      {{"d2", "b2", "f2"}, {9, 41, 9}, "d2", "d3", 0, 4 + 0},
  };
  for (const Case& c : cases) {
    empty_board();
    for (int i = 0; i < 4 && c.setup[i]; ++i) put(c.setup[i], c.codes[i]);
    game.phase = c.phase;
    const Move m = find_move(c.from, c.to);
    make_move(m);
    EXPECT_EQ(c.positional, positional(m, WHITE)) << c.from << c.to;
  }
}

TEST(Score, CastlingAndKingMovesByPhase) {
  empty_board();
  put("e1", WHITE + KING);
  put("h1", WHITE + ROOK);
  // 30 and 31 lie on either side of the limit: castling gives 12 - 16 + 50 - 20 = 26 at phase 30
  // and 46 at 31.
  for (int p : {0, 30, 31}) {
    game.phase = p;
    // Both moves are picked while king and rook are unmoved, and each is taken back before the
    // next is played, so the next round can castle again.
    const Move castle = find_move("e1", "g1");
    const Move step = find_move("e1", "e2");
    make_move(castle);
    EXPECT_EQ(12 - 16 + 50 - (p <= 30 ? 20 : 0), positional(castle, WHITE)) << p;
    unmake_move(castle, WHITE);
    make_move(step);
    EXPECT_EQ(12 - 6 - (p <= 30 ? 20 : 0), positional(step, WHITE)) << p;
    unmake_move(step, WHITE);
  }
  game.phase = 0;
}

TEST(Score, KeysReturnWhenThePiecesReturn) {
  empty_board();
  setup_board();
  const uint32_t key = game.hash_key = 0xdeadbeef, lock = game.hash_lock = 0x01234567;
  // A move adds the word of its goal and subtracts that of its start in wrapping 32-bit
  // arithmetic, so going out and back cancels exactly, whatever the starting keys.
  for (const char* mv : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
    const char from[3] = {mv[0], mv[1], 0}, to[3] = {mv[2], mv[3], 0};
    const Move m = find_move(from, to);
    make_move(m);
    update_keys(m);
  }
  EXPECT_EQ(key, game.hash_key);  // MOVED bits do not enter the keys
  EXPECT_EQ(lock, game.hash_lock);
  EXPECT_EQ(WHITE + KNIGHT + MOVED, game.board[sq("g1")]);
}

TEST(Score, CastlingMarksOnlyTheLock) {
  empty_board();
  put("e1", WHITE + KING);
  put("h1", WHITE + ROOK);
  game.hash_key = game.hash_lock = 0;
  const Move m = find_move("e1", "g1");
  make_move(m);
  update_keys(m);
  // Only the king's two squares enter the key; the rook's part shows in the lock alone, as the
  // corner's number less NO_SQUARE.
  EXPECT_EQ(index_key(WHITE + KING, sq("g1")) - index_key(WHITE + KING, sq("e1")), game.hash_key);
  EXPECT_EQ(static_cast<uint32_t>(sq("h1") - NO_SQUARE) + lock_key(WHITE + KING, sq("g1")) -
                lock_key(WHITE + KING, sq("e1")),
            game.hash_lock);
}

TEST(Score, EnPassantKeysThePawnOnItsSquare) {
  empty_board();
  put("e5", WHITE + UP_PAWN + MOVED);
  put("d5", BLACK + DOWN_PAWN + MOVED);
  game.hash_key = game.hash_lock = 0;
  const Move m = find_move("e5", "d6", sq("d6"));
  make_move(m);
  update_keys(m);
  EXPECT_EQ(0, game.board[sq("d5")]);
  const int pawn = WHITE + UP_PAWN, victim = BLACK + DOWN_PAWN;
  // The captured pawn is keyed out on d5, where it stood, and not on the goal square d6.
  EXPECT_EQ(index_key(pawn, sq("d6")) - index_key(pawn, sq("e5")) - index_key(victim, sq("d5")),
            game.hash_key);
  EXPECT_EQ(0u, index_key(0, sq("d6")));
}

}  // namespace
