// The game as both drivers play it: new games, moves with their
// bookkeeping, marks to go back to, and the table's size in megabytes.
#include <algorithm>
#include <bit>
#include <thread>

#include "control/control.h"
#include "search/moves.h"
#include "search/table.h"

namespace kestrel {

std::FILE* output = stdout;
Control control;

SearchRequest request_for(RootUse use) {
  SearchRequest r;
  r.use = use;
  r.max_depth = control.max_depth;
  r.on_promotion = control.on_promotion;
  return r;
}

void new_game() {
  // Every game is played as by a freshly started engine: with the keys of
  // the old game's last position and its table entries, the new game would
  // search another tree.
  clear_table();
  game.hash_key = 0;
  game.hash_lock = 0;
  game.nodes = 0;
  setup_board();
  clear_record();
  control.position_illegal = false;
  set_seed(control.seed);  // a new game's choices
}

GameEnd after_move(int promotion) {
  game.side = opponent(game.side);
  record_move(promotion);
  return game_end();
}

GivenMove play_given_move(int from, int to, int letter) {
  if (control.position_illegal) return {};
  SearchRequest r = request_for(RootUse::GIVEN_MOVE);
  r.from = from;
  r.to = to;
  r.promotion = letter;
  if (run_search(r).outcome != Outcome::PLAYED) return {};
  return {true, after_move(letter)};
}

bool table_move(int& from, int& to) {
  const TransEntry e = read_slot(table_slot(game.side, game.ep_square));
  if (e.key != static_cast<int32_t>(game.hash_lock)) return false;
  from = e.from_flags & ~BOARD_MASK;
  to = e.to_flags & ~PLAIN_MOVE_FLAG;
  return from != to;
}

bool is_legal_move(int from, int to) {
  for (const Move& m : legal_moves(game.side, game.ep_square))
    if (m.from == from && m.to == to) return true;
  return false;
}

GameMark mark_game() {
  return {game, record.move_count, record.ring_index, record.positions,
          record.position_ring[(record.ring_index + 1) % RING_SIZE]};
}

void back_to(const GameMark& mark) {
  game = mark.game;
  record.move_count = mark.move_count;
  record.position_ring[(mark.ring_index + 1) % RING_SIZE] = mark.slot;
  record.ring_index = mark.ring_index;
  record.positions = mark.positions;
}

int max_search_threads() {
  unsigned cores = std::thread::hardware_concurrency();
#if defined(KESTREL_WEB_THREADS)
  // No more threads than the module has workers for.
  if (cores > KESTREL_WEB_THREADS) cores = KESTREL_WEB_THREADS;
#elif defined(__EMSCRIPTEN__)
  cores = 1;  // a module without workers has no threads to start
#endif
  return cores < 1 ? 1 : cores > MAX_THREADS ? MAX_THREADS : static_cast<int>(cores);
}

long long table_mb(int log2_entries) { return (static_cast<long long>(sizeof(Slot)) << log2_entries) >> 20; }

long long max_table_mb() { return table_mb(control.max_table_log2); }

long long set_table_mb(long long mb) {
  const int n = table_log2_for(std::min(mb, max_table_mb()));
  if (std::countr_zero(static_cast<uint32_t>(trans_mask) + 1) != n) resize_table(n);
  return table_mb(std::countr_zero(static_cast<uint32_t>(trans_mask) + 1));
}

int table_log2_for(long long mb) {
  const unsigned long long entries = static_cast<unsigned long long>(mb) * 1048576 / sizeof(Slot);
  return std::min(static_cast<int>(std::bit_width(entries)) - 1, control.max_table_log2);
}

}  // namespace kestrel
