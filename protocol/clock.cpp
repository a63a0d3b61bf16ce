#include <cfloat>
#include <climits>
#include <cstdint>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/search.h"

namespace kestrel {

namespace {

int saturate(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

}  // namespace

void level_command() {
  int v[4];
  int moves, minutes, seconds = 0, inc;
  if (scan_numbers(driver.input_line, "level %d %d %d", v) == 3) {
    moves = v[0], minutes = v[1], inc = v[2];
  } else if (scan_numbers(driver.input_line, "level %d %d:%d %d", v) == 4) {
    moves = v[0], minutes = v[1], seconds = v[2], inc = v[3];
  } else {
    return;
  }
  driver.control_moves = moves;
  driver.moves_left = driver.control_moves;
  driver.control_time = saturate(minutes * 60000LL + seconds * 1000LL);
  driver.time_left = driver.control_time;
  driver.increment = saturate(inc * 1000LL);
}

void st_command() {
  int seconds;
  if (scan_numbers(driver.input_line, "st %d", &seconds) != 1) return;
  driver.control_time = saturate(seconds * 1000LL);
  driver.control_moves = 1;
  driver.moves_left = 1;
  driver.increment = 0;
  driver.time_left = driver.control_time;
}

void sd_command() {
  int depth;
  if (scan_numbers(driver.input_line, "sd %d", &depth) != 1) return;
  const int limit = saturate(depth + 2LL);
  limits.max_depth = limit > DEEPEST_ITERATION ? DEEPEST_ITERATION : limit;
}

void time_command() {
  int centiseconds;
  if (scan_numbers(driver.input_line, "time %d", &centiseconds) != 1) return;
  driver.time_left = saturate(centiseconds * 10LL);
}

void recount_moves_left() {
  const int k = (record.move_count + (game.side == WHITE ? 1 : 0)) / 2;
  driver.moves_left = driver.control_moves > 0 ? driver.control_moves - k % driver.control_moves : -k;
}

void set_time_budget() {
  const int m = driver.moves_left >= 1 ? driver.moves_left : 40;
  const int x = saturate(driver.time_left + (m - 1LL) * driver.increment);
#if FLT_EVAL_METHOD == 2
  // The x87 evaluates the double expression in extended precision, with 0.6
  // as its double value; spelled out so the optimiser cannot change it.
  limits.time_budget = static_cast<int>(static_cast<long double>(x) * static_cast<long double>(0.6) /
                                        (static_cast<long double>(m) + 4));
#else
  limits.time_budget = static_cast<int>(static_cast<double>(x) * 0.6 / (static_cast<double>(m) + 4));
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
  const long long m = driver.moves_left >= 1 ? driver.moves_left : 40;
  const long long inc = driver.increment;
  const long long left = driver.time_left;
  const long long cap =
      left - FLAG_RESERVE_MS - (m - 1) * (inc < FIRST_ITERATIONS_MS ? FIRST_ITERATIONS_MS - inc : 0);
  // 3 * x / (m + 2), in steps that stay inside 64 bits for any clock.
  const long long x = left + (m - 1) * inc;
  const long long share = 3 * (x / (m + 2)) + 3 * (x % (m + 2)) / (m + 2);
  const long long limit = share < cap ? share : cap;
  limits.hard_limit = limit < 1 ? 1 : saturate(limit);
}

void charge_clock() {
  const int elapsed = ms_since(limits.search_start);
  driver.time_left = saturate(static_cast<long long>(driver.time_left) - elapsed + driver.increment);
  if (driver.moves_left > INT_MIN) --driver.moves_left;
  if (driver.moves_left == 0) {
    driver.moves_left = driver.control_moves;
    driver.time_left = driver.control_moves == 1
                           ? driver.control_time
                           : saturate(static_cast<long long>(driver.time_left) + driver.control_time);
  }
}

}  // namespace kestrel
