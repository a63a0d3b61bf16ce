#include "board/board.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class BoardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_tables();
    setup_board();
  }
};

TEST_F(BoardTest, CentreTableFillsTheOffBoardHalf) {
  // Each value is (file - 4)^2 + (row - 3) * (row - 4): a8 gives 16 + 12 = 28, h8 only 9 + 12 =
  // 21.
  const int expected[8][8] = {{28, 21, 16, 13, 12, 13, 16, 21}, {22, 15, 10, 7, 6, 7, 10, 15},
                              {18, 11, 6, 3, 2, 3, 6, 11},      {16, 9, 4, 1, 0, 1, 4, 9},
                              {16, 9, 4, 1, 0, 1, 4, 9},        {18, 11, 6, 3, 2, 3, 6, 11},
                              {22, 15, 10, 7, 6, 7, 10, 15},    {28, 21, 16, 13, 12, 13, 16, 21}};
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 8; ++file) EXPECT_EQ(expected[row][file], centre_value(16 * row + file));
}

TEST_F(BoardTest, HashBytesBelowTheMaskStayZeroAndTheRestIsGlibcsUnseededSequence) {
  for (int i = 0; i < BOARD_MASK; ++i) EXPECT_EQ(0, hash_bytes[i]) << i;
  // glibc's first values are 1804289383, 846930886, 1681692777, 1714636915,
  // on every build, whatever its C library.
  const int first[] = {1804289383, 846930886, 1681692777, 1714636915};
  // The table is filled from index 1034 downwards, each byte taking bits 9 to 16 of a draw:
  // 1804289383 >> 9 is 3524002, whose low byte is 162.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<uint8_t>(first[k] >> 9), hash_bytes[1034 - k]) << k;
#ifdef __GLIBC__
  // The same generator, restarted, gives the same bytes from index 1034 down.
  srand(1);
  for (int i = 1034; i >= BOARD_MASK; --i) ASSERT_EQ(static_cast<uint8_t>(rand() >> 9), hash_bytes[i]) << i;
#endif
  int distinct[256] = {};
  for (int i = BOARD_MASK; i <= 1034; ++i) distinct[hash_bytes[i]] = 1;
  int count = 0;
  for (int v : distinct) count += v;
  EXPECT_GT(count, 200);
}

TEST_F(BoardTest, SetupBoardPlacesTheInitialCodesAndKeepsTheCentreValues) {
  const int back_black[8] = {22, 19, 21, 23, 20, 21, 19, 22};
  const int back_white[8] = {14, 11, 13, 15, 12, 13, 11, 14};
  game.board[68] = 9;  // a stray piece on e4 must go
  game.hash_key = 0x12345678;
  game.hash_lock = 0x9abcdef0;
  game.board[NO_SQUARE] = 77;
  setup_board();
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(back_black[f], game.board[f]);
    EXPECT_EQ(18, game.board[16 + f]);
    for (int row = 2; row < 6; ++row) EXPECT_EQ(0, game.board[16 * row + f]);
    EXPECT_EQ(9, game.board[96 + f]);
    EXPECT_EQ(back_white[f], game.board[112 + f]);
  }
  EXPECT_EQ(12, centre_value(0x74));
  EXPECT_EQ(28, centre_value(0x70));
  EXPECT_EQ(77, game.board[NO_SQUARE]);
  EXPECT_EQ(0x12345678u, game.hash_key);
  EXPECT_EQ(0x9abcdef0u, game.hash_lock);
  EXPECT_EQ(WHITE, game.side);
  EXPECT_EQ(NO_SQUARE, game.ep_square);
  EXPECT_EQ(-1, game.move_from);
  EXPECT_EQ(0, game.eval);
  EXPECT_EQ(0, game.phase);
  EXPECT_EQ(0, game.fifty_count);
  game.hash_key = game.hash_lock = 0;
}

TEST_F(BoardTest, StepListsComeInTableOrder) {
  // Each type's directions: -v for every listed v, and +v after it for pieces.
  const std::vector<std::vector<int>> expected = {{},
                                                  {-16, -15, -17},
                                                  {16, 15, 17},
                                                  {-14, 14, -18, 18, -31, 31, -33, 33},
                                                  {-1, 1, -16, 16, -15, 15, -17, 17},
                                                  {-15, 15, -17, 17},
                                                  {-1, 1, -16, 16},
                                                  {-1, 1, -16, 16, -15, 15, -17, 17}};
  for (int type = 1; type <= 7; ++type) {
    std::vector<int> dirs;
    for (int i = step_table[16 + type] + 1; step_table[i] != 0; ++i) {
      dirs.push_back(-step_table[i]);
      // A piece's list holds one of each pair of opposite steps, so a stored 14 yields -14, then
      // 14; pawns go one way only. The move walk expands the lists in this same order.
      if (type > DOWN_PAWN) dirs.push_back(step_table[i]);
    }
    EXPECT_EQ(expected[type], dirs) << "type " << type;
  }
  EXPECT_EQ(-1, piece_value[KING]);
  EXPECT_EQ(-37, piece_value[KING] * 37);
}

TEST(Squares, NumberingAndText) {
  EXPECT_EQ(112, square_of('a', '1'));
  EXPECT_EQ(7, square_of('h', '8'));
  EXPECT_EQ(68, square_of('e', '4'));
  EXPECT_EQ(100, square_of('e', '2'));
  EXPECT_EQ('e', file_char(68));
  EXPECT_EQ('4', rank_char(68));
  EXPECT_EQ('h', file_char(119));
  EXPECT_EQ('1', rank_char(119));
}

TEST(Squares, EveryStepOffAnEdgeFailsTheMaskTest) {
  const int steps[] = {-1, 1, -16, 16, -15, 15, -17, 17, -14, 14, -18, 18, -31, 31, -33, 33};
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s)) continue;
    for (int v : steps) {
      const int t = s + v;
      // Rounds to the nearest row; the 64 keeps the dividend positive, since division truncates
      // towards zero. For -14: 58 / 16 - 4 = -1 row, leaving -14 + 16 = 2 files.
      const int dr = (v + 8 + 64) / 16 - 4;  // rows and files the step crosses
      const int tr = (s >> 4) + dr;
      const int tf = (s & 7) + v - 16 * dr;
      const bool really_on = tf >= 0 && tf < 8 && tr >= 0 && tr < 8;
      // Targets may be negative, as in 0 - 33; in two's complement these have bit 7 set, so the
      // mask catches them too.
      EXPECT_EQ(really_on, on_board(t)) << s << " + " << v;
    }
  }
}

}  // namespace
