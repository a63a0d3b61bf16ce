// Playing the game: the opponent's typed moves, the engine's own turn with
// its move, resignation or result, and hints.
#include <cstring>

#include "board/board.h"
#include "board/clock.h"
#include "control/input.h"
#include "game/game.h"
#include "search/moves.h"
#include "xboard/driver.h"

namespace kestrel {

namespace {

bool in_range(char c, char low, char high) { return c >= low && c <= high; }

}  // namespace

bool is_coordinate_move(const char* text) {
  const size_t length = std::strlen(text);
  return length >= 4 && in_range(text[0], 'a', 'h') && in_range(text[2], 'a', 'h') &&
         in_range(text[1], '1', '8') && in_range(text[3], '1', '8');
}

IterationReport thinking_report() { return xboard.post == 1 && !xboard.analysing ? print_thinking : nullptr; }

void play_input_move(const Line& line) {
  // Characters past the end of a short line count as 0. The move and its
  // letter are the game's last requested move, whether or not it is one.
  char c[5] = {0, 0, 0, 0, 0};
  const size_t length = std::strlen(line.text);
  for (size_t i = 0; i < 5 && i < length; ++i) c[i] = line.text[i];
  game.move_from = square_of(c[0], c[1]);
  game.move_to = static_cast<int8_t>(square_of(c[2], c[3]));
  game.promo_char = c[4];
  if (!is_coordinate_move(line.text)) {
    std::fprintf(output, "Error (unknown command): %s\n", line.word);
    return;
  }
  const GivenMove played =
      play_given_move(square_of(c[0], c[1]), square_of(c[2], c[3]), c[4], thinking_report());
  if (!played.played) {
    std::fprintf(output, "Illegal move:%s\n", line.text);
    return;
  }
  // Analysis announces no result: it only follows the game.
  if (!xboard.analysing) announce(played.end);
  if (played.end != GameEnd::NONE) xboard.engine_side = 0;
}

void engine_turn() {
  if (control.position_illegal) {
    xboard.engine_side = 0;  // there is no game to play
    return;
  }
  SearchRequest r = request_for(RootUse::OWN_MOVE);
  r.time = time_limits(engine_clock());
  r.listener = input_listened() ? listen : nullptr;
  r.report = xboard.post == 1 ? print_thinking : nullptr;
  xboard.activity = Activity::THINKING;
  const SearchResult result = run_search(r);
  xboard.activity = Activity::IDLE;
  finish_engine_turn(result);
}

void finish_engine_turn(const SearchResult& result) {
  // A command that arrived meanwhile takes over: no move, nothing changed,
  // and the lines up to that command run before anything else.
  if (result.outcome == Outcome::INTERRUPTED) return hold_input_looked_at();
  if (result.outcome == Outcome::NO_MOVE) {
    xboard.engine_side = 0;
    if (announce(game_end()) == GameEnd::NONE) std::fputs("resign\n", output);
    return;
  }
  if (game.knight_promo_square >= 0 && game.knight_promo_square != result.to) {
    // Our board holds a queen where the opponent has a knight.
    game.side = opponent(game.side);
    xboard.engine_side = 0;
    std::fputs("tellics I hate under-promotions!\n", output);
    std::fputs("resign\n", output);
    return;
  }
  game.knight_promo_square = -1;
  std::fputs("move ", output);
  print_move(result.from, result.to);
  std::fputs("\n", output);
  charge_clock(result.start_ms);
  if (announce(after_move()) != GameEnd::NONE) xboard.engine_side = 0;
  xboard.may_ponder = true;
}

void give_hint() {
  if (control.position_illegal) return;
  SearchRequest r = request_for(RootUse::BEST_MOVE);
  r.depth = 6;
  const SearchResult best = run_search(r);
  if (!has_legal_move(game.side, game.ep_square)) return;
  if (best.from == 0 && best.to == 0) return;
  print_hint(best.from, best.to);
}

}  // namespace kestrel
