#include "search/search.h"

#include <type_traits>

#include "board/clock.h"
#include "search/moves.h"
#include "search/table.h"
#include "search/threads.h"

namespace kestrel {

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

// The search in progress: its request's limits and hooks, and how far it
// has got.
struct Run {
  int ply = 0;  // distance from the root
  // The emergency stop: armed by the engine's own search from its fourth
  // root iteration on; once the hard limit has passed, every node returns at
  // once and the root plays the move of its last completed iteration.
  bool stop_armed = false;
  bool abandoned = false;
  bool move_now = false;     // asked to move before the stop was armed: at the next iteration
  bool interrupted = false;  // abandoned for good: the root returns without playing
  bool root_played = false;  // a PLAY_MODE root has played its move

  int max_depth = DEEPEST_ITERATION;
  int began = 0;  // now_ms when the search began
  int start = 0;  // now_ms when the search's clock started
  TimeLimits time;
  bool limit_nodes = false;
  uint32_t node_limit = 0;
  bool open_ended = false;
  Listener listener = nullptr;
  Listener when_done = nullptr;
  TimeLimits (*on_hit)() = nullptr;
  bool open_after_hit = false;
  IterationReport report = nullptr;
  bool lines = false;
  int multipv = 1;
  const RootFilter* filter = nullptr;
  void (*on_root_move)(int, int, int) = nullptr;
  void (*choose)(int&, int&) = nullptr;
  void (*on_promotion)() = nullptr;
  RootMoves* root_moves = nullptr;
  int seldepth = 0;  // the deepest ply reached
  // A helper thread: its number (0 for the main thread), the main thread's
  // word to stop, and where it publishes its nodes.
  int helper = 0;
  const std::atomic<bool>* stop = nullptr;
  std::atomic<uint32_t>* published = nullptr;
  bool shared = false;  // other threads search the same root
};
thread_local constinit Run run;

// The best root moves of the iteration in progress with their scores, best
// first (kept when several lines are asked for), and how many root moves the
// iteration has searched.
// A root move's line, read from the table as soon as the move's search has
// ended, while its subtree's entries are fresh: the searches of the root
// moves after it overwrite many of them before the iteration ends.
struct SavedLine {
  uint8_t from = NO_SQUARE, to = NO_SQUARE;  // the root move
  int length = 0;
  uint8_t line_from[MAX_LINE] = {}, line_to[MAX_LINE] = {};
};

struct RootLines {
  int count = 0;
  int score[MAX_MULTIPV] = {};
  uint8_t from[MAX_MULTIPV] = {};
  uint8_t to[MAX_MULTIPV] = {};
  SavedLine kept[MAX_MULTIPV];
  SavedLine best;    // the best move's so far
  int to_save = -1;  // the kept line that waits for the root move's unmaking
  int searched = 0;
};
thread_local constinit RootLines lines;
thread_local constinit RootProgress progress;
uint32_t stops_fired = 0;

// The piece a promotion letter asks for other than the queen, or 0.
int under_promotion_piece(int letter) {
  switch (letter) {
    case 'n':
      return KNIGHT;
    case 'b':
      return BISHOP;
    case 'r':
      return ROOK;
    default:
      return 0;
  }
}

// A given promotion to a knight, bishop or rook: the queen the move left on
// its square becomes that piece, keyed as that piece, and the move gains
// that piece's worth instead of the queen's: what the pawn was worth less
// than a fresh piece of that kind.
int under_promote(const Move& m, int piece) {
  const int queen = game.board[m.to];
  const int code = (m.code & (WHITE | BLACK)) | MOVED | piece;
  game.hash_key += index_key(code, m.to) - index_key(queen, m.to);
  game.hash_lock += lock_key(code, m.to) - lock_key(queen, m.to);
  game.board[m.to] = static_cast<uint8_t>(code);
  return victim_value(code) - victim_value(m.code);
}

// The root has found the requested move legal: leave it on the board and
// bring the game state up to date.
void play_move(uint32_t slot, const Move& m, int node_eval) {
  pin(slot);
  game.ep_square = m.child_special;
  const bool promotion = (game.board[m.to] & 7) != m.type;
  const int piece = promotion ? under_promotion_piece(game.promo_char) : 0;
  const int cv = victim_value(m.captured) + (piece ? under_promote(m, piece) : code_increment(m));
  game.eval = -(node_eval + cv);
  game.phase += cv >> 7;
  if (promotion && run.on_promotion) run.on_promotion();
  game.fifty_count = (m.type < KNIGHT || m.captured) ? 0 : game.fifty_count + 1;
  run.root_played = true;
}

// The opponent's expected move has come: the search is the engine's own
// from now, on the clock.
void hit() {
  run.start = now_ms();
  run.time = run.on_hit ? run.on_hit() : TimeLimits{};
  run.open_ended = run.open_after_hit;
}

void hear(Heard heard) {
  switch (heard) {
    case Heard::MOVE_NOW:
      // Iterations 1 to 3 always complete: until the stop is armed the
      // request waits for the root's next iteration test.
      run.move_now = true;
      if (run.stop_armed) run.abandoned = true;
      break;
    case Heard::STOP:
      run.abandoned = true;
      run.interrupted = true;
      break;
    case Heard::HIT:
      hit();
      break;
    case Heard::NOTHING:
      break;
  }
}

// The emergency stop's clock test, the node limit and the listener, every
// STOP_CHECK_INTERVAL nodes; out of line, away from the node's own code.
[[gnu::noinline, gnu::cold]] void check_interval() {
  if (run.helper) {
    run.published->store(game.nodes, std::memory_order_relaxed);
    if (run.stop->load(std::memory_order_relaxed)) hear(Heard::STOP);
    return;
  }
  if (run.stop_armed && ms_since(run.start) >= run.time.hard) run.abandoned = true;
  if (run.abandoned) return;
  if (run.limit_nodes && !run.open_ended && search_nodes() >= run.node_limit)
    hear(Heard::MOVE_NOW);
  else if (run.listener)
    hear(run.listener());
}

// An open-ended root at the end of its deepening waits for what decides:
// true to play its move, false to return without one.
[[gnu::noinline, gnu::cold]] bool wait_for_the_end() {
  if (!run.when_done) return false;
  for (;;) {
    const Heard heard = run.when_done();
    if (heard == Heard::STOP) {
      run.interrupted = true;
      return false;
    }
    if (heard != Heard::HIT) return true;
    hit();
    if (!run.open_ended) return true;
  }
}

void start_root_iteration(int iteration) {
  progress.iteration = iteration;
  lines.count = lines.searched = 0;
  lines.best.from = lines.best.to = NO_SQUARE;
  lines.to_save = -1;
  if (RootMoves* r = run.root_moves) {
    for (int i = 0; i < r->count; ++i) r->done[i] = false;
    r->done_count = 0;
  }
}

// A root move's search is about to begin: it is the current one. Returns
// the lower end of its window: with several lines kept, the score that a
// move must beat to be among them.
[[gnu::noinline]] int root_move_starts(const Move& m, int raised, int floor) {
  ++lines.searched;
  progress.current_from = m.from;
  progress.current_to = m.to;
  // (Not in the final pass, which only plays the move chosen.)
  if (run.on_root_move && game.move_from == INF) run.on_root_move(m.from, m.to, lines.searched);
  if (run.multipv == 1) return raised;
  return lines.count < run.multipv || lines.score[run.multipv - 1] < floor ? floor
                                                                           : lines.score[run.multipv - 1];
}

// A root move has been searched: counted, and kept among the lines when it
// is one of the best (ties after the moves met first).
[[gnu::noinline]] void root_move_done(const Move& m, int u) {
  if (RootMoves* r = run.root_moves)
    for (int i = 0; i < r->count; ++i)
      if (r->from[i] == m.from && r->to[i] == m.to && !r->done[i]) {
        r->done[i] = true;
        ++r->done_count;
      }
  if (run.multipv == 1) return;
  // The hash move comes again in its place in the walk: its newer score
  // stands.
  for (int i = 0; i < lines.count; ++i)
    if (lines.from[i] == m.from && lines.to[i] == m.to) {
      for (int j = i; j + 1 < lines.count; ++j) {
        lines.score[j] = lines.score[j + 1];
        lines.from[j] = lines.from[j + 1];
        lines.to[j] = lines.to[j + 1];
        lines.kept[j] = lines.kept[j + 1];
      }
      --lines.count;
      break;
    }
  int at = lines.count;
  while (at > 0 && lines.score[at - 1] < u) --at;
  if (at >= run.multipv) return;
  const int last = lines.count < run.multipv ? lines.count : run.multipv - 1;
  for (int i = last; i > at; --i) {
    lines.score[i] = lines.score[i - 1];
    lines.from[i] = lines.from[i - 1];
    lines.to[i] = lines.to[i - 1];
    lines.kept[i] = lines.kept[i - 1];
  }
  lines.score[at] = u;
  lines.from[at] = static_cast<uint8_t>(m.from);
  lines.to[at] = static_cast<uint8_t>(m.to);
  lines.kept[at].from = lines.kept[at].to = NO_SQUARE;
  lines.to_save = at;
  if (lines.count < run.multipv) ++lines.count;
}

// The plies of a line: as many as the iteration searched at full width.
int line_plies() {
  const int depth = progress.iteration - 2 < 1 ? 1 : progress.iteration - 2;
  return depth < MAX_LINE ? depth : MAX_LINE;
}

void save_line(SavedLine& line, int from, int to) {
  line.from = static_cast<uint8_t>(from);
  line.to = static_cast<uint8_t>(to);
  line.length = follow_line(from, to, line_plies(), line.line_from, line.line_to);
}

// The root move's search has ended and the move is taken back: its line is
// read now if it is the best so far or one of the lines kept.
[[gnu::noinline]] void save_root_lines(const Move& m, bool best) {
  if (best) save_line(lines.best, m.from, m.to);
  if (lines.to_save >= 0) save_line(lines.kept[lines.to_save], m.from, m.to);
  lines.to_save = -1;
}

void report_line(int multipv, int iteration, int h, int from, int to) {
  // The line saved when the move's search ended, or, for a move whose line
  // was not saved (a decided score found by the table), the table's now.
  const SavedLine* saved = nullptr;
  if (lines.best.from == from && lines.best.to == to) saved = &lines.best;
  for (int i = 0; i < lines.count && !saved; ++i)
    if (lines.kept[i].from == from && lines.kept[i].to == to) saved = &lines.kept[i];
  SavedLine now;
  if (run.lines && !saved) {
    save_line(now, from, to);
    saved = &now;
  }
  run.report(Iteration{iteration, progress.iteration, h, from, to, search_nodes(), ms_since(run.start),
                       ms_since(run.began), multipv, run.seldepth - 1, run.lines ? saved->length : 0,
                       saved ? saved->line_from : nullptr, saved ? saved->line_to : nullptr});
}

// The iteration's lines: the best move's with the root's score, then the
// other moves kept, best first.
[[gnu::noinline]] void report_iteration(int iteration, int h, int best_from, int best_to) {
  report_line(1, iteration, h, best_from, best_to);
  int multipv = 1;
  for (int i = 0; i < lines.count && multipv < run.multipv; ++i)
    if (lines.from[i] != best_from || lines.to[i] != best_to)
      report_line(++multipv, iteration, lines.score[i], lines.from[i], lines.to[i]);
}

// The move each thread is searching at the root (level 0) and at the first
// ply (level 1), with the key of its position: every thread walks the moves
// in the same order, passes over one that another thread is already
// searching at least as deep and comes back to it when its walk has ended,
// by when the table mostly holds its result, so that the threads share the
// moves of the root and of the first replies out between them.
struct alignas(64) Claim {  // a cache line each: written by one thread
  std::atomic<uint32_t> key{0};
  std::atomic<uint32_t> word{0};  // iteration << 16 | from << 8 | to, or 0
};
Claim claims[2][MAX_THREADS];
int claiming_threads = 0;

void claim_move(int level, uint32_t key, int iteration, int from, int to) {
  Claim& c = claims[level][run.helper];
  c.key.store(key, std::memory_order_relaxed);
  c.word.store(
      static_cast<uint32_t>(iteration) << 16 | static_cast<uint32_t>(from) << 8 | static_cast<uint32_t>(to),
      std::memory_order_relaxed);
}

void release_move(int level) { claims[level][run.helper].word.store(0, std::memory_order_relaxed); }

// A torn read of another thread's claim only changes the order of the moves.
bool move_claimed(int level, uint32_t key, int iteration, int from, int to) {
  const uint32_t move = static_cast<uint32_t>(from) << 8 | static_cast<uint32_t>(to);
  for (int t = 0; t < claiming_threads; ++t) {
    const Claim& c = claims[level][t];
    const uint32_t word = c.word.load(std::memory_order_relaxed);
    if (t != run.helper && (word & 0xffff) == move && static_cast<int>(word >> 16) >= iteration &&
        c.key.load(std::memory_order_relaxed) == key)
      return true;
  }
  return false;
}

// The moves passed over in the iteration in progress, at each level.
constexpr int MAX_DEFERRED = 128;
struct Deferred {
  Move moves[MAX_DEFERRED] = {};
  int count = 0;
  bool replaying = false;
};
thread_local constinit Deferred deferred[2];

// Whether the node passes over move m for now: with other threads on the
// same root, from the fourth iteration on, a move other than the hash move
// that another thread is searching in the same position. (Not when the root
// plays the move chosen.)
[[gnu::noinline]] bool defer_move(int level, uint32_t key, const Move& m, int iteration) {
  Deferred& d = deferred[level];
  if (d.replaying || iteration < 4 || (level == 0 && game.move_from != INF) || m.hash ||
      d.count == MAX_DEFERRED || !move_claimed(level, key, iteration, m.from, m.to))
    return false;
  d.moves[d.count++] = m;
  return true;
}

// The request's choice of the move to play in the best one's place.
[[gnu::noinline, gnu::cold]] void choose_move() {
  int from = game.move_from, to = game.move_to;
  run.choose(from, to);
  game.move_from = from;
  game.move_to = static_cast<int8_t>(to);
}

struct PlyGuard {
  PlyGuard() {
    if (++run.ply > run.seldepth) run.seldepth = run.ply;
  }
  ~PlyGuard() { --run.ply; }
};

}  // namespace

// One node; ROOT is a node in PLAY_MODE, the root of a search that plays a
// move, and only it does the root's work, so that the other nodes, nearly
// all of them, carry none of it.
template <bool ROOT, bool HELPER, bool SPLIT = false>
int node(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth) {
  // The root, and a first reply's node when threads share the search: where
  // the threads share the moves out.
  constexpr bool SHARES = ROOT || SPLIT;
  constexpr int LEVEL = ROOT ? 0 : 1;
  const PlyGuard guard;
  const int floor = alpha - 1;  // a score reaches alpha when it is above floor
  const int other = opponent(mover);
  const uint32_t entry_key = game.hash_key;
  const uint32_t entry_lock = game.hash_lock;

  // Step 1, probe: a trusted entry gives the first iteration, the move to try
  // first and the score if no iteration runs; any entry gives the square
  // where the scan starts.
  const uint32_t slot = table_slot(mover, special);
  const TransEntry entry = read_slot(slot);
  int iteration = 1;
  int best_to = 0;
  int h = 0;
  if (trusted(entry, mode, alpha, beta)) {
    iteration = entry.depth + 1;
    best_to = entry.to_flags;
    h = entry.score;
  }
  // The null move's child comes after iterations 1 and 2.
  if (depth >= 3) prefetch_slot(entry_key, other, NO_SQUARE);
  int scan_start = entry.from_flags & ~BOARD_MASK;
  int best_from = scan_start;
  const bool extension_allowed = run.ply < EXTENSION_PLY_LIMIT;

  // The final pass runs iteration 3 again with the best move given, so that
  // the root check plays it.
  const auto start_final_pass = [&] {
    run.stop_armed = false;
    game.move_from = best_from;
    game.move_to = static_cast<int8_t>(best_to & ~PLAIN_MOVE_FLAG);
    if constexpr (ROOT)
      if (run.choose) choose_move();
    iteration = 3;
  };

  for (;;) {
    // Step 2, iteration control: the clock is read here, between root
    // iterations, and inside them only by the emergency stop.
    if (iteration > depth && iteration > 2) {
      if (!ROOT || game.move_from != INF) break;
      if (iteration > run.max_depth || ms_since(run.start) >= run.time.budget || run.move_now) {
        // An open-ended root waits here for what decides: play or stop.
        if (run.open_ended && !wait_for_the_end()) break;
        start_final_pass();
      } else {
        run.stop_armed = true;  // from iteration 4 of the engine's own search on
      }
    }
    if constexpr (ROOT) start_root_iteration(iteration);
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
      null_score =
          node<false, HELPER>(other, -beta, 1 - beta, -node_eval, NO_SQUARE, NO_SQUARE, iteration - 3);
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
      if (run.interrupted) return false;
      run.abandoned = false;
      if (!run.move_now) ++stops_fired;
      best_from = done_from;
      best_to = done_to;
      start_final_pass();
      return true;
    };
    if (run.abandoned) {
      if (!ROOT || !abandon()) return 0;
      continue;
    }
    const bool in_check_now = null_score == INF;
    bool played = false;

    // Step 4, the walk. Iteration 1 only ranks the moves: it gets its own
    // lean copy of the walk.
    const auto run_walk = [&](auto first_iteration) __attribute__((always_inline)) {
      const auto visit = [&](const Move& m) __attribute__((always_inline)) {
        // A king within reach: the move that led here was illegal.
        const int victim = victim_value(m.captured);
        if (victim < 0) best = INF;
        // A root move left out of the engine's choice is never searched.
        if constexpr (ROOT) {
          if (run.filter && !run.filter->allows(m.from, m.to)) return true;
        }
        if constexpr (SHARES)
          if (!decltype(first_iteration)::value && run.shared && defer_move(LEVEL, entry_key, m, iteration))
            return true;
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
          else if (iteration >= REDUCTION_FROM_ITERATION && m.type >= KNIGHT && m.captured == 0 && !m.hash)
            child_depth = iteration - 2;
          // Step 6, search or skip: a reduced search that reaches alpha
          // is repeated one level deeper.
          int raised = best > floor ? best : floor;
          if constexpr (ROOT) raised = root_move_starts(m, raised, floor);
          if (s > raised || iteration > 3) {
            if constexpr (SHARES)
              if (run.shared) claim_move(LEVEL, entry_key, iteration, m.from, m.to);
            // With threads sharing the search, the root's children share
            // their moves out too.
            const auto child = [&](int d) __attribute__((always_inline)) {
              if constexpr (ROOT)
                if (run.shared)
                  return -node<false, HELPER, true>(other, -beta, -raised, -s, m.child_special, m.to, d);
              return -node<false, HELPER>(other, -beta, -raised, -s, m.child_special, m.to, d);
            };
            u = child(child_depth);
            while (++child_depth < iteration && u > floor && !run.abandoned) u = child(child_depth);
            if constexpr (SHARES)
              if (run.shared) release_move(LEVEL);
          } else {
            u = s;
          }
          // Step 7, the root's play test: a given move is played as soon
          // as the walk reaches it; no other move becomes best here.
          // (From iteration 4 on the root makes every move, so those
          // iterations count each of them here.)
          if constexpr (ROOT) root_move_done(m, u);
          if (ROOT && game.move_from != INF && !run.abandoned) {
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
          if (run.abandoned) return false;  // the emergency stop: unwind
        }
        if constexpr (ROOT && !HELPER)
          if (run.lines && game.move_from == INF) save_root_lines(m, u > best);
        // Ties go to the move the walk offers first.
        if (u > best) {
          best = u;
          best_from = m.from;
          best_to = m.to + (m.child_special == NO_SQUARE ? PLAIN_MOVE_FLAG : 0);
        }
        return true;
      };
      walk(
          mover, special, scan_start, hash_pending, best_to & ~PLAIN_MOVE_FLAG, [&] { best = INF; }, visit);
      // The moves passed over, in the order met.
      if constexpr (SHARES) {
        Deferred& d = deferred[LEVEL];
        d.replaying = true;
        for (int i = 0; i < d.count && !played && !run.abandoned; ++i)
          if (!visit(d.moves[i])) break;
        d.replaying = false;
        d.count = 0;
      }
    };
    if (iteration == 1)
      run_walk(std::true_type{});
    else
      run_walk(std::false_type{});
    if (played) return beta;
    if (run.abandoned) {
      if (!ROOT || !abandon()) return 0;
      continue;
    }

    // Step 8, end of the iteration: a decided score stops the deepening; no
    // legal move while not in check is a stalemate.
    if (best > MATE_THRESHOLD || best < -MATE_THRESHOLD) iteration = DECIDED_DEPTH;
    h = (null_score != INF && best == -INF) ? 0 : best;
    store(slot, iteration, h, best_from, best_to, alpha, beta);
    if (ROOT) {
      progress.completed = iteration;
      progress.best_from = best_from;
      progress.best_to = best_to & ~PLAIN_MOVE_FLAG;
      if (run.report) report_iteration(iteration, h, best_from, progress.best_to);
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

int search(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth) {
  if (run.helper) return node<true, true>(mover, alpha, beta, node_eval, special, mode, depth);
  return mode == PLAY_MODE ? node<true, false>(mover, alpha, beta, node_eval, special, mode, depth)
                           : node<false, false>(mover, alpha, beta, node_eval, special, mode, depth);
}

SearchResult run_search(const SearchRequest& request) {
  run = Run{};
  run.max_depth = request.max_depth;
  run.start = run.began = request.given_start ? request.start_ms : now_ms();
  run.time = request.time;
  run.limit_nodes = request.limit_nodes;
  run.node_limit = request.node_limit;
  run.open_ended = request.open_ended;
  run.listener = request.listener;
  run.when_done = request.when_done;
  run.on_hit = request.on_hit;
  run.open_after_hit = request.open_after_hit;
  run.report = request.report;
  run.lines = request.lines;
  if (request.use == RootUse::OWN_MOVE) {
    run.multipv = request.multipv < 1 ? 1 : request.multipv > MAX_MULTIPV ? MAX_MULTIPV : request.multipv;
    run.filter = request.filter;
    run.on_root_move = request.on_root_move;
    run.choose = request.choose;
  }
  run.on_promotion = request.on_promotion;
  run.root_moves = request.root_moves;
  SearchResult result;
  switch (request.use) {
    case RootUse::OWN_MOVE:
      game.promo_char = 'q';
      game.nodes = request.first_node;
      game.move_from = INF;
      break;
    case RootUse::GIVEN_MOVE:
      game.promo_char = request.promotion;
      game.move_from = request.from;
      game.move_to = static_cast<int8_t>(request.to);
      break;
    case RootUse::BEST_MOVE:
      game.move_from = INF;
      result.score = search(game.side, -INF, INF, game.eval, game.ep_square, REPORT_MODE, request.depth);
      break;
  }
  if (request.use != RootUse::BEST_MOVE) {
    const bool helpers = request.use == RootUse::OWN_MOVE && helper_count() > 0;
    run.shared = helpers;
    if (helpers) {
      claiming_threads = helper_count() + 1;
      for (auto& level : claims)
        for (Claim& c : level) c.word.store(0, std::memory_order_relaxed);
      start_helpers({game, request});
    }
    search(game.side, -INF, INF, game.eval, game.ep_square, PLAY_MODE, 3);
    if (helpers) stop_helpers();
  }
  result.outcome = run.root_played   ? Outcome::PLAYED
                   : run.interrupted ? Outcome::INTERRUPTED
                                     : Outcome::NO_MOVE;
  result.from = game.move_from;
  result.to = game.move_to;
  result.start_ms = run.start;
  result.moved_now = run.move_now;
  // Nothing of this search may reach the next one.
  run = Run{};
  return result;
}

void helper_search(int index, const HelperWork& work, const std::atomic<bool>& stop,
                   std::atomic<uint32_t>& nodes) {
  game = work.game;
  run = Run{};
  run.helper = index;
  run.shared = true;
  run.stop = &stop;
  run.published = &nodes;
  run.max_depth = DEEPEST_ITERATION;  // on until the main thread ends
  run.start = run.began = now_ms();
  // It never plays: when its deepening ends it waits for the next search.
  run.open_ended = true;
  run.filter = work.request.filter;
  game.promo_char = 'q';
  game.nodes = 0;
  game.move_from = INF;
  search(game.side, -INF, INF, game.eval, game.ep_square, PLAY_MODE, 3);
  nodes.store(game.nodes, std::memory_order_relaxed);
  run = Run{};
}

void set_search_threads(int threads) {
  set_helper_count((threads < 1 ? 1 : threads > MAX_THREADS ? MAX_THREADS : threads) - 1);
}

int search_threads() { return helper_count() + 1; }

uint32_t search_nodes() { return game.nodes + (helper_count() ? helper_nodes() : 0); }

const RootProgress& root_progress() { return progress; }

uint32_t emergency_stops() { return stops_fired; }

void reset_search() {
  run = Run{};
  lines = RootLines{};
  progress = RootProgress{};
  stops_fired = 0;
}

}  // namespace kestrel
