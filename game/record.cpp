#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "board/io.h"
#include "search/search.h"

namespace kestrel {

std::vector<MoveWord> move_list(RING_SIZE);
int move_count = 0;
Snapshot position_ring[RING_SIZE];
int ring_index = 0;

void record_position(int slot) {
  uint8_t* snap = position_ring[slot].cell;
  for (int i = 0; i < 64; ++i) snap[i] = board[i + (i & 0x38)];
  if (!(ep_square & BOARD_MASK)) snap[(ep_square + (ep_square & 7)) >> 1] |= 0x40;
}

void record_move() {
  const MoveWord word = move_to + 256 * move_from;
  if (move_count < static_cast<int>(move_list.size()))
    move_list[move_count] = word;
  else
    move_list.push_back(word);
  ++move_count;
  ring_index = (ring_index + 1) % RING_SIZE;
  record_position(ring_index);
}

void clear_record() {
  move_count = 0;
  ring_index = 0;
  std::memset(position_ring, 0, sizeof position_ring);
}

namespace {

bool third_occurrence() {
  const Snapshot& now = position_ring[ring_index];
  bool armed = false;
  for (int d = 2; d <= 100; d += 2) {
    const Snapshot& then = position_ring[(ring_index - d + RING_SIZE) % RING_SIZE];
    if (std::memcmp(now.cell, then.cell, sizeof now.cell) != 0) continue;
    if (armed) return true;
    armed = true;
  }
  return false;
}

int announce(int code, const char* line) {
  std::fprintf(output, "%s\n", line);
  return code;
}

}  // namespace

int check_game_end(int side_to_move) {
  if (third_occurrence()) return announce(1, "1/2-1/2 {Draw by repetition}");
  move_from = INF;
  const int s = search(side_to_move, -INF, INF, eval, ep_square, REPORT_MODE, 3);
  // The probe's report cannot tell a stalemate, and its score may come from
  // a table entry of another position with the same keys; the rules decide.
  const bool no_move = !has_legal_move(side_to_move, ep_square);
  const bool check = in_check(side_to_move);
  if (no_move && !check) return announce(2, "1/2-1/2 {Stalemate}");
  if (s == 1 - INF && no_move && check)
    return announce(3, side_to_move == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}");
  if (fifty_count >= 100) return announce(4, "1/2-1/2 {Draw by fifty move rule}");
  return 0;
}

void take_back(int n) {
  if (move_count < n) return;
  move_count -= n;
  ring_index = ((ring_index - n) % RING_SIZE + RING_SIZE) % RING_SIZE;
  for (int k = n; k >= 1; --k) std::memset(&position_ring[(ring_index + k) % RING_SIZE], 0, sizeof(Snapshot));
  setup_board();
  for (int j = 0; j < move_count; ++j) {
    move_to = static_cast<int8_t>(move_list[j] & 255);
    move_from = (move_list[j] >> 8) & 255;
    search_start = now_ms();  // for the thinking lines of this search
    play_search();
    side ^= 24;
  }
}

}  // namespace kestrel
