// Making, unmaking and scoring one move, the key words of a piece, and the
// legality questions answered with the walk. The inline forms are the ones
// the search runs for every move it makes.
#pragma once

#include <cstring>
#include <vector>

#include "search/walk.h"

namespace kestrel {

// The walk's targets for `mover` from `scan_start`, in the order the search
// meets them (no hash move); castle_hits counts the castling-test hits.
std::vector<Move> walk_moves(int mover, int special, int scan_start, int* castle_hits = nullptr);

void make_move(const Move& m);
void unmake_move(const Move& m, int mover);

// Capture value of a move as made (with the pawn's code increment).
int capture_value(const Move& m);
// Positional part of a made move's score.
int positional(const Move& m, int mover);
// Updates hash_key and hash_lock for a made move.
void update_keys(const Move& m);

// Whether `mover`, to move with `special`, reaches a king or (after a
// castling) a square of the castling: what makes the search call the
// previous move illegal.
bool refutes(int mover, int special);
// Whether `mover` has a move after which no reply captures its king or
// reaches a square of its castling. Changes nothing.
bool has_legal_move(int mover, int special);
// The moves of `mover` that has_legal_move would find, in the walk's order.
std::vector<Move> legal_moves(int mover, int special);
// Whether the opponent, moving now, could capture a king of `mover`.
bool in_check(int mover);
// The line the table expects from the position on the board: the move from
// `from` to `to`, then the best move stored for each position after it, as
// long as the entry is that position's, its move is legal, the position has
// not come before in the line or the game, and the line is shorter than
// `max`. Its moves go to from_out/to_out, LINE_PROMOTION added to the
// to-square of a promotion (to a queen); returns their number (0 when the
// first move is not legal). Changes nothing.
constexpr int LINE_PROMOTION = 128;
int follow_line(int from, int to, int max, uint8_t* from_out, uint8_t* to_out);

KESTREL_INLINE uint32_t key_word(int offset) {
  uint32_t w;
  std::memcpy(&w, hash_bytes + offset, 4);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap32(w);
  return w;
}
KESTREL_INLINE int key_offset(int code, int square) { return 128 * (code & 7) + square + (code & 8); }
KESTREL_INLINE uint32_t index_key(int code, int square) { return key_word(key_offset(code, square)); }
KESTREL_INLINE uint32_t lock_key(int code, int square) { return key_word(key_offset(code, square) + 8); }

// A promotion adds PROMOTION_BASE - type to the pawn's code: the low byte of
// 646 or 645 is 128 + 6 or 128 + 5, which turns UP_PAWN or DOWN_PAWN into a
// QUEEN and adds 128 to the value marks (a carry out of bit 7 is lost).
constexpr int PROMOTION_BASE = 647;
// King moves cost a little until this much material has been captured.
constexpr int KING_MOVE_PHASE_LIMIT = 30;

// What a pawn's move adds to its code: the queen promotion with its value
// mark, or the mark for a moved pawn reaching row 1, 2, 5 or 6.
KESTREL_INLINE int code_increment(const Move& m) {
  if (m.type >= KNIGHT) return 0;
  // The last row: v + to + 1 has bit 7 set (negative for UP_PAWN).
  if ((m.v + m.to + 1) & 128) return PROMOTION_BASE - m.type;
  return 2 * (m.code & MOVED & (m.to + 16));
}

// The captured piece's worth without the pawn's code increment; negative
// exactly for a king. One load per target instead of a load and arithmetic.
struct VictimTable {
  int16_t value[256];
  constexpr VictimTable() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = static_cast<int16_t>(piece_value[c & 7] * 37 + (c & VALUE_MARKS));
  }
};
inline constexpr VictimTable victim_table;
KESTREL_INLINE int victim_value(int captured) { return victim_table.value[captured]; }

KESTREL_INLINE void make_move_inline(const Move& m, int mover) {
  const int x = m.code | MOVED;
  game.board[m.from] = 0;
  game.board[m.capture_square] = 0;
  game.board[m.rook_from] = 0;
  game.board[m.to] = static_cast<uint8_t>(x);
  if (!(m.rook_from & BOARD_MASK)) game.board[m.child_special] = static_cast<uint8_t>(mover + ROOK);
  if (m.type < KNIGHT) game.board[m.to] = static_cast<uint8_t>(x + code_increment(m));
}

KESTREL_INLINE void unmake_move_inline(const Move& m, int mover) {
  game.board[m.rook_from] = static_cast<uint8_t>(mover + ROOK);
  game.board[m.to] = 0;
  game.board[m.child_special] = 0;
  game.board[m.from] = static_cast<uint8_t>(m.code);
  game.board[m.capture_square] = static_cast<uint8_t>(m.captured);
}

KESTREL_INLINE int positional_inline(const Move& m, int mover) {
  int p = 0;
  if (m.type <= BISHOP) p += centre_value(m.from) - centre_value(m.to);
  if (!(m.rook_from & BOARD_MASK)) p += 50;
  if (m.type == KING && game.phase <= KING_MOVE_PHASE_LIMIT) p -= 20;
  if (m.type < KNIGHT) {
    const int k = game.board[m.from ^ 16] == mover + KING + MOVED;
    const int a = ((m.from - 2) & BOARD_MASK) || game.board[m.from - 2] != m.code;
    const int b = ((m.from + 2) & BOARD_MASK) || game.board[m.from + 2] != m.code;
    p += (game.phase >> 2) + 9 * (1 - k - a - b);
  }
  return p;
}

// The hash_key after a move, from the board before it: the code the move
// leaves on its target (as make_move_inline writes it) without making it.
KESTREL_INLINE uint32_t child_hash_key(const Move& m) {
  const int n = static_cast<uint8_t>((m.code | MOVED) + (m.type < KNIGHT ? code_increment(m) : 0));
  return game.hash_key + index_key(n, m.to) - index_key(m.code, m.from) -
         index_key(m.captured, m.capture_square);
}

// Key change of a made move; n is the code it left on its target.
KESTREL_INLINE void update_keys_inline(const Move& m) {
  const int n = game.board[m.to];
  game.hash_key += index_key(n, m.to) - index_key(m.code, m.from) - index_key(m.captured, m.capture_square);
  game.hash_lock += static_cast<uint32_t>(m.rook_from - NO_SQUARE) + lock_key(n, m.to) -
                    lock_key(m.code, m.from) - lock_key(m.captured, m.capture_square);
}

}  // namespace kestrel
