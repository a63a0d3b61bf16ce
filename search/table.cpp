#include "search/table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "search/search.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define KESTREL_MAPPED_TABLE 1
#else
#define KESTREL_MAPPED_TABLE 0
#endif

namespace kestrel {

Slot* trans_table = nullptr;
int trans_mask = (1 << DEFAULT_TABLE_LOG2) - 1;
uint8_t table_generation = 0;

namespace {

#if KESTREL_MAPPED_TABLE
// The table is mapped in whole 2 MiB pages at a 2 MiB boundary and marked
// for transparent huge pages: every node reads a slot at a random place, and
// with 4 KiB pages nearly every such read of a large table also misses the
// TLB, and the first touch of each page costs a page fault.
constexpr size_t HUGE_PAGE = size_t{2} << 20;

size_t mapped_bytes(size_t entries) { return (entries * sizeof(Slot) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

// Touches every page now, so that no search waits for it: the first touch
// of a huge page zeroes 2 MiB, and a search on an untouched table faults on
// nearly every node (2^30 entries, mapped lazily, searched at a fifth of the
// speed). Each search thread touches its own share of the table at once.
void touch_pages(volatile char* p, size_t bytes) {
  for (size_t offset = 0; offset < bytes; offset += 4096) p[offset] = 0;
}

void populate(void* table, size_t bytes) {
  volatile char* p = static_cast<volatile char*>(table);
  const size_t threads = static_cast<size_t>(search_threads());
  // Shares of whole huge pages, so that no page is touched by two threads.
  const size_t share = (bytes / threads + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  std::vector<std::thread> others;
  for (size_t start = share; start < bytes; start += share)
    others.emplace_back(touch_pages, p + start, std::min(share, bytes - start));
  touch_pages(p, std::min(share, bytes));
  for (std::thread& t : others) t.join();
}

Slot* map_table(size_t entries) {
  if (entries > (SIZE_MAX - 2 * HUGE_PAGE) / sizeof(Slot)) return nullptr;
  const size_t bytes = mapped_bytes(entries);
  void* p = mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Give back the part before the boundary and the rest after the table.
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(p, aligned - start);
  if (start + HUGE_PAGE > aligned)
    munmap(reinterpret_cast<void*>(aligned + bytes), start + HUGE_PAGE - aligned);
  void* table = reinterpret_cast<void*>(aligned);
  madvise(table, bytes, MADV_HUGEPAGE);  // only a hint: the table works without it
  populate(table, bytes);
  return static_cast<Slot*>(table);
}
#endif

Slot* zeroed_table(size_t entries) {
#if KESTREL_MAPPED_TABLE
  return map_table(entries);
#else
  return static_cast<Slot*>(std::calloc(entries, sizeof(Slot)));
#endif
}

}  // namespace

int machine_table_log2() {
#if KESTREL_MAPPED_TABLE
  const double memory =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  int n = MAX_TABLE_LOG2;
  while (n > 0 && static_cast<double>(sizeof(Slot) << n) > memory / 2) --n;
  return n;
#else
  return MAX_TABLE_LOG2;
#endif
}

uint32_t allocate_table(int log2_entries) {
  int n = log2_entries < 0 ? 0 : log2_entries > MAX_TABLE_LOG2 ? MAX_TABLE_LOG2 : log2_entries;
  // Fresh anonymous pages read as zero.
  for (;; --n) {
    const size_t entries = size_t{1} << n;
    Slot* p = zeroed_table(entries);
    if (p || n == 0) {
      trans_table = p;
      trans_mask = static_cast<int>(entries - 1);
      break;
    }
  }
  if (!trans_table) std::abort();
  table_generation = 0;
  return static_cast<uint32_t>(trans_mask) + 1;
}

uint32_t resize_table(int log2_entries) {
  free_table();
  return allocate_table(log2_entries);
}

void clear_table() {
  // A new generation costs nothing, where zeroing the table, or mapping it
  // afresh, costs the first search after "new" the time to zero every page
  // it touches: at 2^26 entries a third of the bench's time.
  if (++table_generation != 0) return;
  // Once in 256 the entries are zeroed, so that no old generation comes
  // round again: the pages go back to the system, and their next touch
  // maps zero pages.
  const size_t entries = static_cast<size_t>(trans_mask) + 1;
#if KESTREL_MAPPED_TABLE
  const size_t bytes = mapped_bytes(entries);
  if (madvise(trans_table, bytes, MADV_DONTNEED) == 0) {
    populate(trans_table, bytes);
    return;
  }
#endif
  free_table();
  trans_table = zeroed_table(entries);
  if (!trans_table) allocate_table(std::countr_zero(entries) - 1);
}

void free_table() {
#if KESTREL_MAPPED_TABLE
  if (trans_table) munmap(trans_table, mapped_bytes(static_cast<size_t>(trans_mask) + 1));
#else
  std::free(trans_table);
#endif
  trans_table = nullptr;
}

int hashfull() {
  const uint32_t entries = static_cast<uint32_t>(trans_mask) + 1;
  const uint32_t sample = entries < 1000 ? entries : 1000;
  uint32_t used = 0;
  for (uint32_t i = 0; i < sample; ++i) {
    const TransEntry e = read_slot(i);
    if (e.depth != 0 || e.key != 0) ++used;
  }
  return static_cast<int>(used * 1000 / sample);
}

void store(uint32_t index, int iteration, int h, int best_from, int best_to, int alpha, int beta) {
  TransEntry e = read_slot(index);
  if (e.depth > DECIDED_DEPTH) return;
  e.depth = static_cast<int8_t>(iteration);
  e.score = h;
  e.key = static_cast<int32_t>(game.hash_lock);
  e.from_flags = static_cast<uint8_t>(best_from + (h < beta ? UPPER_BOUND_FLAG : 0) +
                                      (h >= alpha ? LOWER_BOUND_FLAG : 0));
  e.to_flags = static_cast<uint8_t>(best_to);
  write_slot(index, e);
}

void pin(uint32_t index) {
  TransEntry e = read_slot(index);
  e.depth = PINNED_DEPTH;
  e.score = 0;
  write_slot(index, e);
}

void unpin(uint32_t key, uint32_t lock, int mover, int special) {
  const uint32_t index = slot_index(key, mover, special);
  TransEntry e = read_slot(index);
  if (e.key != static_cast<int32_t>(lock) || e.depth != PINNED_DEPTH) return;
  e.depth = 0;
  write_slot(index, e);
}

}  // namespace kestrel
