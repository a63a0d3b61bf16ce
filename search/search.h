// The search: the transposition table, the move walk with make and unmake,
// incremental scores and keys, and the one recursive search that chooses,
// checks, plays and reports moves.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"

namespace kestrel {

constexpr int MATE_THRESHOLD = INF - BOARD_MASK;  // 7864
constexpr int DECIDED_DEPTH = 98;
constexpr int PINNED_DEPTH = 99;
constexpr int PLAY_MODE = 8;
constexpr int REPORT_MODE = NO_SQUARE + 1;  // 129
constexpr int PLAIN_MOVE_FLAG = 128;
constexpr int LOWER_BOUND_FLAG = 8;
constexpr int UPPER_BOUND_FLAG = 128;

// 4 + 4 + 1 + 1 + 1 bytes, padded to 12 by the alignment of the two ints.
struct TransEntry {
  int32_t key;         // hash_lock of the stored position
  int32_t score;       // final score of the stored iteration; 0 when pinned
  uint8_t from_flags;  // best from-square + LOWER/UPPER_BOUND_FLAG
  uint8_t to_flags;    // best to-square + PLAIN_MOVE_FLAG
  int8_t depth;        // stored iteration, DECIDED_DEPTH or PINNED_DEPTH
};
static_assert(sizeof(TransEntry) == 12);

extern TransEntry* trans_table;
extern int trans_mask;

// Allocates a zeroed table of 2^log2_entries entries (clamped to 0..30),
// halving the size until the allocation succeeds. Returns the entry count.
uint32_t allocate_table(int log2_entries);
// Empties the table, keeping its size.
void clear_table();

inline TransEntry& table_slot(int mover, int special) {
  return trans_table[(game.hash_key + static_cast<uint32_t>(mover) * static_cast<uint32_t>(special)) &
                     static_cast<uint32_t>(trans_mask)];
}

// Whether a slot may be trusted by a node searching in [alpha, beta).
inline bool trusted(const TransEntry& e, int mode, int alpha, int beta) {
  return e.key == static_cast<int32_t>(game.hash_lock) && (mode & 8) == 0 &&
         (e.score < alpha || (e.from_flags & LOWER_BOUND_FLAG)) &&
         (e.score >= beta || (e.from_flags & UPPER_BOUND_FLAG));
}

// Writes an iteration's result unless the slot is pinned or deeper than decided.
void store(TransEntry& e, int iteration, int h, int best_from, int best_to, int alpha, int beta);

// One pseudo-move as the walk offers it.
struct Move {
  int from;
  int code;  // the moving piece's code before the move
  int type;
  int to;
  int v;  // direction step that produced the target
  int capture_square;
  int captured;
  int child_special;
  int rook_from;
  bool hash;  // offered first as the pending hash move
};

// The walk's targets for `mover` from `scan_start`, in the order the search
// meets them (no hash move); castle_hits counts the castling-test hits.
std::vector<Move> walk_moves(int mover, int special, int scan_start, int* castle_hits = nullptr);

void make_move(const Move& m);
void unmake_move(const Move& m, int mover);

// Capture value of a move as made (with the pawn's code increment).
int capture_value(const Move& m);
// Positional part of a made move's score.
int positional(const Move& m, int mover);
// Updates hash_key and hash_lock for a made move.
void update_keys(const Move& m);

// Whether `mover`, to move with `special`, reaches a king or (after a
// castling) a square of the castling: what makes the search call the
// previous move illegal.
bool refutes(int mover, int special);
// Whether `mover` has a move after which no reply captures its king or
// reaches a square of its castling. Changes nothing.
bool has_legal_move(int mover, int special);
// Whether the opponent, moving now, could capture a king of `mover`.
bool in_check(int mover);

int search(int mover, int alpha, int beta, int node_eval, int special, int mode, int depth);

// What the driver sets for the searches, with a freshly started engine's
// values.
struct SearchLimits {
  int post = 0;          // 1: the engine's root prints a thinking line per iteration
  int max_depth = 97;    // iteration limit of the engine's search
  int search_start = 0;  // now_ms when the current search began
  int time_budget = 0;   // no root iteration begins after this many milliseconds
  int hard_limit = 0;    // the emergency stop fires after this many milliseconds
};
extern SearchLimits limits;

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
};
extern SearchRun search_run;

// A PLAY_MODE root on the game position: plays the engine's move (move_from
// = INF) or the requested move. Returns whether a move was played.
bool play_search();
// A REPORT_MODE root on the game position; the move lands in move_from/move_to.
int report_search(int depth);

}  // namespace kestrel
