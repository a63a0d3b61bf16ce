#include "game/game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protocol/protocol.h"
#include "search/moves.h"
#include "tests/position.h"

using namespace kestrel;
using namespace testpos;

namespace {

class GameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    new_game();
    engine_side = 0;
  }
  // Runs edit mode on the given lines.
  void edit(const char* lines) {
    std::FILE* in = fmemopen(const_cast<char*>(lines), std::strlen(lines), "r");
    input = in;
    edit_board();
    std::fclose(in);
    input = stdin;
  }
  bool typed(const char* move) {
    std::snprintf(input_line, sizeof input_line, "%s\n", move);
    std::snprintf(command_word, sizeof command_word, "%s", move);
    const int count = move_count;
    play_input_move();
    return move_count == count + 1;
  }
};

TEST_F(GameTest, EditPlacesTheCodesOfItsTable) {
  edit("#\nKe1\nRa1\nc\nKe8\n.\n");
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s)) continue;
    const int expected = s == sq("e1") ? 12 : s == sq("a1") ? 14 : s == sq("e8") ? 20 : 0;
    EXPECT_EQ(expected, board[s]) << square_name(s);
  }
  struct Case {
    const char* lines;
    const char* square;
    int code;
  };
  const Case cases[] = {
      {"Kd1\n.\n", "d1", 44},    {"c\nKd8\n.\n", "d8", 52},  {"c\nPh1\n.\n", "h1", 50},
      {"Pe2\n.\n", "e2", 9},     {"Pe3\n.\n", "e3", 41},     {"c\nPd7\n.\n", "d7", 18},
      {"Rh1\n.\n", "h1", 14},    {"Rh2\n.\n", "h2", 46},     {"c\nRh8\n.\n", "h8", 22},
      {"c\nRa1\n.\n", "a1", 54}, {"Qd4\n.\n", "d4", 15},     {"c\nBc5\n.\n", "c5", 21},
      {"Nf3\n.\n", "f3", 11},    {"cc\nNf3\n.\n", "f3", 19}, {"c\nc\nNf3\n.\n", "f3", 11},
      {"Pa8\n.\n", "a8", 41},
  };
  for (const Case& c : cases) {
    edit("#\n.\n");
    edit(c.lines);
    EXPECT_EQ(c.code, board[sq(c.square)]) << c.lines;
  }
}

TEST_F(GameTest, EditIgnoresWhatItDoesNotUnderstandAndEndsAtEndOfInput) {
  edit("#\nKe1\n.\n");
  Board before;
  std::copy(board, board + 129, before);
  edit("Ka9\nKi1\nK\nk e1\nke2\nxe4\n\n  Ke2\nK e2\n");  // no "." : end of input ends it
  EXPECT_TRUE(std::equal(board, board + 129, before));
  edit("#\n.\n");
  for (int s = 0; s < 128; ++s)
    EXPECT_EQ(on_board(s) ? 0 : before[s], board[s]) << s;  // centre values intact
  edit("Ke1\n.\nKe8\n");                                    // edit ends at "."; the rest is not edit input
  EXPECT_EQ(0, board[sq("e8")]);
}

TEST_F(GameTest, EditChangesTheKeysAsMovesWould) {
  hash_key = 0x11111111;
  hash_lock = 0x22222222;
  ASSERT_TRUE(typed("e2e4"));
  ASSERT_TRUE(typed("e7e5"));
  ASSERT_TRUE(typed("g1f3"));
  const uint32_t key = hash_key, lock = hash_lock;
  // The same placement set up by edit on the initial position: the same keys.
  std::string lines = "#\n";
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s) || !board[s]) continue;
    const std::string piece = std::string(1, " PPNKBRQ"[board[s] & 7]) + square_name(s) + "\n";
    lines += (board[s] & BLACK) ? "c\n" + piece + "c\n" : piece;
  }
  setup_board();
  hash_key = 0x11111111;
  hash_lock = 0x22222222;
  edit((lines + ".\n").c_str());
  EXPECT_EQ(key, hash_key);
  EXPECT_EQ(lock, hash_lock);
}

TEST_F(GameTest, SnapshotMarksTheEnPassantSquare) {
  ASSERT_TRUE(typed("e2e4"));
  const Snapshot& s = position_ring[ring_index];
  EXPECT_EQ(1, ring_index);
  EXPECT_EQ(25668, move_list[0]);
  EXPECT_EQ(41, s.cell[8 * 4 + 4]);    // e4
  EXPECT_EQ(0x40, s.cell[8 * 5 + 4]);  // e3, the passed square
  EXPECT_EQ(20, s.cell[4]);            // e8
  for (int b : position_ring[0].cell) EXPECT_EQ(0, b);
}

TEST_F(GameTest, LongGamesKeepEveryMoveAndTakeBackPastTheRing) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(typed(cycle[i % 4])) << i;
  ASSERT_TRUE(typed("e2e4"));
  EXPECT_EQ(1101, move_count);
  EXPECT_EQ(1101 % RING_SIZE, ring_index);
  take_back(2);  // e2e4 and the last knight move
  EXPECT_EQ(1099, move_count);
  EXPECT_EQ(1099 % RING_SIZE, ring_index);
  EXPECT_EQ(BLACK, side);
  EXPECT_EQ(BLACK + KNIGHT + MOVED, board[sq("f6")]);
  EXPECT_EQ(WHITE + KNIGHT + MOVED, board[sq("g1")]);
  EXPECT_EQ(WHITE + UP_PAWN, board[sq("e2")]);
  for (int b : position_ring[(ring_index + 1) % RING_SIZE].cell) EXPECT_EQ(0, b);
  EXPECT_TRUE(typed("f6g8"));
}

TEST_F(GameTest, TakeBackWithTooFewMovesDoesNothing) {
  take_back(1);
  EXPECT_EQ(0, move_count);
  ASSERT_TRUE(typed("e2e4"));
  take_back(2);
  EXPECT_EQ(1, move_count);
  EXPECT_EQ(41, board[sq("e4")]);
  take_back(1);
  EXPECT_EQ(0, move_count);
  EXPECT_EQ(0, ring_index);
  EXPECT_EQ(WHITE, side);
  EXPECT_EQ(NO_SQUARE, ep_square);
  for (int b : position_ring[1].cell) EXPECT_EQ(0, b);
}

// The moves of the side to move that no reply refutes, as the rules see them.
std::vector<MoveWord> legal_words() {
  std::vector<MoveWord> words;
  for (const Move& m : walk_moves(side, ep_square, 0)) {
    make_move(m);
    if (!refutes(24 - side, m.child_special)) words.push_back(m.to + 256 * m.from);
    unmake_move(m, side);
  }
  return words;
}

// A budget of 53 s but a hard limit of 200 ms: the clock stops a deep
// iteration, the move of the last completed one is played and recorded, and
// the game goes on.
TEST_F(GameTest, TheEmergencyStopPlaysALegalMoveAndTheGameGoesOn) {
  control_moves = 0;
  increment = 100000;
  max_depth = 97;
  post = 1;
  for (int turn = 0; turn < 3; ++turn) {
    time_left = 300;
    moves_left = 0;
    engine_side = side;
    const std::vector<MoveWord> legal = legal_words();
    const uint32_t stops = stops_fired;
    const int count = move_count;
    engine_turn();
    EXPECT_EQ(stops + 1, stops_fired);
    ASSERT_EQ(count + 1, move_count);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move_list[count]), legal.end()) << move_list[count];
    EXPECT_FALSE(stop_armed);
    EXPECT_FALSE(search_abandoned);
    // The opponent answers with a legal move of its own.
    engine_side = 0;
    const MoveWord reply = legal_words().at(0);
    const std::string text = square_name(reply >> 8) + square_name(reply & 255);
    ASSERT_TRUE(typed(text.c_str())) << text;
  }
}

}  // namespace
