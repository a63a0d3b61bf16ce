// kestrel-bench: a fixed search workload whose total node count is a
// signature of the search. Every position is searched as in a freshly started
// engine, then one self-play game is played; the last line is
// "Nodes searched: N".
//
// Usage: kestrel-bench [quick] [N] [threads T]
//   quick:     the reduced workload, shallower
//   N:         a table of 2^N entries instead of the built-in size (the node
//              counts, and so the signature, hold for the built-in size only)
//   threads T: every search with T threads, timed by the wall clock, its
//              nodes those of every thread (the signature holds for one)
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/positions.h"
#include "bench/setup.h"
#include "board/board.h"
#include "search/search.h"
#include "xboard/driver.h"

#ifndef KESTREL_BENCH_TABLE
#define KESTREL_BENCH_TABLE 20
#endif

namespace kestrel::bench {
namespace {

constexpr int POSITION_DEPTH = 6;
constexpr int GAME_DEPTH = 5;
constexpr int GAME_PLIES = 60;
// "quick" is the same workload this many plies shallower.
constexpr int QUICK_REDUCTION = 2;
// Never reached: depth, not the clock, ends every search.
const char* const LIMITS = "st 1000000\n";

struct Totals {
  uint64_t nodes = 0;
  double ms = 0;
};

// Set by "threads T": searches with several threads are timed by the wall
// clock, as the CPU time adds up every thread's.
bool wall_clock = false;

// The process's CPU time: on a busy machine it still measures the search,
// where the wall clock would also count the time others had the core.
double cpu_ms() {
  timespec t;
  clock_gettime(wall_clock ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One engine move by "go"; returns its answers, adds its nodes and time.
std::string timed_go(Totals& t, uint32_t& move_nodes, double& move_ms) {
  const double start = cpu_ms();
  const std::string answers = run_session("go\n").output;
  move_ms = cpu_ms() - start;
  move_nodes = search_nodes();
  t.nodes += move_nodes;
  t.ms += move_ms;
  return answers;
}

// The engine's move in its answers, or "" when it did not move.
std::string played_move(const std::string& answers) {
  const size_t at = answers.find("move ");
  return at == std::string::npos ? "" : answers.substr(at + 5, 4);
}

bool run_positions(int reduction, Totals& t) {
  int index = 0;
  for (const Position& p : POSITIONS) {
    const int depth = (p.depth ? p.depth : POSITION_DEPTH) - reduction;
    const std::string sd = "sd " + std::to_string(depth) + "\n";
    const std::string setup = run_session(position_script(p.setup) + LIMITS + sd).output;
    if (rejected(setup)) {
      std::fprintf(stderr, "position %s: the engine rejected its setup:\n%s", p.name, setup.c_str());
      return false;
    }
    uint32_t n;
    double ms;
    const std::string answers = timed_go(t, n, ms);
    std::printf("%3d %-24s sd %-2d %-4s %10u nodes %8.1f ms\n", ++index, p.name, depth,
                played_move(answers).c_str(), n, ms);
  }
  return true;
}

void run_game(int depth, Totals& t) {
  run_session("new\n" + std::string(LIMITS) + "sd " + std::to_string(depth) + "\n");
  std::printf("self-play game at sd %d:\n", depth);
  for (int ply = 1; ply <= GAME_PLIES; ++ply) {
    uint32_t n;
    double ms;
    const std::string answers = timed_go(t, n, ms);
    const std::string move = played_move(answers);
    std::printf("%3d %-4s %10u nodes %8.1f ms\n", ply, move.c_str(), n, ms);
    // The loop clears engine_side when the game ends or the engine resigns.
    if (move.empty() || xboard.engine_side == 0) break;
  }
}

}  // namespace
}  // namespace kestrel::bench

int main(int argc, char** argv) {
  using namespace kestrel;
  using namespace kestrel::bench;
  bool quick = false;
  int table = KESTREL_BENCH_TABLE;
  bool table_given = false;
  int threads = 1;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const long n = std::strtol(argv[i], &end, 10);
    char* threads_end = nullptr;
    const long t = i + 1 < argc ? std::strtol(argv[i + 1], &threads_end, 10) : 0;
    if (!quick && std::strcmp(argv[i], "quick") == 0 && !table_given && !wall_clock) {
      quick = true;
    } else if (!table_given && !wall_clock && *argv[i] && !*end && n >= 0 && n <= 30) {
      table = static_cast<int>(n);
      table_given = true;
    } else if (!wall_clock && std::strcmp(argv[i], "threads") == 0 && i + 1 < argc && *argv[i + 1] &&
               !*threads_end && t >= 1 && t <= MAX_THREADS) {
      threads = static_cast<int>(t);
      wall_clock = true;
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: kestrel-bench [quick] [N] [threads T]   (a table of 2^N entries, 0 to 30; "
                   "1 to %d threads)\n",
                   MAX_THREADS);
      return 2;
    }
  }
  const int reduction = quick ? QUICK_REDUCTION : 0;
  engine_start(std::to_string(table).c_str());
  // Every search of the run, as a "cores" line sets them.
  set_search_threads(threads);
  std::printf("kestrel-bench: table 2^%d entries, positions at sd %d (endgames deeper), game at sd %d\n",
              table, POSITION_DEPTH - reduction, GAME_DEPTH - reduction);
  if (wall_clock) std::printf("threads: %d, timed by the wall clock\n", threads);
  Totals t;
  if (!run_positions(reduction, t)) return 1;
  run_game(GAME_DEPTH - reduction, t);
  std::printf("Total nodes: %llu\n", static_cast<unsigned long long>(t.nodes));
  std::printf("Total time: %.0f ms (%s)\n", t.ms, wall_clock ? "wall clock" : "CPU");
  std::printf("Nodes/second: %.0f\n", t.ms > 0 ? t.nodes * 1000.0 / t.ms : 0.0);
  std::printf("Nodes searched: %llu\n", static_cast<unsigned long long>(t.nodes));
  return 0;
}
