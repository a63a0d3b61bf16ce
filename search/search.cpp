#include "search/search.h"

#include <cstdio>
#include <type_traits>

#include "board/io.h"
#include "search/moves.h"
#include "search/table.h"

namespace kestrel {

SearchLimits limits;
SearchRun search_run;

namespace {

// The emergency stop reads the clock once in this many nodes (a power of 2).
constexpr uint32_t STOP_CHECK_INTERVAL = 4096;

// Null moves may set a node's score only before the late endgame, where
// zugzwang makes passing unsound; check extensions only before that as well.
constexpr int NULL_MOVE_PHASE_LIMIT = 35;
constexpr int CHECK_EXTENSION_PHASE_LIMIT = 30;
// Quiet moves of pieces are reduced from this iteration on.
constexpr int REDUCTION_FROM_ITERATION = 6;

// A check extension keeps the depth, so checks answered by checks could
// recurse without end; past this many plies no extension is given. Ordinary
// searches never come near it.
constexpr int EXTENSION_PLY_LIMIT = 600;

void print_thinking(int iteration, int h, int best_from, int best_to) {
  std::FILE* out = output;
  // Mate scores as interfaces read them: 100000 + N for a mate in N moves,
  // -100000 - N when mated in N.
  int score = h;
  if (h > MATE_THRESHOLD)
    score = 100000 + (INF - h);
  else if (h < -MATE_THRESHOLD)
    score = -100000 - (INF + h);
  // The protocol's time column is in centiseconds, rounded down.
  const int ms = ms_since(limits.search_start);
  const int centiseconds = static_cast<int>((ms - (ms < 0 ? 9LL : 0LL)) / 10);
  std::fprintf(out, "%2d %6d %8d %10d %c%c%c%c\n", iteration - 1, score, centiseconds,
               static_cast<int>(game.nodes), file_char(best_from), rank_char(best_from), file_char(best_to),
               '8' - ((best_to >> 4) & 7));
  std::fflush(out);
}

// The root has found the requested move legal: leave it on the board and
// bring the game state up to date.
void play_move(TransEntry& slot, const Move& m, int node_eval) {
  slot.depth = PINNED_DEPTH;
  slot.score = 0;
  game.ep_square = m.child_special;
  const int cv = victim_value(m.captured) + code_increment(m);
  game.eval = -(node_eval + cv);
  game.phase += cv >> 7;
  if ((game.board[m.to] & 7) != m.type) {
    if (game.promo_char == 'n') game.knight_promo_square = m.to;
    if (search_run.kibitz) {
      std::fputs("tellics kibitz promotion\n", output);
      std::fflush(output);
    }
  }
  game.fifty_count = (m.type < KNIGHT || m.captured) ? 0 : game.fifty_count + 1;
  search_run.root_played = true;
}

// The emergency stop's clock test and the listener, every
// STOP_CHECK_INTERVAL nodes; out of line, away from the node's own code.
[[gnu::noinline, gnu::cold]] void check_interval() {
  if (search_run.stop_armed && ms_since(limits.search_start) >= limits.hard_limit)
    search_run.abandoned = true;
  if (!search_run.listener || search_run.abandoned) return;
  switch (search_run.listener()) {
    case Heard::MOVE_NOW:
      // Iterations 1 to 3 always complete: until the stop is armed the
      // request waits for the root's next iteration test.
      search_run.move_now = true;
      if (search_run.stop_armed) search_run.abandoned = true;
      break;
    case Heard::STOP:
      search_run.abandoned = true;
      search_run.interrupted = true;
      break;
    case Heard::NOTHING:
      break;
  }
}

bool thinking_shown() {
  return search_run.thinking == Thinking::ALWAYS ||
         (search_run.thinking == Thinking::POST && limits.post == 1);
}

void start_root_iteration(int iteration) {
  search_run.root_iteration = iteration;
  if (RootMoves* r = search_run.root_moves) {
    for (int i = 0; i < r->count; ++i) r->done[i] = false;
    r->done_count = 0;
  }
}

[[gnu::noinline]] void count_root_move(int from, int to) {
  RootMoves& r = *search_run.root_moves;
  for (int i = 0; i < r.count; ++i)
    if (r.from[i] == from && r.to[i] == to && !r.done[i]) {
      r.done[i] = true;
      ++r.done_count;
    }
}

struct PlyGuard {
  PlyGuard() { ++search_run.ply; }
  ~PlyGuard() { --search_run.ply; }
};

}  // namespace

int search(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth) {
  const PlyGuard guard;
  const int floor = alpha - 1;  // a score reaches alpha when it is above floor
  const int other = opponent(mover);
  const uint32_t entry_key = game.hash_key;
  const uint32_t entry_lock = game.hash_lock;

  // Step 1, probe: a trusted entry gives the first iteration, the move to try
  // first and the score if no iteration runs; any entry gives the square
  // where the scan starts.
  TransEntry& slot = table_slot(mover, special);
  int iteration = 1;
  int best_to = 0;
  int h = 0;
  if (trusted(slot, mode, alpha, beta)) {
    iteration = slot.depth + 1;
    best_to = slot.to_flags;
    h = slot.score;
  }
  // The null move's child comes after iterations 1 and 2.
  if (depth >= 3) prefetch_slot(entry_key, other, NO_SQUARE);
  int scan_start = slot.from_flags & ~BOARD_MASK;
  int best_from = scan_start;
  const bool extension_allowed = search_run.ply < EXTENSION_PLY_LIMIT;

  // The final pass runs iteration 3 again with the best move given, so that
  // the root check plays it.
  const auto start_final_pass = [&] {
    search_run.stop_armed = false;
    game.move_from = best_from;
    game.move_to = static_cast<int8_t>(best_to & ~PLAIN_MOVE_FLAG);
    iteration = 3;
  };

  for (;;) {
    // Step 2, iteration control: the clock is read here, between root
    // iterations, and inside them only by the emergency stop.
    if (iteration > depth && iteration > 2) {
      if (mode != PLAY_MODE || game.move_from != INF) break;
      if (iteration > limits.max_depth || ms_since(limits.search_start) >= limits.time_budget ||
          search_run.move_now) {
        if (search_run.open_ended) {
          // The root waits here for what decides: play or stop.
          if (!search_run.when_done) break;
          if (search_run.when_done() == Heard::STOP) {
            search_run.interrupted = true;
            break;
          }
        }
        start_final_pass();
      } else {
        search_run.stop_armed = true;  // from iteration 4 of the engine's own search on
      }
    }
    if (mode == PLAY_MODE) start_root_iteration(iteration);
    // The best move of the last completed iteration, should this one be
    // abandoned.
    const int done_from = best_from;
    const int done_to = best_to;

    // Step 3, null move, which doubles as the check test: the opponent moves
    // twice, two iterations shallower; INF back means it took the king.
    bool hash_pending = (best_to & PLAIN_MOVE_FLAG) != 0;
    int best;
    int null_score;
    if (iteration >= 3) {
      null_score = search(other, -beta, 1 - beta, -node_eval, NO_SQUARE, NO_SQUARE, iteration - 3);
      best = (-null_score >= beta && game.phase <= NULL_MOVE_PHASE_LIMIT) ? -null_score : -INF;
    } else {
      null_score = INF;
      best = iteration == 2 ? node_eval : -INF;  // iteration 2 may stand on the evaluation
    }
    ++game.nodes;
    if ((game.nodes & (STOP_CHECK_INTERVAL - 1)) == 0) [[unlikely]]
      check_interval();
    const auto abandon = [&] {
      // Unfinished nodes store nothing and print nothing; the root plays the
      // best move of its last completed iteration, or nothing when the
      // search was interrupted for good.
      if (search_run.interrupted) return false;
      search_run.abandoned = false;
      if (!search_run.move_now) ++search_run.stops_fired;
      best_from = done_from;
      best_to = done_to;
      start_final_pass();
      return true;
    };
    if (search_run.abandoned) {
      if (mode != PLAY_MODE || !abandon()) return 0;
      continue;
    }
    const bool in_check_now = null_score == INF;
    bool played = false;

    // Step 4, the walk. Iteration 1 only ranks the moves: it gets its own
    // lean copy of the walk.
    const auto run_walk = [&](auto first_iteration) __attribute__((always_inline)) {
      walk(
          mover, special, scan_start, hash_pending, best_to & ~PLAIN_MOVE_FLAG, [&] { best = INF; },
          [&](const Move& m) __attribute__((always_inline)) {
            // A king within reach: the move that led here was illegal.
            const int victim = victim_value(m.captured);
            if (victim < 0) best = INF;
            int u;
            if constexpr (decltype(first_iteration)::value) {
              u = victim - m.type;
              // Iteration 2 searches the captures: their children's slots
              // are fetched now, an iteration ahead.
              if (m.captured) prefetch_slot(child_hash_key(m), other, m.child_special);
            } else if (best >= beta) {
              return false;  // the cut-off, tested only when the next target comes
            } else if (iteration == 2 && m.captured == 0) {
              u = node_eval;  // iteration 2 searches captures only
            } else {
              make_move_inline(m, mover);
              const int s = positional_inline(m, mover) + victim + code_increment(m) + node_eval;
              update_keys_inline(m);
              // Step 5, the child's depth: the check extension keeps it,
              // the late-move reduction takes one more off quiet moves.
              int child_depth = iteration - 1;
              if (iteration >= 3 && game.phase <= CHECK_EXTENSION_PHASE_LIMIT && in_check_now &&
                  (m.captured == 0 || m.type == KING) && extension_allowed)
                child_depth = iteration;
              else if (iteration >= REDUCTION_FROM_ITERATION && m.type >= KNIGHT && m.captured == 0 &&
                       !m.hash)
                child_depth = iteration - 2;
              // Step 6, search or skip: a reduced search that reaches alpha
              // is repeated one level deeper.
              const int raised = best > floor ? best : floor;
              if (s > raised || iteration > 3) {
                u = -search(other, -beta, -raised, -s, m.child_special, m.to, child_depth);
                while (++child_depth < iteration && u > floor && !search_run.abandoned)
                  u = -search(other, -beta, -raised, -s, m.child_special, m.to, child_depth);
              } else {
                u = s;
              }
              // Step 7, the root's play test: a given move is played as soon
              // as the walk reaches it; no other move becomes best here.
              // (From iteration 4 on the root makes every move, so those
              // iterations count each of them here.)
              if (mode == PLAY_MODE && search_run.root_moves) count_root_move(m.from, m.to);
              if (mode == PLAY_MODE && game.move_from != INF && !search_run.abandoned) {
                // Legal by the rules, not by the reply's score: a table entry
                // of another position with the same keys must not refuse a
                // legal move or pass an illegal one.
                if (m.to == game.move_to && m.from == game.move_from && !refutes(other, m.child_special)) {
                  const Move copy = m;  // so that m itself never needs an address
                  play_move(slot, copy, node_eval);
                  played = true;
                  return false;
                }
                u = best;
              }
              unmake_move_inline(m, mover);
              game.hash_key = entry_key;
              game.hash_lock = entry_lock;
              if (search_run.abandoned) return false;  // the emergency stop: unwind
            }
            // Ties go to the move the walk offers first.
            if (u > best) {
              best = u;
              best_from = m.from;
              best_to = m.to + (m.child_special == NO_SQUARE ? PLAIN_MOVE_FLAG : 0);
            }
            return true;
          });
    };
    if (iteration == 1)
      run_walk(std::true_type{});
    else
      run_walk(std::false_type{});
    if (played) return beta;
    if (search_run.abandoned) {
      if (mode != PLAY_MODE || !abandon()) return 0;
      continue;
    }

    // Step 8, end of the iteration: a decided score stops the deepening; no
    // legal move while not in check is a stalemate.
    if (best > MATE_THRESHOLD || best < -MATE_THRESHOLD) iteration = DECIDED_DEPTH;
    h = (null_score != INF && best == -INF) ? 0 : best;
    store(slot, iteration, h, best_from, best_to, alpha, beta);
    if (mode == PLAY_MODE) {
      search_run.root_completed = iteration;
      search_run.root_best_from = best_from;
      search_run.root_best_to = best_to & ~PLAIN_MOVE_FLAG;
      if (thinking_shown()) {
        if (search_run.report)
          search_run.report(iteration, h, best_from, search_run.root_best_to);
        else
          print_thinking(iteration, h, best_from, best_to);
      }
    }
    scan_start = best_from;
    ++iteration;
  }

  // Step 9, exit without playing: a report root leaves its move behind.
  if (mode == REPORT_MODE) {
    game.move_from = scan_start;
    game.move_to = static_cast<int8_t>(best_to & ~PLAIN_MOVE_FLAG);
  }
  return h < node_eval ? h + 1 : h;  // so mate scores count down by one a move
}

bool play_search() {
  search_run.root_played = false;
  search_run.stop_armed = false;
  search_run.abandoned = false;
  search_run.move_now = false;
  search_run.interrupted = false;
  search(game.side, -INF, INF, game.eval, game.ep_square, PLAY_MODE, 3);
  // Nothing of an abandoned search may reach the next one.
  search_run.stop_armed = false;
  search_run.abandoned = false;
  return search_run.root_played;
}

int report_search(int depth) {
  return search(game.side, -INF, INF, game.eval, game.ep_square, REPORT_MODE, depth);
}

}  // namespace kestrel
