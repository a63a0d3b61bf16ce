#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/moves.h"
#include "search/search.h"

namespace kestrel {

namespace {

bool in_range(char c, char low, char high) { return c >= low && c <= high; }

}  // namespace

void print_move(int from, int to) {
  std::fprintf(output, "%c%c%c%c", file_char(from), rank_char(from), file_char(to), rank_char(to));
}

bool is_coordinate_move(const char* line) {
  const size_t length = std::strlen(line);
  return length >= 4 && in_range(line[0], 'a', 'h') && in_range(line[2], 'a', 'h') &&
         in_range(line[1], '1', '8') && in_range(line[3], '1', '8');
}

void play_input_move() {
  // Characters past the end of a short line count as 0.
  char c[5] = {0, 0, 0, 0, 0};
  const size_t length = std::strlen(driver.input_line);
  for (size_t i = 0; i < 5 && i < length; ++i) c[i] = driver.input_line[i];
  game.move_from = square_of(c[0], c[1]);
  game.move_to = static_cast<int8_t>(square_of(c[2], c[3]));
  game.promo_char = c[4];
  if (!is_coordinate_move(driver.input_line)) {
    std::fprintf(output, "Error (unknown command): %s\n", driver.command_word);
    return;
  }
  limits.search_start = now_ms();  // for the thinking lines of this search
  if (driver.position_illegal || !play_search()) {
    std::fprintf(output, "Illegal move:%s\n", driver.input_line);
    return;
  }
  game.side = opponent(game.side);
  record_move();
  // Analysis announces no result: it only follows the game.
  const GameEnd end = driver.analysing ? game_end(game.side) : check_game_end(game.side);
  if (end != GameEnd::NONE) driver.engine_side = 0;
}

void start_engine_search(int budget, int hard_limit) {
  limits.search_start = now_ms();
  game.promo_char = 'q';
  game.nodes = 0;
  limits.time_budget = budget;
  limits.hard_limit = hard_limit;
  game.move_from = INF;
}

void engine_turn() {
  if (driver.position_illegal) {
    driver.engine_side = 0;  // there is no game to play
    return;
  }
  start_engine_search(0, 0);
  set_time_budget();
  set_hard_limit();
  search_run.listener = input_listened() ? listen_during_own_move : nullptr;
  const bool played = play_search();
  search_run.listener = nullptr;
  finish_engine_turn(played);
}

void finish_engine_turn(bool played) {
  // A command that arrived meanwhile takes over: no move, nothing changed,
  // and the lines up to that command run before anything else.
  if (search_run.interrupted) return hold_input_looked_at();
  if (!played) {
    driver.engine_side = 0;
    if (check_game_end(game.side) == GameEnd::NONE) std::fputs("resign\n", output);
    return;
  }
  game.side = opponent(game.side);
  if (game.knight_promo_square >= 0 && game.knight_promo_square != game.move_to) {
    // Our board holds a queen where the opponent has a knight.
    driver.engine_side = 0;
    std::fputs("tellics I hate under-promotions!\n", output);
    std::fputs("resign\n", output);
    return;
  }
  game.knight_promo_square = -1;
  std::fputs("move ", output);
  print_move(game.move_from, game.move_to);
  std::fputs("\n", output);
  charge_clock();
  record_move();
  if (check_game_end(game.side) != GameEnd::NONE) driver.engine_side = 0;
  driver.may_ponder = true;
}

void give_hint() {
  if (driver.position_illegal) return;
  limits.search_start = now_ms();
  report_search(6);
  if (!has_legal_move(game.side, game.ep_square)) return;
  if (game.move_from == 0 && game.move_to == 0) return;
  std::fputs("Hint: ", output);
  print_move(game.move_from, game.move_to);
  std::fputs("\n", output);
}

void go_command() {
  driver.engine_side = game.side;
  recount_moves_left();
}

}  // namespace kestrel
