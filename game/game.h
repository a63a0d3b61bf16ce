// The game record: the moves played, the ring of position snapshots,
// end-of-game detection with its result lines, and take-back by replay.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel {

// to + 256 * from.
using MoveWord = int;

// The 64 squares a8..h1, full codes; 0x40 added on the e.p. square.
struct Snapshot {
  uint8_t cell[64];
};

constexpr int RING_SIZE = 1024;

// The game record, empty as at start-up.
struct GameRecord {
  // Every move of the game; grows past its first 1024 words for long games.
  std::vector<MoveWord> move_list = std::vector<MoveWord>(RING_SIZE);
  int move_count = 0;
  Snapshot position_ring[RING_SIZE] = {};  // slot ring_index: the newest position
  int ring_index = 0;
};
extern GameRecord record;

void record_position(int slot);
// Appends move_from/move_to, advances the ring and records the position.
void record_move();
// How a game has ended, if it has.
enum class GameEnd : int { NONE = 0, REPETITION = 1, STALEMATE = 2, MATE = 3, FIFTY_MOVES = 4 };
// Tests, in this order, for a repetition, a stalemate, a mate and the fifty
// moves, and writes the result line of the first that holds.
GameEnd check_game_end(int side_to_move);
// Takes back n moves by replaying the rest from the initial position.
void take_back(int n);
// Empties the record for a new game.
void clear_record();

}  // namespace kestrel
