// Pondering: after its move the engine expects the reply its table holds,
// plays it on its board and searches the position after it on the
// opponent's time. When that reply comes, the search goes on as the
// engine's own under the clock; any other line ends it and takes the
// expected reply back without a trace in the game.
#include "board/board.h"
#include "control/input.h"
#include "game/game.h"
#include "xboard/driver.h"

namespace kestrel {

namespace {

bool expected_reply(int& from, int& to) {
  if (!table_move(from, to)) return false;
  // Not a promotion: playing one on the board would announce it.
  const bool promotion = (game.board[from] & 7) <= DOWN_PAWN && ((to >> 4) == 0 || (to >> 4) == 7);
  return !promotion;
}

// Plays the expected reply as the opponent's move, unless it is not legal
// or ends the game. Its search prints nothing, as the opponent's own move
// would not.
bool play_guess(int from, int to) {
  Guess& guess = xboard.guess;
  guess.before = mark_game();
  guess.from = from;
  guess.to = to;
  guess.on_board = true;
  const GivenMove played = play_given_move(from, to, 'q');
  if (played.played && played.end == GameEnd::NONE) return true;
  back_to(guess.before);
  guess.on_board = false;
  return false;
}

}  // namespace

bool ponder_due() {
  // Only after the engine's own move: "white" or "black" give the opponent
  // the move too, as GUIs send them when they set the engine a side. A line
  // that already waits is met at the search's first look, as any.
  return xboard.ponder && xboard.may_ponder && xboard.engine_side != 0 && game.side != xboard.engine_side &&
         !xboard.analysing && !control.position_illegal && input_listened() && input_can_wait();
}

// The opponent's move is the one expected: it stays, and the search becomes
// the engine's own, on the clock from now.
TimeLimits ponder_hit() {
  xboard.guess.on_board = false;
  xboard.activity = Activity::THINKING;
  return time_limits(engine_clock());
}

bool ponder() {
  int from, to;
  if (!expected_reply(from, to) || !play_guess(from, to)) return false;
  // The pondering's thinking lines come after the move they assume, as
  // xboard shows them.
  if (xboard.post == 1) {
    print_hint(from, to);
    std::fflush(output);
  }
  SearchRequest r = request_for(RootUse::OWN_MOVE);
  r.open_ended = true;
  r.listener = listen_to_line;
  r.when_done = wait_and_listen;
  r.on_hit = ponder_hit;
  r.report = xboard.post == 1 ? print_thinking : nullptr;
  r.lines = xboard.show_line;
  xboard.activity = Activity::PONDERING;
  const SearchResult result = run_own_search(r);
  xboard.activity = Activity::IDLE;
  if (result.outcome == Outcome::INTERRUPTED && xboard.guess.on_board) {
    back_to(xboard.guess.before);
    xboard.guess.on_board = false;
    hold_input_looked_at();
    return true;
  }
  finish_engine_turn(result);  // the reply came, and the search ended as the engine's own
  return true;
}

}  // namespace kestrel
