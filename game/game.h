// The game record: the moves played, the ring of position snapshots,
// end-of-game detection with its result lines, and take-back by replay.
#pragma once

#include <cstdint>
#include <vector>

#include "search/search.h"

namespace kestrel {

// to + 256 * from.
using MoveWord = int;

// The 64 squares a8..h1, full codes; 0x40 added on the e.p. square.
struct Snapshot {
  uint8_t cell[64];
};

constexpr int RING_SIZE = 1024;
// Half-moves without a pawn move or a capture that make a draw, and the
// farthest back a repetition is looked for.
constexpr int FIFTY_MOVE_PLIES = 100;

// The keys of a position and what else picks its table slot.
struct PositionKeys {
  uint32_t key = 0;
  uint32_t lock = 0;
  int side = 0;
  int special = 0;
};

// Where the game began, for take-back to replay from: the initial position,
// or the one "edit" or "setboard" set up.
struct StartPosition {
  bool set_up = false;        // false: the initial position
  int first_move = 0;         // the moves of move_list before this one came before the set-up
  uint8_t squares[128] = {};  // the board's cells; only the 64 squares count
  int side = 0;
  int ep_square = 0;
  int fifty_count = 0;
  int eval = 0;
  int phase = 0;
  PositionKeys keys;  // with which the game began
};

// The game record, empty as at start-up.
struct GameRecord {
  // Every move of the game; grows past its first 1024 words for long games.
  std::vector<MoveWord> move_list = std::vector<MoveWord>(RING_SIZE);
  // The letter of each move's under-promotion (n, b, r), 0 for every other
  // move, so that take-back plays it again.
  std::vector<char> promotions = std::vector<char>(RING_SIZE);
  int move_count = 0;
  Snapshot position_ring[RING_SIZE] = {};  // slot ring_index: the newest position
  int ring_index = 0;
  // The slots that hold positions of this game, the newest among them: the
  // one it began with and one a move since, at most the whole ring.
  int positions = 0;
  StartPosition start;
  std::vector<PositionKeys> reached = std::vector<PositionKeys>(RING_SIZE);  // after each move
};
extern GameRecord record;

void record_position(int slot);
// Appends move_from/move_to with the promotion letter it was given,
// advances the ring and records the position.
void record_move(int promotion = 0);
// How a game has ended, if it has.
enum class GameEnd : int { NONE = 0, REPETITION = 1, STALEMATE = 2, MATE = 3, FIFTY_MOVES = 4 };
// Tests the position just recorded, the game's side to move, in this order,
// for a repetition, a stalemate, a mate and the fifty moves; the driver
// announces the result.
GameEnd game_end();
// Takes back n moves by replaying the rest from where the game began, each
// move searched as `replay` asks (its hooks; the move is filled in). The
// rebuilt positions get the keys they had when first reached, so the
// table's entries for them are found again, and the positions taken back
// lose the pin that playing a move there gave them.
void take_back(int n, SearchRequest replay);
// Empties the record for a new game from the initial position, which is on
// the board; it is the game's first position.
void clear_record();
// The game goes on from the position on the board, set up by hand: it is the
// first position of the game from now on, and take-back replays the moves
// from here and goes no further back.
void start_record_here();

}  // namespace kestrel
