// Analysis mode: the engine plays neither side and searches each position
// the game reaches, as its own move but without a clock, printing a thinking
// line per iteration; it answers "." and "hint" while it searches, and any
// line that changes the position or leaves the mode ends the search so that
// the next position's can begin.
#include <climits>

#include "board/board.h"
#include "game/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/moves.h"
#include "search/search.h"

namespace kestrel {

namespace {

bool analysed_here(const Analysis& a) {
  return a.key == game.hash_key && a.lock == game.hash_lock && a.side == game.side &&
         a.move_count == record.move_count;
}

void find_root_moves(RootMoves& r) {
  r.count = 0;
  for (const Move& m : legal_moves(game.side, game.ep_square)) {
    if (r.count == 256) break;
    r.from[r.count] = static_cast<uint8_t>(m.from);
    r.to[r.count] = static_cast<uint8_t>(m.to);
    ++r.count;
  }
}

// The lines answered without stopping the search: those that change neither
// the position nor the mode. Anything else ends it.
bool answered_in_place(Command command, const char* line) {
  switch (command) {
    case Command::NEW:
    case Command::QUIT:
    case Command::FORCE:
    case Command::WHITE_:
    case Command::BLACK_:
    case Command::UNDO:
    case Command::REMOVE:
    case Command::EDIT:
    case Command::SETBOARD:
    case Command::ANALYZE:
    case Command::EXIT:
      return false;
    case Command::OTHER:
      return !is_coordinate_move(line);  // an unknown word gets its error line at once
    default:
      return true;
  }
}

Heard listen_while_analysing() {
  char line[sizeof driver.input_line];
  if (!peek_line(line, sizeof line)) return input_ended() ? Heard::STOP : Heard::NOTHING;
  const Command command = command_of(line);
  if (!answered_in_place(command, line)) return Heard::STOP;
  take_looked_line();
  run_command(command);
  std::fflush(output);  // the GUI waits for the answer, not for the next thinking line
  return Heard::NOTHING;
}

// A position without a legal move has nothing to search: one line with the
// score of mate or stalemate.
void no_move_line() {
  std::fprintf(output, "%2d %6d %8d %10d\n", 0, in_check(game.side) ? -100000 : 0, 0, 0);
}

}  // namespace

void start_analysis() {
  driver.analysing = true;
  driver.engine_side = 0;
  driver.analysis.complete = false;
  // The searches that only follow the game print nothing in this mode.
  search_run.thinking = Thinking::NEVER;
}

void stop_analysis() {
  if (!driver.analysing) return;
  driver.analysing = false;
  driver.engine_side = 0;
  search_run.thinking = Thinking::POST;
}

bool analysis_due() {
  return driver.analysing && !driver.position_illegal &&
         !(driver.analysis.complete && analysed_here(driver.analysis));
}

void analyse() {
  Analysis& a = driver.analysis;
  a.key = game.hash_key;
  a.lock = game.hash_lock;
  a.side = game.side;
  a.move_count = record.move_count;
  a.complete = false;
  a.start_ms = now_ms();
  search_run.root_completed = 0;
  a.root.count = a.root.done_count = 0;
  game.nodes = 0;
  if (!has_legal_move(game.side, game.ep_square)) {
    no_move_line();
    a.complete = true;
    a.ms = 0;
    return;
  }
  find_root_moves(a.root);
  start_engine_search(INT_MAX, INT_MAX);
  limits.search_start = a.start_ms;
  search_run.listener = listen_while_analysing;
  search_run.open_ended = true;
  search_run.thinking = Thinking::ALWAYS;
  search_run.root_moves = &a.root;
  a.running = true;
  play_search();
  a.running = false;
  search_run.listener = nullptr;
  search_run.open_ended = false;
  search_run.thinking = driver.analysing ? Thinking::NEVER : Thinking::POST;
  search_run.root_moves = nullptr;
  if (search_run.interrupted) return hold_input_looked_at();
  a.complete = true;
  a.ms = ms_since(a.start_ms);
}

void analysis_status() {
  const Analysis& a = driver.analysis;
  const int ms = a.running ? ms_since(a.start_ms) : a.ms;
  const int iteration = a.running ? search_run.root_iteration : search_run.root_completed;
  const int left = a.running ? a.root.count - a.root.done_count : 0;
  std::fprintf(output, "stat01: %d %u %d %d %d\n", ms / 10, game.nodes, iteration > 0 ? iteration - 1 : 0,
               left, a.root.count);
}

void analysis_hint() {
  if (search_run.root_completed == 0 || driver.analysis.root.count == 0) return;
  std::fputs("Hint: ", output);
  print_move(search_run.root_best_from, search_run.root_best_to);
  std::fputs("\n", output);
}

}  // namespace kestrel
