#include "search/search.h"

#include <gtest/gtest.h>

#include "search/moves.h"
#include "search/table.h"
#include "tests/position.h"

using namespace kestrel;
using namespace testpos;

namespace {

using SearchTest = EngineTest;

int best_move_score(int depth) {
  SearchRequest r;
  r.use = RootUse::BEST_MOVE;
  r.depth = depth;
  return run_search(r).score;
}

bool given_move_played(const char* from, const char* to) {
  SearchRequest r;
  r.use = RootUse::GIVEN_MOVE;
  r.from = sq(from);
  r.to = sq(to);
  return run_search(r).outcome == Outcome::PLAYED;
}

// White has just castled king side: king g1, rook f1 (the special square).
TEST_F(SearchTest, CastlingChildIsIllegalWhenAReplyReachesItsSquares) {
  struct Case {
    const char* piece;
    int code;
    bool illegal;
  };
  const Case cases[] = {{"e4", BLACK + ROOK + MOVED, true},  // e1, the king's start square
                        {"f5", BLACK + ROOK + MOVED, true},  // f1, the rook's square
                        {"g5", BLACK + ROOK + MOVED, true},  // g1, the king's square
                        {"d5", BLACK + ROOK + MOVED, false}};
  for (const Case& c : cases) {
    empty_board();
    kestrel::clear_table();  // the keys stay: forget old results
    put("g1", WHITE + KING + MOVED);
    put("f1", WHITE + ROOK);
    put("a8", BLACK + KING + MOVED);
    put(c.piece, c.code);
    const int score = search(BLACK, -INF, INF, 0, sq("f1"), sq("g1"), 1);
    EXPECT_EQ(c.illegal, score == INF) << c.piece << " " << score;
  }
}

TEST_F(SearchTest, ACapturableKingMakesThePositionIllegal) {
  put("e1", WHITE + KING + MOVED);
  put("e8", BLACK + KING + MOVED);
  put("e4", WHITE + ROOK + MOVED);
  EXPECT_EQ(INF, search(WHITE, -INF, INF, 0, NO_SQUARE, NO_SQUARE, 0));
}

TEST_F(SearchTest, NoLegalMoveInAndOutOfCheck) {
  struct Case {
    bool check;
    int eval;
    int score;
  };
  // Black king a8; a white queen on b6 stalemates it, on b7 (guarded) mates it.
  for (const Case& c : {Case{false, -50, 0}, Case{false, 0, 0}, Case{false, 50, 1}, Case{true, 50, 1 - INF},
                        Case{true, -50, 1 - INF}}) {
    empty_board();
    kestrel::clear_table();
    put("a8", BLACK + KING + MOVED);
    put("c6", WHITE + KING + MOVED);
    put(c.check ? "b7" : "b6", WHITE + QUEEN);
    if (!c.check) put("c6", 0), put("h1", WHITE + KING + MOVED);
    game.side = BLACK;
    game.eval = c.eval;
    EXPECT_EQ(c.score, best_move_score(3)) << c.check << " " << c.eval;
    EXPECT_FALSE(has_legal_move(BLACK, NO_SQUARE));
    EXPECT_EQ(c.check, in_check(BLACK));
  }
}

TEST_F(SearchTest, PlayingAMoveUpdatesTheGameAndPinsTheOldPosition) {
  setup_board();
  game.hash_key = game.hash_lock = 0;
  const uint32_t old_key = game.hash_key;
  const uint32_t root = table_slot(WHITE, NO_SQUARE);
  ASSERT_TRUE(given_move_played("e2", "e4"));
  EXPECT_EQ(PINNED_DEPTH, read_slot(root).depth);
  EXPECT_EQ(0, read_slot(root).score);
  EXPECT_EQ(sq("e3"), game.ep_square);
  EXPECT_EQ(0, game.eval);  // the positional part is not carried into eval
  EXPECT_EQ(0, game.fifty_count);
  EXPECT_EQ(41, game.board[sq("e4")]);
  EXPECT_NE(old_key, game.hash_key);

  // A move the side cannot make is refused and changes nothing.
  game.side = BLACK;
  Board before;
  std::copy(game.board, game.board + 128, before);
  const uint32_t key = game.hash_key, lock = game.hash_lock;
  EXPECT_FALSE(given_move_played("e4", "e5"));
  EXPECT_TRUE(std::equal(game.board, game.board + 128, before));
  EXPECT_EQ(key, game.hash_key);
  EXPECT_EQ(lock, game.hash_lock);
  game.side = WHITE;
}

TEST_F(SearchTest, AReportRootAnswersATrustedDeepEntryWithoutSearching) {
  setup_board();
  const uint32_t root = table_slot(WHITE, NO_SQUARE);
  store(root, 6, 42, sq("g1"), sq("f3") + PLAIN_MOVE_FLAG, -INF, INF);  // exact, from g1 + 136
  ASSERT_EQ(sq("g1") + 136, read_slot(root).from_flags);
  game.nodes = 0;
  EXPECT_EQ(42, best_move_score(6));
  EXPECT_EQ(0u, game.nodes);
  EXPECT_EQ(sq("g1"), game.move_from);
  EXPECT_EQ(sq("f3"), game.move_to);
}

}  // namespace
