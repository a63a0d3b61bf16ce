#include "game/game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/session.h"
#include "control/control.h"
#include "search/moves.h"
#include "tests/position.h"
#include "xboard/driver.h"

using namespace kestrel;
using namespace testpos;

namespace {

class GameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    new_game();
    xboard.engine_side = 0;
  }
  // Runs edit mode on the given lines.
  void edit(const char* lines) { run_session(std::string("edit\n") + lines); }
  bool typed(const char* move) {
    const int count = record.move_count;
    play_input_move(parse_line(std::string(move) + "\n"));
    return record.move_count == count + 1;
  }
  void undo(int n) { take_back(n, request_for(RootUse::GIVEN_MOVE)); }
};

TEST_F(GameTest, EditPlacesTheCodesOfItsTable) {
  edit("#\nKe1\nRa1\nc\nKe8\n.\n");
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s)) continue;
    const int expected = s == sq("e1") ? 12 : s == sq("a1") ? 14 : s == sq("e8") ? 20 : 0;
    EXPECT_EQ(expected, game.board[s]) << square_name(s);
  }
  // The codes of the table: unmoved only at home.
  struct Case {
    char letter;
    int colour;
    const char* square;
    int code;
  };
  const Case cases[] = {
      {'K', WHITE, "d1", 44}, {'K', BLACK, "d8", 52}, {'P', BLACK, "h1", 50}, {'P', WHITE, "e2", 9},
      {'P', WHITE, "e3", 41}, {'P', BLACK, "d7", 18}, {'R', WHITE, "h1", 14}, {'R', WHITE, "h2", 46},
      {'R', BLACK, "h8", 22}, {'R', BLACK, "a1", 54}, {'Q', WHITE, "d4", 15}, {'B', BLACK, "c5", 21},
      {'N', WHITE, "f3", 11}, {'P', WHITE, "a8", 41}, {'k', WHITE, "e1", 0},  {'x', WHITE, "e1", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, placed_code(c.letter, c.colour, sq(c.square))) << c.letter << c.square;
  // "c" switches the colour, and only the first character of a line counts.
  for (const auto& [lines, code] : {std::pair{"Nf3\n", 11}, {"cc\nNf3\n", 19}, {"c\nc\nNf3\n", 11}}) {
    edit((std::string("#\nKb4\nc\nKg6\nc\n") + lines + ".\n").c_str());
    EXPECT_EQ(code, game.board[sq("f3")]) << lines;
  }
}

TEST_F(GameTest, EditIgnoresWhatItDoesNotUnderstandAndEndsAtEndOfInput) {
  edit("#\nKe1\nc\nKe8\n.\n");
  Board before;
  std::copy(game.board, game.board + 129, before);
  edit("Ka9\nKi1\nK\nk e1\nke2\nxe4\n\n  Ke2\nK e2\n");  // no "." : end of input ends it
  EXPECT_TRUE(std::equal(game.board, game.board + 129, before));
  edit("#\n");
  for (int s = 0; s < 128; ++s)
    EXPECT_EQ(on_board(s) ? 0 : before[s], game.board[s]) << s;  // centre values intact
  run_session("Ke1\nc\nKe8\n.\nKd8\n");  // edit ends at "."; the rest is not edit input
  EXPECT_EQ(20, game.board[sq("e8")]);
  EXPECT_EQ(0, game.board[sq("d8")]);
}

TEST_F(GameTest, EditChangesTheKeysAsMovesWould) {
  game.hash_key = 0x11111111;
  game.hash_lock = 0x22222222;
  ASSERT_TRUE(typed("e2e4"));
  ASSERT_TRUE(typed("e7e5"));
  ASSERT_TRUE(typed("g1f3"));
  const uint32_t key = game.hash_key, lock = game.hash_lock;
  // The same placement set up by edit on the initial position: the same keys.
  std::string lines = "#\n";
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s) || !game.board[s]) continue;
    const std::string piece = std::string(1, " PPNKBRQ"[game.board[s] & 7]) + square_name(s) + "\n";
    lines += (game.board[s] & BLACK) ? "c\n" + piece + "c\n" : piece;
  }
  setup_board();
  game.hash_key = 0x11111111;
  game.hash_lock = 0x22222222;
  edit((lines + ".\n").c_str());
  EXPECT_EQ(key, game.hash_key);
  EXPECT_EQ(lock, game.hash_lock);
}

TEST_F(GameTest, SnapshotMarksTheEnPassantSquare) {
  ASSERT_TRUE(typed("e2e4"));
  const Snapshot& s = record.position_ring[record.ring_index];
  EXPECT_EQ(1, record.ring_index);
  EXPECT_EQ(25668, record.move_list[0]);
  EXPECT_EQ(41, s.cell[8 * 4 + 4]);    // e4
  EXPECT_EQ(0x40, s.cell[8 * 5 + 4]);  // e3, the passed square
  EXPECT_EQ(20, s.cell[4]);            // e8
  // Slot 0 holds the position the game began with.
  EXPECT_EQ(20, record.position_ring[0].cell[4]);         // e8
  EXPECT_EQ(9, record.position_ring[0].cell[8 * 6 + 4]);  // e2
  EXPECT_EQ(2, record.positions);
}

TEST_F(GameTest, LongGamesKeepEveryMoveAndTakeBackPastTheRing) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(typed(cycle[i % 4])) << i;
  ASSERT_TRUE(typed("e2e4"));
  EXPECT_EQ(1101, record.move_count);
  EXPECT_EQ(1101 % RING_SIZE, record.ring_index);
  undo(2);  // e2e4 and the last knight move
  EXPECT_EQ(1099, record.move_count);
  EXPECT_EQ(1099 % RING_SIZE, record.ring_index);
  EXPECT_EQ(BLACK, game.side);
  EXPECT_EQ(BLACK + KNIGHT + MOVED, game.board[sq("f6")]);
  EXPECT_EQ(WHITE + KNIGHT + MOVED, game.board[sq("g1")]);
  EXPECT_EQ(WHITE + UP_PAWN, game.board[sq("e2")]);
  for (int b : record.position_ring[(record.ring_index + 1) % RING_SIZE].cell) EXPECT_EQ(0, b);
  EXPECT_TRUE(typed("f6g8"));
}

TEST_F(GameTest, TakeBackWithTooFewMovesDoesNothing) {
  undo(1);
  EXPECT_EQ(0, record.move_count);
  ASSERT_TRUE(typed("e2e4"));
  undo(2);
  EXPECT_EQ(1, record.move_count);
  EXPECT_EQ(41, game.board[sq("e4")]);
  undo(1);
  EXPECT_EQ(0, record.move_count);
  EXPECT_EQ(0, record.ring_index);
  EXPECT_EQ(WHITE, game.side);
  EXPECT_EQ(NO_SQUARE, game.ep_square);
  for (int b : record.position_ring[1].cell) EXPECT_EQ(0, b);
}

// The moves of the side to move that no reply refutes, as the rules see them.
std::vector<MoveWord> legal_words() {
  std::vector<MoveWord> words;
  for (const Move& m : walk_moves(game.side, game.ep_square, 0)) {
    make_move(m);
    if (!refutes(opponent(game.side), m.child_special)) words.push_back(m.to + 256 * m.from);
    unmake_move(m, game.side);
  }
  return words;
}

// A budget of 53 s but a hard limit of 200 ms: the clock stops a deep
// iteration, the move of the last completed one is played and recorded, and
// the game goes on.
TEST_F(GameTest, TheEmergencyStopPlaysALegalMoveAndTheGameGoesOn) {
  xboard.control_moves = 0;
  xboard.increment = 100000;
  control.max_depth = 97;
  xboard.post = 1;
  for (int turn = 0; turn < 3; ++turn) {
    xboard.time_left = 300;
    xboard.moves_left = 0;
    xboard.engine_side = game.side;
    const std::vector<MoveWord> legal = legal_words();
    const uint32_t stops = emergency_stops();
    const int count = record.move_count;
    engine_turn();
    EXPECT_EQ(stops + 1, emergency_stops());
    ASSERT_EQ(count + 1, record.move_count);
    EXPECT_NE(std::find(legal.begin(), legal.end(), record.move_list[count]), legal.end())
        << record.move_list[count];
    // The opponent answers with a legal move of its own.
    xboard.engine_side = 0;
    const MoveWord reply = legal_words().at(0);
    const std::string text = square_name(reply >> 8) + square_name(reply & 255);
    ASSERT_TRUE(typed(text.c_str())) << text;
  }
}

// Take-back gives each rebuilt position the keys it had
// when first reached, and unpins the positions in which the moves taken
// back were played: the game has not moved there.
TEST_F(GameTest, TakeBackRestoresTheKeysAndUnpins) {
  std::vector<std::pair<uint32_t, uint32_t>> keys{{game.hash_key, game.hash_lock}};
  std::vector<PositionKeys> reached;
  for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6"}) {
    reached.push_back({game.hash_key, game.hash_lock, game.side, game.ep_square});
    ASSERT_TRUE(typed(move)) << move;
    keys.push_back({game.hash_key, game.hash_lock});
  }
  const auto pinned = [&](int ply) {
    const PositionKeys& p = reached[ply];
    const TransEntry e = read_slot(slot_index(p.key, p.side, p.special));
    return e.key == static_cast<int32_t>(p.lock) && e.depth == PINNED_DEPTH;
  };
  for (int ply = 0; ply < 4; ++ply) EXPECT_TRUE(pinned(ply)) << ply;
  undo(2);
  EXPECT_EQ(keys[2], std::make_pair(game.hash_key, game.hash_lock));
  EXPECT_TRUE(pinned(0) && pinned(1));  // the moves played there stay
  EXPECT_FALSE(pinned(2) || pinned(3));
  undo(1);
  EXPECT_EQ(keys[1], std::make_pair(game.hash_key, game.hash_lock));
  EXPECT_TRUE(pinned(0));
  EXPECT_FALSE(pinned(1) || pinned(2));
}

// The engine's own search on the game position, with its clock and a
// listener, as the engine's turn starts it, and the node counter at `nodes`
// (the listener is first asked at the next multiple of 4096).
SearchResult listened_search(Listener listener, uint32_t nodes) {
  SearchRequest r;
  r.time = {1 << 30, 1 << 30};
  r.first_node = nodes;
  r.listener = listener;
  return run_search(r);
}

// "?" before the fourth iteration waits for the end of the third, whose best
// move is played; a command that abandons the search leaves the position as
// it was; and nothing of either reaches the next search.
TEST_F(GameTest, MoveNowAndStopAsTheSearchHearsThem) {
  typed("e2e4");
  typed("e7e5");
  const GameState before = game;
  // What iteration 3 chooses: a search that stops there.
  SearchRequest third;
  third.max_depth = 3;
  const SearchResult chosen = run_search(third);
  ASSERT_EQ(Outcome::PLAYED, chosen.outcome);
  const int from = chosen.from, to = chosen.to;
  game = before;

  int asked = 0;
  static int* counter;
  counter = &asked;
  const SearchResult hurried = listened_search(
      [] {
        ++*counter;
        return Heard::MOVE_NOW;
      },
      4090);
  EXPECT_EQ(Outcome::PLAYED, hurried.outcome);
  EXPECT_EQ(asked, 1);  // the request stands until the iteration ends
  EXPECT_TRUE(hurried.moved_now);
  EXPECT_EQ(from, hurried.from);
  EXPECT_EQ(to, hurried.to);
  game = before;

  EXPECT_EQ(Outcome::INTERRUPTED, listened_search([] { return Heard::STOP; }, 0).outcome);
  EXPECT_EQ(0, std::memcmp(before.board, game.board, sizeof game.board));
  EXPECT_EQ(before.hash_key, game.hash_key);
  EXPECT_EQ(before.hash_lock, game.hash_lock);
  EXPECT_EQ(before.eval, game.eval);
  // A hint after the abandoned search is a real one.
  give_hint();
  EXPECT_TRUE(on_board(game.move_from) && on_board(game.move_to));
  EXPECT_NE(game.move_from, game.move_to);
}

}  // namespace
