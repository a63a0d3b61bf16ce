// Playing below full strength: a level's shallower search with fewer
// nodes, which keeps several root moves with exact scores, and a choice
// among the best of them weighted by their scores, drawn from the game's
// seed. The search itself is the full-strength one: only the request's
// limits, its lines and the move its final pass plays change.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "control/control.h"

namespace kestrel {

namespace {

// The levels from the weakest up: each row holds the values that played at
// its rating in the calibration games (doc/strength.md), but the top one,
// just below full strength, which was not measured; a rating between two
// rows gets the values between them. Depth 3 at the weakest: the earlier
// table's depth 2 took a knight left hanging only about half the time, and
// its 750, of depth 3 already, measured about 500.
struct LevelRow {
  int elo;
  int depth;
  int kilonodes;
  int lines;
  int window;
  int spread;
};
constexpr LevelRow LEVELS[] = {
    {MIN_ELO, 3, 38, 6, 175, 61},  //
    {900, 4, 62, 6, 180, 64},      //
    {1200, 4, 97, 5, 98, 35},      //
    {1500, 6, 430, 4, 49, 16},     //
    {1700, 7, 800, 3, 30, 10},     //
    {FULL_ELO - 1, 9, 2000, 2, 15, 5},
};

// From a towards b by num / den, rounded to the nearest.
int between(int a, int b, int num, int den) {
  const long long d = static_cast<long long>(b - a) * num;
  return a + static_cast<int>(d >= 0 ? (d + den / 2) / den : -((-d + den / 2) / den));
}

// e^-x for x = i / 16, in units of 2^-16, from i = 0 (65536) to 255
// (about 0.007, which rounds to 0), computed by its series.
constexpr double exp_minus(double x) {
  double term = 1, sum = 1;
  for (int k = 1; k < 200; ++k) {
    term *= -x / k;
    sum += term;
  }
  return sum;
}
struct WeightTable {
  uint32_t w[256] = {};
  constexpr WeightTable() {
    for (int i = 0; i < 256; ++i) w[i] = static_cast<uint32_t>(exp_minus(i / 16.0) * 65536 + 0.5);
  }
};
constexpr WeightTable WEIGHTS;

// A root move's weight when it scores `below` centipawns under the best.
uint32_t weight(int below, int spread) {
  const long long i = static_cast<long long>(below) * 16 / spread;
  return i < 256 ? WEIGHTS.w[i] : 0;
}

// The game's stream of choices: splitmix64, a 64-bit state on every target.
uint64_t state = 0;
bool seeded = false;
uint32_t games = 0;  // seeds drawn from the clock, so that two in one millisecond differ

uint64_t next_random() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The best root moves of the last completed iteration from the third on,
// best first, as the search reported them.
struct Kept {
  int count = 0;
  int score[MAX_MULTIPV] = {};
  int from[MAX_MULTIPV] = {};
  int to[MAX_MULTIPV] = {};
};
Kept kept;
Level playing;
// The driver's own report and the lines it asked for: it hears those, as
// it would at full strength.
IterationReport driver_report = nullptr;
int driver_lines = 1;

void keep_line(const Iteration& it) {
  if (it.root_iteration >= 3) {
    if (it.multipv == 1) kept.count = 0;
    if (kept.count < MAX_MULTIPV) {
      kept.score[kept.count] = it.score;
      kept.from[kept.count] = it.best_from;
      kept.to[kept.count++] = it.best_to;
    }
  }
  if (driver_report && it.multipv <= driver_lines) driver_report(it);
}

// A mate the search sees is played, and so is the best defence of a lost
// position; otherwise each kept move within the window may be played, with
// its weight.
void choose(int& from, int& to) {
  const uint64_t draw = next_random();
  if (kept.count == 0) return;
  const int best = kept.score[0];
  if (best > MATE_THRESHOLD || best < -MATE_THRESHOLD) return;
  uint64_t total = 0;
  uint32_t w[MAX_MULTIPV] = {};
  for (int i = 0; i < kept.count; ++i) {
    const int below = best - kept.score[i];
    if (kept.score[i] < -MATE_THRESHOLD || below > playing.window) continue;
    w[i] = weight(below, playing.spread);
    total += w[i];
  }
  if (total == 0) return;
  uint64_t r = draw % total;
  for (int i = 0; i < kept.count; ++i) {
    if (r < w[i]) {
      from = kept.from[i];
      to = kept.to[i];
      return;
    }
    r -= w[i];
  }
}

}  // namespace

Level level_of(int elo) {
  elo = std::clamp(elo, MIN_ELO, FULL_ELO - 1);
  size_t i = 0;
  while (i + 2 < std::size(LEVELS) && elo >= LEVELS[i + 1].elo) ++i;
  const LevelRow& a = LEVELS[i];
  const LevelRow& b = LEVELS[i + 1];
  const int num = elo - a.elo, den = b.elo - a.elo;
  Level level;
  level.depth = between(a.depth, b.depth, num, den);
  level.nodes = static_cast<uint32_t>(between(a.kilonodes, b.kilonodes, num, den)) * 1000;
  level.lines = between(a.lines, b.lines, num, den);
  level.window = between(a.window, b.window, num, den);
  level.spread = between(a.spread, b.spread, num, den);
  return level;
}

bool strength_limited() { return control.limit_strength && control.elo < FULL_ELO; }

void set_seed(uint32_t seed) {
  control.seed = seed;
  seeded = true;
  // From the clock: its nanoseconds, the games drawn so far, and where this
  // process's stack lies, so that two engines started at once differ too.
  const int here = 0;
  state = seed ? seed
               : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(++games) << 48) ^ reinterpret_cast<uintptr_t>(&here);
  // A few draws so that neighbouring seeds part at once.
  for (int i = 0; i < 4; ++i) next_random();
}

SearchResult run_own_search(SearchRequest r) {
  if (!strength_limited() || r.use != RootUse::OWN_MOVE) return run_search(r);
  if (!seeded) set_seed(control.seed);  // a fresh engine's first game
  playing = level_of(control.elo);
  r.max_depth = std::min(r.max_depth, playing.depth + 2);  // the root runs depth + 2 iterations
  if (!r.limit_nodes || r.node_limit > playing.nodes) {
    r.limit_nodes = true;
    r.node_limit = playing.nodes;
  }
  driver_report = r.report;
  driver_lines = r.multipv;
  r.report = keep_line;
  r.multipv = std::max(r.multipv, playing.lines);
  r.choose = choose;
  kept = Kept{};
  const SearchResult result = run_search(r);
  driver_report = nullptr;
  return result;
}

}  // namespace kestrel
