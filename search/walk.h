// The move walk, shared by the search and the tools that list moves. Inline
// so that the search's visitor is compiled into the walk's loops.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/board.h"

#define KESTREL_INLINE inline __attribute__((always_inline))

namespace kestrel {

// One pseudo-move as the walk offers it.
struct Move {
  int from;
  int code;  // the moving piece's code before the move
  int type;
  int to;
  int v;  // direction step that produced the target
  int capture_square;
  int captured;
  int child_special;
  int rook_from;
  bool hash;  // offered first as the pending hash move
};

// The squares that hold a piece of `mover`, one bit each in scan order (bit
// 8 * row + file), so that the scan visits occupied squares only.
KESTREL_INLINE uint64_t mover_squares(int mover) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  // Two rows per vector; the colour bit of each square moved to bit 7.
  const __m128i shift = _mm_cvtsi32_si128(mover == WHITE ? 4 : 3);
  for (int row = 0; row < 8; row += 2) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(game.board + 16 * row));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(game.board + 16 * row + 16));
    const __m128i x = _mm_sll_epi16(_mm_unpacklo_epi64(a, b), shift);
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << (8 * row);
  }
#else
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    const int shift = mover == WHITE ? 3 : 4;
    uint32_t half[2] = {0, 0};  // 32-bit words for the 32-bit targets
    for (int row = 0; row < 8; ++row) {
      uint32_t a, b;
      std::memcpy(&a, game.board + 16 * row, 4);
      std::memcpy(&b, game.board + 16 * row + 4, 4);
      // The colour bit of each byte to bit 0 of the byte, the second half
      // to bit 4; the multiplication gathers the eight bits in file order.
      const uint32_t m = ((a >> shift) & 0x01010101u) | (((b >> shift) & 0x01010101u) << 4);
      half[row >> 2] |= ((m * 0x01020408u) >> 24) << (8 * (row & 3));
    }
    bits = static_cast<uint64_t>(half[1]) << 32 | half[0];
  } else {
    for (int i = 0; i < 64; ++i)
      bits |= static_cast<uint64_t>((game.board[16 * (i >> 3) + (i & 7)] & mover) != 0) << i;
  }
#endif
  return bits;
}

// How a piece's directions go on: one step, one step with a double step or
// castling, or sliding. Each kind gets its own copy of the target loop.
enum class Kind { PAWN, KNIGHT, KING, SLIDER };

// Each type's directions in the order tried, ended by 0: its step_table
// list, each step negated and, but for pawns, followed by its twin.
struct DirectionTable {
  int8_t v[8][9];
  constexpr DirectionTable() : v() {
    for (int type = 0; type < 8; ++type) {
      int n = 0;
      for (int idx = step_table[16 + type] + 1; step_table[idx] != 0; ++idx) {
        v[type][n++] = static_cast<int8_t>(-step_table[idx]);
        if (type >= KNIGHT) v[type][n++] = step_table[idx];
      }
    }
  }
};
inline constexpr DirectionTable directions;

// The targets of the piece on `from`, direction by direction; false when
// visit ended the walk.
template <Kind K, class CastleHit, class Visit>
KESTREL_INLINE bool walk_piece(int mover, int special, bool castle_armed, bool ep_open, int from, int code,
                               bool& hash_pending, int hash_to, CastleHit& castle_hit, Visit& visit) {
  constexpr bool pawn = K == Kind::PAWN;
  const int type = code & 7;
  int v;
  for (const int8_t* d = directions.v[type]; (v = *d) != 0; ++d) {
    int child_special = NO_SQUARE;
    int rook_from = NO_SQUARE;
    bool is_hash = hash_pending;
    int to = is_hash ? hash_to : from + v;
    for (;;) {
      if (to & BOARD_MASK) break;
      if (castle_armed && to - special <= 1 && to - special >= -1) castle_hit();
      const int capture_square = (pawn && to == special && ep_open) ? to ^ 16 : to;
      const int captured = game.board[capture_square];
      if (captured & mover) break;
      if (pawn && (((to - from) & 7) == 0) == (captured != 0)) break;
      const Move m{from, code, type, to, v, capture_square, captured, child_special, rook_from, is_hash};
      if (!visit(m)) return false;
      if (is_hash) {
        hash_pending = false;
        is_hash = false;
        child_special = rook_from = NO_SQUARE;
        to = from + v;
        continue;
      }
      if constexpr (K == Kind::KING) {
        // A castling follows the unmoved king's first step sideways into
        // an empty square.
        if ((code & MOVED) || captured || to != from + v || (v != 1 && v != -1)) break;
        const int corner = (from + 3) ^ ((v >> 1) & 7);
        if (game.board[corner] != mover + ROOK || game.board[corner ^ 1] || game.board[corner ^ 2]) break;
        rook_from = corner;
        child_special = to;
      } else if constexpr (pawn) {
        if ((code & MOVED) || captured || to != from + v) break;
        child_special = to;
      } else if constexpr (K == Kind::KNIGHT) {
        break;
      } else {
        if (captured) break;
      }
      to += v;
    }
  }
  return true;
}

// Walks the pseudo-moves of `mover` and hands each to visit(move), which
// returns false to end the walk. castle_hit() is called for every on-board
// target next to the rook of a castling that led to this position. With
// hash_pending set, every direction first tries hash_to until a direction
// offers it.
template <class CastleHit, class Visit>
KESTREL_INLINE void walk(int mover, int special, int scan_start, bool& hash_pending, int hash_to,
                         CastleHit&& castle_hit, Visit&& visit) {
  const bool castle_armed = (game.board[special] & (special - NO_SQUARE)) != 0;
  // An e.p. capture goes onto an empty special square only; a stale one
  // under a piece is an ordinary capture.
  const bool ep_open = game.board[special] == 0;
  const int start = 8 * (scan_start >> 4) + (scan_start & 7);
  const uint64_t occupied = mover_squares(mover);
  // The scan runs over machine words: from scan_start to the end, the words
  // after it, round to the bits before scan_start.
#if defined(__wasm__)
  using Word = uint64_t;  // WebAssembly computes in 64 bits, with 32-bit pointers
#else
  using Word = std::conditional_t<sizeof(void*) >= 8, uint64_t, uint32_t>;
#endif
  constexpr int BITS = 8 * sizeof(Word);
  constexpr int WORDS = 64 / BITS;
  Word words[WORDS];
  for (int w = 0; w < WORDS; ++w) words[w] = static_cast<Word>(occupied >> (BITS * w));
  const int first_word = start / BITS;
  const Word from_start = ~Word{0} << (start % BITS);
  for (int k = 0; k <= WORDS; ++k) {
    const int w = (first_word + k) % WORDS;
    Word bits = words[w];
    if (k == 0) bits &= from_start;
    if (k == WORDS) bits &= ~from_start;
    for (; bits; bits &= bits - 1) {
      const int index = BITS * w + std::countr_zero(bits);
      const int from = 16 * (index >> 3) + (index & 7);
      const int code = game.board[from];
      bool go_on;
      switch (code & 7) {
        case KNIGHT:
          go_on = walk_piece<Kind::KNIGHT>(mover, special, castle_armed, ep_open, from, code, hash_pending,
                                           hash_to, castle_hit, visit);
          break;
        case KING:
          go_on = walk_piece<Kind::KING>(mover, special, castle_armed, ep_open, from, code, hash_pending,
                                         hash_to, castle_hit, visit);
          break;
        case BISHOP:
        case ROOK:
        case QUEEN:
          go_on = walk_piece<Kind::SLIDER>(mover, special, castle_armed, ep_open, from, code, hash_pending,
                                           hash_to, castle_hit, visit);
          break;
        default:  // the pawns (type 0 never occurs; it would take the pawn rules too)
          go_on = walk_piece<Kind::PAWN>(mover, special, castle_armed, ep_open, from, code, hash_pending,
                                         hash_to, castle_hit, visit);
      }
      if (!go_on) return;
    }
  }
}

}  // namespace kestrel
