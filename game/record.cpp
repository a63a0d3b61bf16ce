#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "search/moves.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

GameRecord record;

void record_position(int slot) {
  uint8_t* snap = record.position_ring[slot].cell;
  for (int i = 0; i < 64; ++i) snap[i] = game.board[i + (i & 0x38)];
  if (!(game.ep_square & BOARD_MASK)) snap[(game.ep_square + (game.ep_square & 7)) >> 1] |= 0x40;
}

void record_move(int promotion) {
  const MoveWord word = game.move_to + 256 * game.move_from;
  const char letter =
      promotion == 'n' || promotion == 'b' || promotion == 'r' ? static_cast<char>(promotion) : 0;
  if (record.move_count < static_cast<int>(record.move_list.size())) {
    record.move_list[record.move_count] = word;
    record.promotions[record.move_count] = letter;
  } else {
    record.move_list.push_back(word);
    record.promotions.push_back(letter);
  }
  const PositionKeys keys{game.hash_key, game.hash_lock, game.side, game.ep_square};
  if (record.move_count < static_cast<int>(record.reached.size()))
    record.reached[record.move_count] = keys;
  else
    record.reached.push_back(keys);
  ++record.move_count;
  record.ring_index = (record.ring_index + 1) % RING_SIZE;
  record_position(record.ring_index);
  if (record.positions < RING_SIZE) ++record.positions;
}

void clear_record() {
  record.move_count = 0;
  record.ring_index = 0;
  std::memset(record.position_ring, 0, sizeof record.position_ring);
  record.start = StartPosition{};
  record.start.keys = {game.hash_key, game.hash_lock, game.side, game.ep_square};
  record_position(0);
  record.positions = 1;
}

void start_record_here() {
  StartPosition& start = record.start;
  start.set_up = true;
  start.first_move = record.move_count;
  std::memcpy(start.squares, game.board, sizeof start.squares);
  start.side = game.side;
  start.ep_square = game.ep_square;
  start.fifty_count = game.fifty_count;
  start.eval = game.eval;
  start.phase = game.phase;
  start.keys = {game.hash_key, game.hash_lock, game.side, game.ep_square};
  // Positions before the set-up belong to another game.
  record_position(record.ring_index);
  record.positions = 1;
}

namespace {

// The newest position stands twice more among the 50 positions with the same
// side to move 2 to 100 half-moves back that the game has reached.
bool third_occurrence() {
  const Snapshot& now = record.position_ring[record.ring_index];
  bool armed = false;
  for (int d = 2; d <= FIFTY_MOVE_PLIES && d < record.positions; d += 2) {
    const Snapshot& then = record.position_ring[(record.ring_index - d + RING_SIZE) % RING_SIZE];
    if (std::memcmp(now.cell, then.cell, sizeof now.cell) != 0) continue;
    if (armed) return true;
    armed = true;
  }
  return false;
}

// The position the game began in, as the replay of take-back needs it; the
// keys go on from where they are, as after every take-back.
void restart_game() {
  const StartPosition& start = record.start;
  setup_board();
  if (!start.set_up) return;
  for (int s = 0; s < 128; ++s)
    if (on_board(s)) game.board[s] = start.squares[s];
  game.side = start.side;
  game.ep_square = start.ep_square;
  game.fifty_count = start.fifty_count;
  game.eval = start.eval;
  game.phase = start.phase;
}

}  // namespace

GameEnd game_end() {
  if (third_occurrence()) return GameEnd::REPETITION;
  SearchRequest probe;
  probe.use = RootUse::BEST_MOVE;
  probe.depth = 3;
  const int s = run_search(probe).score;
  // The probe's report cannot tell a stalemate, and its score may come from
  // a table entry of another position with the same keys; the rules decide.
  const bool no_move = !has_legal_move(game.side, game.ep_square);
  const bool check = in_check(game.side);
  if (no_move && !check) return GameEnd::STALEMATE;
  if (s == 1 - INF && no_move && check) return GameEnd::MATE;
  if (game.fifty_count >= FIFTY_MOVE_PLIES) return GameEnd::FIFTY_MOVES;
  return GameEnd::NONE;
}

void take_back(int n, SearchRequest replay) {
  if (record.move_count - record.start.first_move < n) return;
  const int count = record.move_count;
  record.move_count -= n;
  record.positions -= n;
  record.ring_index = ((record.ring_index - n) % RING_SIZE + RING_SIZE) % RING_SIZE;
  for (int k = n; k >= 1; --k)
    std::memset(&record.position_ring[(record.ring_index + k) % RING_SIZE], 0, sizeof(Snapshot));
  restart_game();
  game.hash_key = record.start.keys.key;
  game.hash_lock = record.start.keys.lock;
  // The positions in which the moves taken back were played lose the pin
  // that playing them gave: the game has not moved there (the replay pins
  // the positions of the moves that stay again).
  for (int j = record.move_count; j < count; ++j) {
    const PositionKeys& p = j == record.start.first_move ? record.start.keys : record.reached[j - 1];
    unpin(p.key, p.lock, p.side, p.special);
  }
  replay.use = RootUse::GIVEN_MOVE;
  for (int j = record.start.first_move; j < record.move_count; ++j) {
    replay.to = record.move_list[j] & 255;
    replay.from = (record.move_list[j] >> 8) & 255;
    replay.promotion = record.promotions[j];
    run_search(replay);
    game.side = opponent(game.side);
  }
}

}  // namespace kestrel
