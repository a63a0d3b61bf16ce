// The engine's clock as a value: the time budget and the hard limit of a
// search, from the numbers the protocol gives.
#include <cfloat>

#include "control/control.h"
#include "control/words.h"

namespace kestrel {

namespace {

// What the GUI and the pipe may add to a move's time on a loaded machine,
// and what a move needs for its root iterations 1 to 3, which always run.
constexpr int FLAG_RESERVE_MS = 100;
constexpr int FIRST_ITERATIONS_MS = 10;

// Without a move count the clock is shared as if 40 moves were left.
constexpr int MOVES_WITHOUT_CONTROL = 40;

int moves_counted(const Clock& clock) {
  return clock.moves_left >= 1 ? clock.moves_left : MOVES_WITHOUT_CONTROL;
}

}  // namespace

int time_budget(const Clock& clock) {
  const int m = moves_counted(clock);
  const int x = saturate(clock.time_left + (m - 1LL) * clock.increment);
#if FLT_EVAL_METHOD == 2
  // The x87 evaluates the double expression in extended precision, with 0.6
  // as its double value; spelled out so the optimiser cannot change it.
  return static_cast<int>(static_cast<long double>(x) * static_cast<long double>(0.6) /
                          (static_cast<long double>(m) + 4));
#else
  return static_cast<int>(static_cast<double>(x) * 0.6 / (static_cast<double>(m) + 4));
#endif
}

int hard_limit(const Clock& clock) {
  // The budget decides nearly every move; this limit only stops the one
  // iteration that would otherwise lose the game on time. It takes a few
  // times the budget's share of the clock, but never more than leaves the
  // reserve on the clock and the moves still due before the next control
  // their first iterations (an increment pays for those as it comes).
  const long long m = moves_counted(clock);
  const long long inc = clock.increment;
  const long long left = clock.time_left;
  const long long cap =
      left - FLAG_RESERVE_MS - (m - 1) * (inc < FIRST_ITERATIONS_MS ? FIRST_ITERATIONS_MS - inc : 0);
  // 3 * x / (m + 2), in steps that stay inside 64 bits for any clock.
  const long long x = left + (m - 1) * inc;
  const long long share = 3 * (x / (m + 2)) + 3 * (x % (m + 2)) / (m + 2);
  const long long limit = share < cap ? share : cap;
  return limit < 1 ? 1 : saturate(limit);
}

TimeLimits time_limits(const Clock& clock) { return {time_budget(clock), hard_limit(clock)}; }

}  // namespace kestrel
