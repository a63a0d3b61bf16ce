// Analysis mode: the engine plays neither side and searches each position
// the game reaches, as its own move but without a clock, printing a thinking
// line per iteration; it answers "." and "hint" while it searches, and any
// line that changes the position or leaves the mode ends the search so that
// the next position's can begin.
#include "board/board.h"
#include "board/clock.h"
#include "control/input.h"
#include "game/game.h"
#include "search/moves.h"
#include "xboard/driver.h"

namespace kestrel {

namespace {

bool analysed_here(const Analysis& a) {
  return a.key == game.hash_key && a.lock == game.hash_lock && a.side == game.side &&
         a.move_count == record.move_count;
}

bool excluded_here() {
  return xboard.excluded_key == game.hash_key && xboard.excluded_lock == game.hash_lock &&
         xboard.excluded_move_count == record.move_count;
}

// The legal moves of the root that the analysis searches: all but those
// left out here.
void find_root_moves(RootMoves& r, RootFilter& allowed) {
  r.count = allowed.count = 0;
  const bool leave_out = excluded_here() && xboard.excluded.count > 0;
  for (const Move& m : legal_moves(game.side, game.ep_square)) {
    if (r.count == 256 || (leave_out && xboard.excluded.allows(m.from, m.to))) continue;
    r.from[r.count] = allowed.from[r.count] = static_cast<uint8_t>(m.from);
    r.to[r.count] = allowed.to[r.count] = static_cast<uint8_t>(m.to);
    allowed.count = ++r.count;
  }
}

// Whether the move is one of the root's that the analysis searches.
bool among_root_moves(const RootMoves& r, int from, int to) {
  for (int i = 0; i < r.count; ++i)
    if (r.from[i] == from && r.to[i] == to) return true;
  return false;
}

// A position without a legal move has nothing to search: one line with the
// score of mate or stalemate.
void no_move_line() {
  std::fprintf(output, "%2d %6d %8d %10d\n", 0, in_check(game.side) ? -100000 : 0, 0, 0);
}

}  // namespace

void start_analysis() {
  xboard.analysing = true;
  xboard.engine_side = 0;
  xboard.analysis.complete = false;
}

void stop_analysis() {
  if (!xboard.analysing) return;
  xboard.analysing = false;
  xboard.engine_side = 0;
}

bool analysis_due() {
  return xboard.analysing && !control.position_illegal &&
         !(xboard.analysis.complete && analysed_here(xboard.analysis));
}

void analyse() {
  Analysis& a = xboard.analysis;
  a.key = game.hash_key;
  a.lock = game.hash_lock;
  a.side = game.side;
  a.move_count = record.move_count;
  a.complete = false;
  a.start_ms = now_ms();
  a.root.count = a.root.done_count = 0;
  a.nodes = 0;
  a.completed = 0;
  if (!has_legal_move(game.side, game.ep_square)) {
    no_move_line();
    a.complete = true;
    a.ms = 0;
    return;
  }
  find_root_moves(a.root, a.allowed);
  if (a.root.count == 0) {
    // Every move left out: nothing to search until one is taken back in.
    a.complete = true;
    a.ms = 0;
    return;
  }
  SearchRequest r = request_for(RootUse::OWN_MOVE);
  r.given_start = true;
  r.start_ms = a.start_ms;
  r.open_ended = true;
  r.listener = listen_to_line;
  r.report = print_thinking;
  r.lines = true;
  r.multipv = xboard.multipv;
  // Without moves left out the search is the one it always was.
  if (excluded_here() && xboard.excluded.count > 0) r.filter = &a.allowed;
  r.root_moves = &a.root;
  xboard.activity = Activity::ANALYSING;
  const SearchResult result = run_search(r);
  xboard.activity = Activity::IDLE;
  if (result.outcome == Outcome::INTERRUPTED) return hold_input_looked_at();
  a.complete = true;
  a.ms = ms_since(a.start_ms);
  a.nodes = game.nodes;
  a.completed = root_progress().completed;
  a.best_from = root_progress().best_from;
  a.best_to = root_progress().best_to;
}

void analysis_status() {
  const Analysis& a = xboard.analysis;
  const bool running = xboard.activity == Activity::ANALYSING;
  const int ms = running ? ms_since(a.start_ms) : a.ms;
  const uint32_t nodes = running ? game.nodes : a.nodes;
  const int iteration = running ? root_progress().iteration : a.completed;
  const int left = running ? a.root.count - a.root.done_count : 0;
  std::fprintf(output, "stat01: %d %u %d %d %d", ms / 10, nodes, iteration > 0 ? iteration - 1 : 0, left,
               a.root.count);
  // The move being searched, while the search runs.
  if (running) {
    std::fputs(" ", output);
    print_move(root_progress().current_from, root_progress().current_to);
  }
  std::fputs("\n", output);
}

void analysis_hint() {
  const Analysis& a = xboard.analysis;
  const bool running = xboard.activity == Activity::ANALYSING;
  const int completed = running ? root_progress().completed : a.completed;
  if (completed == 0 || a.root.count == 0) return;
  const int from = running ? root_progress().best_from : a.best_from;
  const int to = running ? root_progress().best_to : a.best_to;
  // While the search runs the board is deep in its tree: the root's moves
  // were listed when it began.
  if (among_root_moves(a.root, from, to)) print_hint(from, to);
}

void set_excluded(std::string_view word, bool exclude) {
  if (!excluded_here()) {
    xboard.excluded.count = 0;
    xboard.excluded_key = game.hash_key;
    xboard.excluded_lock = game.hash_lock;
    xboard.excluded_move_count = record.move_count;
  }
  RootFilter& x = xboard.excluded;
  if (word == "all") {
    x.count = 0;
    if (exclude)
      for (const Move& m : legal_moves(game.side, game.ep_square))
        if (x.count < 256)
          x.from[x.count] = static_cast<uint8_t>(m.from), x.to[x.count++] = static_cast<uint8_t>(m.to);
    return;
  }
  if (word.size() < 4) return;
  const int from = square_of(word[0], word[1]), to = square_of(word[2], word[3]);
  for (int i = 0; i < x.count; ++i)
    if (x.from[i] == from && x.to[i] == to) {
      if (!exclude) {
        x.from[i] = x.from[x.count - 1];
        x.to[i] = x.to[--x.count];
      }
      return;
    }
  if (exclude && x.count < 256 && is_legal_move(from, to)) {
    x.from[x.count] = static_cast<uint8_t>(from);
    x.to[x.count++] = static_cast<uint8_t>(to);
  }
}

}  // namespace kestrel
