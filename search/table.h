// The transposition table: one entry per slot, read by every search node on
// entry and written after each iteration it completes; the entries of
// positions in which a move was played are pinned.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace kestrel {

constexpr int DECIDED_DEPTH = 98;  // stored depth of a mate or other decided score
constexpr int PINNED_DEPTH = 99;   // stored depth of a position in which a move was played
constexpr int LOWER_BOUND_FLAG = 8;
constexpr int UPPER_BOUND_FLAG = 128;
constexpr int PLAIN_MOVE_FLAG = 128;  // in to_flags: the move leaves no special square

// 4 + 4 + 1 + 1 + 1 bytes, padded to 12 by the alignment of the two ints.
struct TransEntry {
  int32_t key;         // hash_lock of the stored position
  int32_t score;       // final score of the stored iteration; 0 when pinned
  uint8_t from_flags;  // best from-square + LOWER/UPPER_BOUND_FLAG
  uint8_t to_flags;    // best to-square + PLAIN_MOVE_FLAG
  int8_t depth;        // stored iteration, DECIDED_DEPTH or PINNED_DEPTH
};
static_assert(sizeof(TransEntry) == 12);

extern TransEntry* trans_table;
extern int trans_mask;

// Allocates a zeroed table of 2^log2_entries entries (clamped to 0..30),
// halving the size until the allocation succeeds. Returns the entry count.
uint32_t allocate_table(int log2_entries);
// Replaces the table by an empty one of 2^log2_entries entries, allocated
// as allocate_table does. Returns the entry count.
uint32_t resize_table(int log2_entries);
// Empties the table, keeping its size.
void clear_table();

inline TransEntry& table_slot(int mover, int special) {
  return trans_table[(game.hash_key + static_cast<uint32_t>(mover) * static_cast<uint32_t>(special)) &
                     static_cast<uint32_t>(trans_mask)];
}

// Whether a slot may be trusted by a node searching in [alpha, beta).
inline bool trusted(const TransEntry& e, int mode, int alpha, int beta) {
  return e.key == static_cast<int32_t>(game.hash_lock) && (mode & 8) == 0 &&
         (e.score < alpha || (e.from_flags & LOWER_BOUND_FLAG)) &&
         (e.score >= beta || (e.from_flags & UPPER_BOUND_FLAG));
}

// Writes an iteration's result unless the slot is pinned or deeper than decided.
void store(TransEntry& e, int iteration, int h, int best_from, int best_to, int alpha, int beta);

}  // namespace kestrel
