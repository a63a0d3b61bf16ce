// Pondering: after its move the engine expects the reply its table holds,
// plays it on its board and searches the position after it on the
// opponent's time. When that reply comes, the search goes on as the
// engine's own under the clock; any other line ends it and takes the
// expected reply back without a trace in the game.
#include <climits>

#include "board/board.h"
#include "game/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

bool table_move(int& from, int& to) {
  const TransEntry& e = table_slot(game.side, game.ep_square);
  if (e.key != static_cast<int32_t>(game.hash_lock)) return false;
  from = e.from_flags & ~BOARD_MASK;
  to = e.to_flags & ~PLAIN_MOVE_FLAG;
  return from != to;
}

namespace {

// The expected reply while it stands on the board, and the game before it.
struct Guess {
  bool on_board = false;
  int from = 0;
  int to = 0;
  GameState before;
  int move_count = 0;
  int ring_index = 0;
  Snapshot slot = {};  // what the reply's snapshot overwrote
};
Guess guess;

bool expected_reply(int& from, int& to) {
  if (!table_move(from, to)) return false;
  // Not a promotion: playing one on the board would announce it.
  const bool promotion = (game.board[from] & 7) <= DOWN_PAWN && ((to >> 4) == 0 || (to >> 4) == 7);
  return !promotion;
}

void take_guess_back() {
  game = guess.before;
  record.move_count = guess.move_count;
  record.position_ring[(guess.ring_index + 1) % RING_SIZE] = guess.slot;
  record.ring_index = guess.ring_index;
  guess.on_board = false;
}

// Plays the expected reply as the opponent's move, unless it is not legal
// or ends the game.
bool play_guess(int from, int to) {
  guess.before = game;
  guess.move_count = record.move_count;
  guess.ring_index = record.ring_index;
  guess.slot = record.position_ring[(record.ring_index + 1) % RING_SIZE];
  guess.from = from;
  guess.to = to;
  game.move_from = from;
  game.move_to = static_cast<int8_t>(to);
  game.promo_char = 'q';
  limits.search_start = now_ms();
  guess.on_board = true;
  if (!play_search()) {
    take_guess_back();
    return false;
  }
  game.side = opponent(game.side);
  record_move();
  if (game_end(game.side) == GameEnd::NONE) return true;
  take_guess_back();
  return false;
}

// The opponent's move is the one expected: it stays, and a running search
// becomes the engine's own, on the clock from now.
void hit() {
  guess.on_board = false;
  limits.search_start = now_ms();
  set_time_budget();
  set_hard_limit();
  search_run.open_ended = false;
  search_run.listener = listen_during_own_move;
}

bool is_guess(const char* line) {
  return is_coordinate_move(line) && square_of(line[0], line[1]) == guess.from &&
         square_of(line[2], line[3]) == guess.to && line[4] != 'n';
}

// While the engine ponders, ping is answered at once, and the clocks that
// come before the opponent's move are taken in; any other line ends the
// pondering, but the expected move itself.
Heard listen_while_pondering() {
  char line[sizeof driver.input_line];
  if (!peek_line(line, sizeof line)) return input_ended() ? Heard::STOP : Heard::NOTHING;
  const Command command = command_of(line);
  switch (command) {
    case Command::PING:
    case Command::TIME:
    case Command::OTIM:
    case Command::MOVE_NOW:
    case Command::NONE:
      take_looked_line();
      run_command(command);
      std::fflush(output);  // a pong is due at once
      return Heard::NOTHING;
    case Command::OTHER:
      if (!guess.on_board || !is_guess(line)) return Heard::STOP;
      take_looked_line();
      hit();
      return Heard::NOTHING;
    default:
      return Heard::STOP;
  }
}

// The search has gone as deep as it may before the reply came: it waits for
// it, and plays at once when it is the one expected.
Heard wait_while_pondering() {
  for (;;) {
    wait_for_input();
    const Heard heard = listen_while_pondering();
    if (heard == Heard::STOP) return heard;
    if (!guess.on_board) return Heard::MOVE_NOW;
  }
}

void end_pondering() {
  search_run.listener = nullptr;
  search_run.when_done = nullptr;
  search_run.open_ended = false;
}

}  // namespace

bool ponder_due() {
  // Only after the engine's own move: "white" or "black" give the opponent
  // the move too, as GUIs send them when they set the engine a side. A line
  // that already waits is met at the search's first look, as any.
  return driver.ponder && driver.may_ponder && driver.engine_side != 0 && game.side != driver.engine_side &&
         !driver.analysing && !driver.position_illegal && input_listened() && input_can_wait();
}

bool ponder() {
  int from, to;
  // The check of the expected reply prints nothing, as the opponent's own
  // move would not.
  search_run.thinking = Thinking::NEVER;
  const bool guessed = expected_reply(from, to) && play_guess(from, to);
  search_run.thinking = Thinking::POST;
  if (!guessed) return false;
  // The pondering's thinking lines come after the move they assume, as
  // xboard shows them.
  if (limits.post == 1) {
    std::fputs("Hint: ", output);
    print_move(from, to);
    std::fputs("\n", output);
    std::fflush(output);
  }
  start_engine_search(INT_MAX, INT_MAX);
  search_run.listener = listen_while_pondering;
  search_run.when_done = wait_while_pondering;
  search_run.open_ended = true;
  const bool played = play_search();
  end_pondering();
  if (search_run.interrupted && guess.on_board) {
    take_guess_back();
    hold_input_looked_at();
    return true;
  }
  finish_engine_turn(played);  // the reply came, and the search ended as the engine's own
  return true;
}

}  // namespace kestrel
