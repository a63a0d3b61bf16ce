// The transposition table: one entry per slot, read by every search node on
// entry and written after each iteration it completes; the entries of
// positions in which a move was played are pinned.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

namespace kestrel {

constexpr int DECIDED_DEPTH = 98;  // stored depth of a mate or other decided score
constexpr int PINNED_DEPTH = 99;   // stored depth of a position in which a move was played
constexpr int LOWER_BOUND_FLAG = 8;
constexpr int UPPER_BOUND_FLAG = 128;
constexpr int PLAIN_MOVE_FLAG = 128;  // in to_flags: the move leaves no special square

// An entry as a node reads and writes it.
struct TransEntry {
  int32_t key = 0;         // hash_lock of the stored position
  int32_t score = 0;       // final score of the stored iteration; 0 when pinned
  uint8_t from_flags = 0;  // best from-square + LOWER/UPPER_BOUND_FLAG
  uint8_t to_flags = 0;    // best to-square + PLAIN_MOVE_FLAG
  int8_t depth = 0;        // stored iteration, DECIDED_DEPTH or PINNED_DEPTH
  uint8_t generation = 0;  // table_generation when the entry was written
};

// A slot of the table: an entry in three words, the key stored as the XOR
// of itself and the other two, so that an entry that two threads wrote at
// once reads as another position's and is never trusted. Every word is read
// and written whole.
struct Slot {
  std::atomic<uint32_t> check;  // key ^ score ^ rest
  std::atomic<uint32_t> score;
  std::atomic<uint32_t> rest;  // from_flags, to_flags, depth, generation from the low byte up
};
static_assert(sizeof(Slot) == 12);

// The table's size when nothing sets it: 2^23 entries, 96 MiB.
constexpr int DEFAULT_TABLE_LOG2 = 23;
// The largest table: all a 32-bit index addresses, or on a 32-bit system
// what its address space holds (768 MiB).
constexpr int MAX_TABLE_LOG2 = sizeof(void*) >= 8 ? 30 : 26;

// The largest table that half of this machine's memory holds, at most
// MAX_TABLE_LOG2.
int machine_table_log2();

extern Slot* trans_table;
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

// The entry in slot `index`; one that dates from before the last
// clear_table reads as empty: the table reads as if every entry had been
// zeroed then.
inline TransEntry read_slot(uint32_t index) {
  const Slot& slot = trans_table[index];
  const uint32_t score = slot.score.load(std::memory_order_relaxed);
  const uint32_t rest = slot.rest.load(std::memory_order_relaxed);
  const uint32_t check = slot.check.load(std::memory_order_relaxed);
  TransEntry e;
  if ((rest >> 24) != table_generation) {
    e.generation = table_generation;
    return e;
  }
  e.key = static_cast<int32_t>(check ^ score ^ rest);
  e.score = static_cast<int32_t>(score);
  e.from_flags = static_cast<uint8_t>(rest);
  e.to_flags = static_cast<uint8_t>(rest >> 8);
  e.depth = static_cast<int8_t>(rest >> 16);
  e.generation = static_cast<uint8_t>(rest >> 24);
  return e;
}

inline void write_slot(uint32_t index, const TransEntry& e) {
  Slot& slot = trans_table[index];
  const uint32_t score = static_cast<uint32_t>(e.score);
  const uint32_t rest = e.from_flags | e.to_flags << 8 |
                        static_cast<uint32_t>(static_cast<uint8_t>(e.depth)) << 16 |
                        static_cast<uint32_t>(table_generation) << 24;
  slot.score.store(score, std::memory_order_relaxed);
  slot.rest.store(rest, std::memory_order_relaxed);
  slot.check.store(static_cast<uint32_t>(e.key) ^ score ^ rest, std::memory_order_relaxed);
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
  prefetch(p + sizeof(Slot) - 1);
}
// The slot of the position on the board with `mover` to move.
inline uint32_t table_slot(int mover, int special) { return slot_index(game.hash_key, mover, special); }

// Whether an entry may be trusted by a node searching in [alpha, beta).
inline bool trusted(const TransEntry& e, int mode, int alpha, int beta) {
  return e.key == static_cast<int32_t>(game.hash_lock) && (mode & 8) == 0 &&
         (e.score < alpha || (e.from_flags & LOWER_BOUND_FLAG)) &&
         (e.score >= beta || (e.from_flags & UPPER_BOUND_FLAG));
}

// How full the table is, in thousandths: of its first thousand entries,
// those that hold a position.
int hashfull();

// Writes an iteration's result unless the slot is pinned or deeper than decided.
void store(uint32_t index, int iteration, int h, int best_from, int best_to, int alpha, int beta);
// Pins the entry of a position in which a move was played: depth
// PINNED_DEPTH and score 0, its other fields kept.
void pin(uint32_t index);
// Takes the pin of the position with these keys away, if it has one.
void unpin(uint32_t key, uint32_t lock, int mover, int special);

}  // namespace kestrel
