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

// 4 + 4 + 1 + 1 + 1 + 1 bytes.
struct TransEntry {
  int32_t key;         // hash_lock of the stored position
  int32_t score;       // final score of the stored iteration; 0 when pinned
  uint8_t from_flags;  // best from-square + LOWER/UPPER_BOUND_FLAG
  uint8_t to_flags;    // best to-square + PLAIN_MOVE_FLAG
  int8_t depth;        // stored iteration, DECIDED_DEPTH or PINNED_DEPTH
  uint8_t generation;  // table_generation when the entry was last read or written
};
static_assert(sizeof(TransEntry) == 12);

// The table's size when nothing sets it: 2^23 entries, 96 MiB.
constexpr int DEFAULT_TABLE_LOG2 = 23;
// The largest table: all a 32-bit index addresses, or on a 32-bit system
// what its address space holds (768 MiB).
constexpr int MAX_TABLE_LOG2 = sizeof(void*) >= 8 ? 30 : 26;

extern TransEntry* trans_table;
extern int trans_mask;
// Counts the clear_table calls since the table was last really zeroed: an
// entry of an older generation reads as an empty one.
extern uint8_t table_generation;

// Allocates a zeroed table of 2^log2_entries entries (clamped to
// 0..MAX_TABLE_LOG2),
// halving the size until the allocation succeeds. Returns the entry count.
uint32_t allocate_table(int log2_entries);
// Replaces the table by an empty one of 2^log2_entries entries, allocated
// as allocate_table does. Returns the entry count.
uint32_t resize_table(int log2_entries);
// Empties the table, keeping its size.
void clear_table();
// Gives the table back; trans_table is then null.
void free_table();

inline uint32_t slot_index(uint32_t key, int mover, int special) {
  return (key + static_cast<uint32_t>(mover) * static_cast<uint32_t>(special)) &
         static_cast<uint32_t>(trans_mask);
}

// The entry at `index`, emptied first if it dates from before the last
// clear_table: the table reads as if every entry had been zeroed then.
inline TransEntry& table_entry(uint32_t index) {
  TransEntry& e = trans_table[index];
  if (e.generation != table_generation) e = TransEntry{0, 0, 0, 0, 0, table_generation};
  return e;
}

// The slot of a position with the index key `key`.
inline TransEntry& slot_of(uint32_t key, int mover, int special) {
  return table_entry(slot_index(key, mover, special));
}

__attribute__((always_inline)) inline void prefetch(const char* p) {
#if defined(__i386__) && !defined(__SSE__)
  // The i686 baseline has no prefetch for the compiler to emit, but every
  // processor of that class runs this one, or takes it for a hint that does
  // nothing.
  asm volatile("prefetcht0 %0" : : "m"(*p));
#else
  __builtin_prefetch(p);
#endif
}

// Asks for the slot that a probe with these keys will read, so that the
// probe finds it in the cache; an entry may straddle two cache lines. Always
// inlined: out of line, the compiler takes the call for one without effect
// and drops it.
__attribute__((always_inline)) inline void prefetch_slot(uint32_t key, int mover, int special) {
  const char* p = reinterpret_cast<const char*>(trans_table + slot_index(key, mover, special));
  prefetch(p);
  prefetch(p + sizeof(TransEntry) - 1);
}
inline TransEntry& table_slot(int mover, int special) { return slot_of(game.hash_key, mover, special); }

// Whether a slot may be trusted by a node searching in [alpha, beta).
inline bool trusted(const TransEntry& e, int mode, int alpha, int beta) {
  return e.key == static_cast<int32_t>(game.hash_lock) && (mode & 8) == 0 &&
         (e.score < alpha || (e.from_flags & LOWER_BOUND_FLAG)) &&
         (e.score >= beta || (e.from_flags & UPPER_BOUND_FLAG));
}

// How full the table is, in thousandths: of its first thousand entries,
// those that hold a position.
int hashfull();

// Writes an iteration's result unless the slot is pinned or deeper than decided.
void store(TransEntry& e, int iteration, int h, int best_from, int best_to, int alpha, int beta);

}  // namespace kestrel
