// The search: the one recursive function that chooses, checks, plays and
// reports moves, and the limits the driver sets for it.
#pragma once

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
// played its move.
int search(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth);

// What the driver sets for the searches, with a freshly started engine's
// values.
struct SearchLimits {
  int post = 0;                       // 1: the engine's root prints a thinking line per iteration
  int max_depth = DEEPEST_ITERATION;  // iteration limit of the engine's search
  int search_start = 0;               // now_ms when the current search began
  int time_budget = 0;                // no root iteration begins after this many milliseconds
  int hard_limit = 0;                 // the emergency stop fires after this many milliseconds
};
extern SearchLimits limits;

// What a listening search is told by the driver, which looks at the input
// that has arrived.
enum class Heard {
  NOTHING,
  MOVE_NOW,  // play the best move of the last completed iteration
  STOP,      // abandon the search: no move is played
};
using Listener = Heard (*)();
// Reports a completed root iteration instead of the thinking line:
// iteration (DECIDED_DEPTH for a decided score), score, best move.
using IterationReport = void (*)(int iteration, int score, int best_from, int best_to);

// When the root prints its thinking lines: while post is on, always (the
// analysis), or never (pondering, until the opponent's move comes).
enum class Thinking { POST, ALWAYS, NEVER };

// The legal moves of the root, for the driver to tell how many the running
// iteration has still to search.
struct RootMoves {
  int count = 0;
  uint8_t from[256] = {};
  uint8_t to[256] = {};
  bool done[256] = {};
  int done_count = 0;
};

// The state of the search in progress.
struct SearchRun {
  bool root_played = false;  // a PLAY_MODE root has played its move
  // The emergency stop: armed by the engine's own search from its fourth
  // root iteration on; once the hard limit has passed, every node returns at
  // once and the root plays the move of its last completed iteration.
  bool stop_armed = false;
  bool abandoned = false;
  uint32_t stops_fired = 0;  // since start-up
  int ply = 0;               // distance from the root
  // The engine's own search listens: the driver's listener runs at the same
  // node interval as the emergency stop's clock test.
  Listener listener = nullptr;
  bool move_now = false;     // asked to move before the stop was armed: at the next iteration
  bool interrupted = false;  // abandoned for good: the root returns without playing
  // Analysis and pondering: when the deepening ends the root plays nothing,
  // unless `when_done` (pondering) says to play after all.
  bool open_ended = false;
  Listener when_done = nullptr;
  Thinking thinking = Thinking::POST;
  IterationReport report = nullptr;  // set: it reports the iterations shown instead of the thinking lines
  bool kibitz = true;                // "tellics kibitz promotion" when a promotion is played
  // What the engine's root has found so far, for the driver to report.
  int root_iteration = 0;  // the iteration in progress
  int root_completed = 0;  // the last completed iteration, 0 for none
  int root_best_from = 0;  // its best move
  int root_best_to = 0;
  RootMoves* root_moves = nullptr;  // counted when set
};
extern SearchRun search_run;

// A PLAY_MODE root on the game position: plays the engine's move (move_from
// = INF) or the requested move. Returns whether a move was played.
bool play_search();
// A REPORT_MODE root on the game position; the move lands in move_from/move_to.
int report_search(int depth);

}  // namespace kestrel
