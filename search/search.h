// The search: the one recursive function that chooses, checks, plays and
// reports moves, and run_search, through which every use of it starts. The
// search prints nothing: what it finds goes to the hooks of its request.
#pragma once

#include <climits>
#include <cstdint>

#include "board/board.h"

namespace kestrel {

constexpr int MATE_THRESHOLD = INF - BOARD_MASK;  // 7864: scores beyond are mates or decided
constexpr int PLAY_MODE = 8;
constexpr int REPORT_MODE = NO_SQUARE + 1;  // 129
// The deepest root iteration: deeper ones would store the table's decided
// and pinned depths (98, 99).
constexpr int DEEPEST_ITERATION = 97;

// One node: rates the position on the board for `mover` inside [alpha, beta)
// and returns its score from the mover's view, deepening iteratively inside
// itself until it has completed iteration `depth` (iterations 1 and 2 always
// run). `node_eval` is the running evaluation of the position, `special` its
// e.p. square, the square of a rook that just castled, or NO_SQUARE. `mode`
// is PLAY_MODE at a root that plays a move (the engine's own when move_from
// is INF, else the one in move_from/move_to), REPORT_MODE at a root that
// leaves its best move in move_from/move_to, and at an inner node the
// to-square of the move that led here (NO_SQUARE below a null move); only
// PLAY_MODE has bit 3 set. A root in PLAY_MODE returns beta exactly when it
// played its move. Called directly only by tests; the engine goes through
// run_search.
int search(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth);

// What a listening search is told about the input that has arrived.
enum class Heard {
  NOTHING,
  MOVE_NOW,  // play the best move of the last completed iteration
  STOP,      // abandon the search: no move is played
  HIT,       // pondering: the expected move came, the search is now timed
};
using Listener = Heard (*)();

// Milliseconds from the search's start: no root iteration begins after the
// budget, and the emergency stop ends the one that runs at the hard limit.
struct TimeLimits {
  int budget = INT_MAX;
  int hard = INT_MAX;
};

// The most threads the engine's own searches use.
constexpr int MAX_THREADS = 64;

// The most root moves a search keeps the scores and lines of.
constexpr int MAX_MULTIPV = 16;
// The most moves of a line that a report carries.
constexpr int MAX_LINE = 64;

// A completed iteration of the root, as the request's report hears it: one
// report for each line the search keeps, the best first.
struct Iteration {
  int iteration;       // its number, or DECIDED_DEPTH for a decided score
  int root_iteration;  // the number it ran as
  int score;
  int best_from;
  int best_to;
  uint32_t nodes;
  int ms;         // since the search's clock started (moved by a HIT)
  int search_ms;  // since the search began
  int multipv;    // which line this is: 1 for the best
  int seldepth;   // the deepest ply the search has reached
  // The line the search expects, from the table, the root move first;
  // filled only when the request asks for lines.
  int length;
  const uint8_t* line_from;
  const uint8_t* line_to;
};
using IterationReport = void (*)(const Iteration&);

// The legal moves of the root, for the driver to tell how many the running
// iteration has still to search.
struct RootMoves {
  int count = 0;
  uint8_t from[256] = {};
  uint8_t to[256] = {};
  bool done[256] = {};
  int done_count = 0;
};

// The root moves an engine's search may choose among (UCI's searchmoves,
// xboard's exclude and include); the others are left out.
struct RootFilter {
  int count = 0;
  uint8_t from[256] = {};
  uint8_t to[256] = {};
  bool allows(int f, int t) const {
    for (int i = 0; i < count; ++i)
      if (from[i] == f && to[i] == t) return true;
    return false;
  }
};

// The three uses of the root.
enum class RootUse {
  OWN_MOVE,    // choose and play the engine's move
  GIVEN_MOVE,  // check and play the move given (a typed or replayed move)
  BEST_MOVE,   // report the best move without playing it (hint, end-of-game probe)
};

// One search: what it is for, its limits, and whom it asks and tells.
struct SearchRequest {
  RootUse use = RootUse::OWN_MOVE;
  int from = 0;  // GIVEN_MOVE: the move
  int to = 0;
  int promotion = 0;                  // GIVEN_MOVE: the letter after the squares, if any
  int depth = 3;                      // BEST_MOVE: the iteration it completes
  int max_depth = DEEPEST_ITERATION;  // OWN_MOVE: no root iteration beyond this one
  uint32_t first_node = 0;            // OWN_MOVE: where the node counter starts
  TimeLimits time;                    // OWN_MOVE
  bool limit_nodes = false;           // OWN_MOVE: move at the first look past node_limit
  uint32_t node_limit = 0;
  bool given_start = false;  // the search's clock started at start_ms, not now
  int start_ms = 0;
  // Open-ended (analysis, pondering, UCI's infinite search): when the
  // deepening ends the root plays nothing, unless when_done (which waits)
  // says to play after all.
  bool open_ended = false;
  Listener listener = nullptr;  // asked every 4096 nodes
  Listener when_done = nullptr;
  // A HIT makes the search timed from that moment by these limits; it stays
  // open-ended only with open_after_hit.
  TimeLimits (*on_hit)() = nullptr;
  bool open_after_hit = false;
  IterationReport report = nullptr;  // every completed iteration of an OWN_MOVE or GIVEN_MOVE root
  bool lines = false;                // the reports carry the lines the search expects
  // OWN_MOVE: the root keeps this many best moves with exact scores, and
  // reports a line for each (1: the search as it is without).
  int multipv = 1;
  const RootFilter* filter = nullptr;  // OWN_MOVE: the root moves to choose among, null for all
  // OWN_MOVE: told as each root move's search begins, with its number in
  // the iteration.
  void (*on_root_move)(int from, int to, int number) = nullptr;
  void (*on_promotion)() = nullptr;  // a promotion was played
  RootMoves* root_moves = nullptr;   // counted when set
  // OWN_MOVE: told the move the root is about to play, the best of its last
  // completed iteration, as its final pass begins; may put another root
  // move of that iteration in its place, which must be legal. Null: the
  // best is played.
  void (*choose)(int& from, int& to) = nullptr;
};

enum class Outcome {
  PLAYED,       // the move is on the board
  NO_MOVE,      // the side has no legal move, or the given one is illegal
  INTERRUPTED,  // abandoned for good (Heard::STOP): nothing was played
};

struct SearchResult {
  Outcome outcome = Outcome::NO_MOVE;
  int from = 0;  // the move played or reported
  int to = 0;
  int score = 0;           // a BEST_MOVE root's score
  int start_ms = 0;        // when the search's clock started (moved by a HIT)
  bool moved_now = false;  // told to move before its limits ended it
};

// Runs one search on the game position, with every setting of the search
// back at its default afterwards.
SearchResult run_search(const SearchRequest& request);

// What the running or last search's root has done so far.
struct RootProgress {
  int iteration = 0;  // the iteration in progress
  int completed = 0;  // the last completed iteration, 0 for none
  int best_from = 0;  // its best move
  int best_to = 0;
  int current_from = 0;  // the root move whose search runs, in the iteration in progress
  int current_to = 0;
};
const RootProgress& root_progress();
// How often the emergency stop has ended an iteration since start-up.
uint32_t emergency_stops();
// The threads of the engine's own searches, OWN_MOVE (1 to MAX_THREADS): with
// more than one, helpers search the same root on copies of the game,
// sharing the table; the calling thread listens, reports and plays. One is
// the search as it is without.
void set_search_threads(int threads);
int search_threads();
// The nodes of the search in progress or the last one, every thread's.
uint32_t search_nodes();
// The search's own state back to start-up's.
void reset_search();

}  // namespace kestrel
