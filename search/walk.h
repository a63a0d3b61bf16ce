// The move walk, shared by the search and the tools that list moves. Inline
// so that the search's visitor is compiled into the walk's loops.
#pragma once

#include "search/search.h"

#define KESTREL_INLINE inline __attribute__((always_inline))

namespace kestrel {

// Squares in scan order from scan_start: a8..h8, a7..h1, then round again.
KESTREL_INLINE int next_square(int sq) { return (sq + 9) & ~BOARD_MASK; }

// Walks the pseudo-moves of `mover` and hands each to visit(move), which
// returns false to end the walk. castle_hit() is called for every on-board
// target next to the rook of a castling that led to this position. With
// hash_pending set, every direction first tries hash_to until a direction
// offers it.
template <class CastleHit, class Visit>
KESTREL_INLINE void walk(int mover, int special, int scan_start, bool& hash_pending, int hash_to,
                         CastleHit&& castle_hit, Visit&& visit) {
  const bool castle_armed = (board[special] & (special - NO_SQUARE)) != 0;
  // An e.p. capture goes onto an empty special square only; a stale one
  // under a piece is an ordinary capture.
  const bool ep_open = board[special] == 0;
  int from = scan_start;
  do {
    const int code = board[from];
    if (code & mover) {
      const int type = code & 7;
      const bool pawn = type < KNIGHT;
      int idx = step_table[16 + type];
      int step;
      while ((step = step_table[++idx]) != 0) {
        for (int v = -step;; v = step) {
          int child_special = NO_SQUARE;
          int rook_from = NO_SQUARE;
          bool is_hash = hash_pending;
          int to = is_hash ? hash_to : from + v;
          for (;;) {
            if (to & BOARD_MASK) break;
            if (castle_armed && to - special <= 1 && to - special >= -1) castle_hit();
            const int capture_square = (to == special && pawn && ep_open) ? to ^ 16 : to;
            const int captured = board[capture_square];
            if (captured & mover) break;
            if (pawn && (((to - from) & 7) == 0) == (captured != 0)) break;
            const Move m{from,           code,     type,          to,        v,
                         capture_square, captured, child_special, rook_from, is_hash};
            if (!visit(m)) return;
            if (is_hash) {
              hash_pending = false;
              is_hash = false;
              child_special = rook_from = NO_SQUARE;
              to = from + v;
              continue;
            }
            const bool first = !(code & MOVED) && to == from + v;
            if (type == KING) {
              if (v != 1 && v != -1) break;
              const int corner = (from + 3) ^ ((v >> 1) & 7);
              if (board[corner] != mover + ROOK || board[corner ^ 1] || board[corner ^ 2] || !first ||
                  captured)
                break;
              rook_from = corner;
              child_special = to;
            } else if (pawn) {
              if (!first || captured) break;
              child_special = to;
            } else if (type == KNIGHT || captured) {
              break;
            }
            to += v;
          }
          if (pawn || v == step) break;
        }
      }
    }
    from = next_square(from);
  } while (from != scan_start);
}

}  // namespace kestrel
