// The clock commands: the time control, the engine's clock and the depth
// limit; and the engine's clock as the budget of each search reads it.
#include "board/clock.h"

#include <climits>

#include "control/words.h"
#include "game/game.h"
#include "xboard/driver.h"

namespace kestrel {

void level_command(const Line& line) {
  int v[4];
  int moves, minutes, seconds = 0, inc;
  if (scan_numbers(line.args.c_str(), "%d %d %d", v) == 3) {
    moves = v[0], minutes = v[1], inc = v[2];
  } else if (scan_numbers(line.args.c_str(), "%d %d:%d %d", v) == 4) {
    moves = v[0], minutes = v[1], seconds = v[2], inc = v[3];
  } else {
    return;
  }
  xboard.control_moves = moves;
  xboard.moves_left = xboard.control_moves;
  xboard.control_time = saturate(minutes * 60000LL + seconds * 1000LL);
  xboard.time_left = xboard.control_time;
  xboard.increment = saturate(inc * 1000LL);
}

void st_command(const Line& line) {
  int seconds;
  if (scan_numbers(line.args.c_str(), "%d", &seconds) != 1) return;
  xboard.control_time = saturate(seconds * 1000LL);
  xboard.control_moves = 1;
  xboard.moves_left = 1;
  xboard.increment = 0;
  xboard.time_left = xboard.control_time;
}

void sd_command(const Line& line) {
  int depth;
  if (scan_numbers(line.args.c_str(), "%d", &depth) != 1) return;
  const int limit = saturate(depth + 2LL);
  control.max_depth = limit > DEEPEST_ITERATION ? DEEPEST_ITERATION : limit;
}

void time_command(const Line& line) {
  int centiseconds;
  if (scan_numbers(line.args.c_str(), "%d", &centiseconds) != 1) return;
  xboard.time_left = saturate(centiseconds * 10LL);
}

void recount_moves_left() {
  const int k = (record.move_count + (game.side == WHITE ? 1 : 0)) / 2;
  xboard.moves_left = xboard.control_moves > 0 ? xboard.control_moves - k % xboard.control_moves : -k;
}

Clock engine_clock() { return {xboard.time_left, xboard.moves_left, xboard.increment}; }

void charge_clock(int search_start) {
  const int elapsed = ms_since(search_start);
  xboard.time_left = saturate(static_cast<long long>(xboard.time_left) - elapsed + xboard.increment);
  if (xboard.moves_left > INT_MIN) --xboard.moves_left;
  if (xboard.moves_left == 0) {
    xboard.moves_left = xboard.control_moves;
    xboard.time_left = xboard.control_moves == 1
                           ? xboard.control_time
                           : saturate(static_cast<long long>(xboard.time_left) + xboard.control_time);
  }
}

void reset_game_clock() {
  xboard.time_left = xboard.control_time;
  xboard.moves_left = xboard.control_moves;
}

}  // namespace kestrel
