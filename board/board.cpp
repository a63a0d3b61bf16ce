#include "board/board.h"

namespace kestrel {

uint8_t hash_bytes[1035];

thread_local constinit GameState game;

namespace {

// glibc's rand() in its unseeded state (seed 1), written out so that every
// build, whatever its C library, gets the same keys and so plays the same:
// an additive generator r[i] = r[i-31] + r[i-3] over a start from a
// multiplicative one, its first 310 values discarded, each output r >> 1.
class KeyBytes {
 public:
  KeyBytes() {
    int32_t v = 1;
    ring_[0] = 1;
    for (int i = 1; i < 31; ++i) {
      v = static_cast<int32_t>(16807LL * v % 2147483647);
      if (v < 0) v += 2147483647;
      ring_[i] = static_cast<uint32_t>(v);
    }
    for (int i = 31; i < 34; ++i) ring_[i] = ring_[i - 31];
    for (int i = 34; i < 344; ++i) step();
  }
  int next() { return static_cast<int>(step() >> 1); }

 private:
  uint32_t step() {
    const uint32_t r = ring_[(i_ + 3) % 34] + ring_[(i_ + 31) % 34];
    ring_[i_ % 34] = r;
    ++i_;
    return r;
  }
  uint32_t ring_[34];
  int i_ = 34;
};

}  // namespace

void init_tables() {
  for (int f = 7; f >= 0; --f) {
    const double x = (f - 4) * (f - 4);
    const int by_row[8] = {static_cast<int>(x + 12.25), static_cast<int>(x + 6.25),
                           static_cast<int>(x + 2.25),  static_cast<int>(x + 0.25),
                           static_cast<int>(x + 0.25),  static_cast<int>(x + 2.25),
                           static_cast<int>(x + 6.25),  static_cast<int>(x + 12.25)};
    for (int row = 0; row < 8; ++row) game.board[16 * row + f + 8] = static_cast<uint8_t>(by_row[row]);
  }
  // Never seeded, so every run gets the same keys.
  KeyBytes bytes;
  for (int i = 1034; i >= BOARD_MASK; --i) hash_bytes[i] = static_cast<uint8_t>(bytes.next() >> 9);
}

void clear_squares() {
  for (int i = 0; i < 128; ++i) game.board[i & ~BOARD_MASK] = 0;
}

void setup_board() {
  clear_squares();
  for (int f = 0; f < 8; ++f) {
    const int t = step_table[24 + f];
    game.board[f] = static_cast<uint8_t>(t + BLACK);
    game.board[112 + f] = static_cast<uint8_t>(t + WHITE);
    game.board[16 + f] = BLACK + DOWN_PAWN;
    game.board[96 + f] = WHITE + UP_PAWN;
  }
  game.side = WHITE;
  game.eval = 0;
  game.phase = 0;
  game.fifty_count = 0;
  game.ep_square = NO_SQUARE;
  game.move_from = -1;
}

}  // namespace kestrel
