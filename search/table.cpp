#include "search/table.h"

#include <bit>
#include <cstdlib>

namespace kestrel {

TransEntry* trans_table = nullptr;
int trans_mask = 0x7fffff;

uint32_t allocate_table(int log2_entries) {
  int n = log2_entries < 0 ? 0 : log2_entries > 30 ? 30 : log2_entries;
  // calloc's zero pages are mapped on first touch, so an unused table is free.
  for (;; --n) {
    const size_t entries = size_t{1} << n;
    void* p = std::calloc(entries, sizeof(TransEntry));
    if (p || n == 0) {
      trans_table = static_cast<TransEntry*>(p);
      trans_mask = static_cast<int>(entries - 1);
      break;
    }
  }
  if (!trans_table) std::abort();
  return static_cast<uint32_t>(trans_mask) + 1;
}

uint32_t resize_table(int log2_entries) {
  std::free(trans_table);
  trans_table = nullptr;
  return allocate_table(log2_entries);
}

void clear_table() {
  // A fresh allocation instead of writing every entry: calloc hands large
  // blocks out as untouched zero pages, so this costs no time and the table
  // stays resident only where the search touches it again.
  const size_t entries = static_cast<size_t>(trans_mask) + 1;
  std::free(trans_table);
  trans_table = static_cast<TransEntry*>(std::calloc(entries, sizeof(TransEntry)));
  if (!trans_table) allocate_table(std::countr_zero(entries) - 1);
}

void store(TransEntry& e, int iteration, int h, int best_from, int best_to, int alpha, int beta) {
  if (e.depth > DECIDED_DEPTH) return;
  e.depth = static_cast<int8_t>(iteration);
  e.score = h;
  e.key = static_cast<int32_t>(game.hash_lock);
  e.from_flags = static_cast<uint8_t>(best_from + (h < beta ? UPPER_BOUND_FLAG : 0) +
                                      (h >= alpha ? LOWER_BOUND_FLAG : 0));
  e.to_flags = static_cast<uint8_t>(best_to);
}

}  // namespace kestrel
