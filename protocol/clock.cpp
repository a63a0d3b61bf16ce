#include <cfloat>
#include <climits>
#include <cstdint>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"

namespace kestrel {

int control_moves = 0;
int control_time = 10000;
int increment = 0;

namespace {

int saturate(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

}  // namespace

void level_command() {
  int v[4];
  int moves, minutes, seconds = 0, inc;
  if (scan_numbers(input_line, "level %d %d %d", v) == 3) {
    moves = v[0], minutes = v[1], inc = v[2];
  } else if (scan_numbers(input_line, "level %d %d:%d %d", v) == 4) {
    moves = v[0], minutes = v[1], seconds = v[2], inc = v[3];
  } else {
    return;
  }
  control_moves = moves;
  moves_left = control_moves;
  control_time = saturate(minutes * 60000LL + seconds * 1000LL);
  time_left = control_time;
  increment = saturate(inc * 1000LL);
}

void st_command() {
  int seconds;
  if (scan_numbers(input_line, "st %d", &seconds) != 1) return;
  control_time = saturate(seconds * 1000LL);
  control_moves = 1;
  moves_left = 1;
  increment = 0;
  time_left = control_time;
}

void sd_command() {
  int depth;
  if (scan_numbers(input_line, "sd %d", &depth) != 1) return;
  // Deeper iterations would reach the table's decided and pinned depths.
  const int limit = saturate(depth + 2LL);
  max_depth = limit > 97 ? 97 : limit;
}

void time_command() {
  int centiseconds;
  if (scan_numbers(input_line, "time %d", &centiseconds) != 1) return;
  time_left = saturate(centiseconds * 10LL);
}

void recount_moves_left() {
  const int k = (move_count + (side == WHITE ? 1 : 0)) / 2;
  moves_left = control_moves > 0 ? control_moves - k % control_moves : -k;
}

void set_time_budget() {
  const int m = moves_left >= 1 ? moves_left : 40;
  const int x = saturate(time_left + (m - 1LL) * increment);
#if FLT_EVAL_METHOD == 2
  // The x87 evaluates the double expression in extended precision, with 0.6
  // as its double value; spelled out so the optimiser cannot change it.
  time_budget = static_cast<int>(static_cast<long double>(x) * static_cast<long double>(0.6) /
                                 (static_cast<long double>(m) + 4));
#else
  time_budget = static_cast<int>(static_cast<double>(x) * 0.6 / (static_cast<double>(m) + 4));
#endif
}

// What the GUI and the pipe may add to a move's time on a loaded machine,
// and what a move needs for its root iterations 1 to 3, which always run.
constexpr int FLAG_RESERVE_MS = 100;
constexpr int FIRST_ITERATIONS_MS = 10;

void set_hard_limit() {
  // The budget decides nearly every move; this limit only stops the one
  // iteration that would otherwise lose the game on time. It takes a few
  // times the budget's share of the clock, but never more than leaves the
  // reserve on the clock and the moves still due before the next control
  // their first iterations (an increment pays for those as it comes).
  const long long m = moves_left >= 1 ? moves_left : 40;
  const long long inc = increment;
  const long long cap =
      time_left - FLAG_RESERVE_MS - (m - 1) * (inc < FIRST_ITERATIONS_MS ? FIRST_ITERATIONS_MS - inc : 0);
  const long long share = 3 * (time_left + (m - 1) * inc) / (m + 2);
  const long long limit = share < cap ? share : cap;
  hard_limit = limit < 1 ? 1 : saturate(limit);
}

void charge_clock() {
  const int elapsed = ms_since(search_start);
  time_left = saturate(static_cast<long long>(time_left) - elapsed + increment);
  if (moves_left > INT_MIN) --moves_left;
  if (moves_left == 0) {
    moves_left = control_moves;
    time_left =
        control_moves == 1 ? control_time : saturate(static_cast<long long>(time_left) + control_time);
  }
}

}  // namespace kestrel
