/*
 * Handles the line-by-line set-up of a position. begin_edit snapshots the board and turns on
 * editing, after which loop_pass hands each line it takes to edit_line instead of the command
 * table. Pieces go straight onto the board without touching the hash keys, so the closing "."
 * settles both keys against the snapshot.
 */
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/moves.h"

namespace kestrel {

int placed_code(char letter, int colour, int s) {
  const bool white = colour == WHITE;
  switch (letter) {
    case 'K':
      // Squares are 16 * row + file with row 0 at Black's side, so 116 (7 * 16 + 4) is e1 and 4 is
      // e8; a king elsewhere counts as moved.
      return colour + KING + (s == (white ? 116 : 4) ? 0 : MOVED);
    case 'Q':
      return colour + QUEEN;
    case 'R': {
      const bool home = white ? (s == 112 || s == 119) : (s == 0 || s == 7);
      return colour + ROOK + (home ? 0 : MOVED);
    }
    case 'B':
      return colour + BISHOP;
    case 'N':
      return colour + KNIGHT;
    case 'P':
      if (white) return (s >> 4) == 6 ? WHITE + UP_PAWN : WHITE + UP_PAWN + MOVED;
      return (s >> 4) == 1 ? BLACK + DOWN_PAWN : BLACK + DOWN_PAWN + MOVED;
    default:
      return 0;
  }
}

// The edited position must not inherit the old position's table entries.
void rekey(const uint8_t* before) {
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s) || before[s] == game.board[s]) continue;
    // Keys are sums over squares, so only changed squares need adjusting.
    game.hash_key += index_key(game.board[s], s) - index_key(before[s], s);
    game.hash_lock += lock_key(game.board[s], s) - lock_key(before[s], s);
  }
}

void begin_edit() {
  std::memcpy(driver.edit_before, game.board, sizeof driver.edit_before);
  driver.edit_colour = WHITE;
  driver.editing = true;
  // Left set, this flag would keep refusing moves after the edit.
  driver.position_illegal = false;
}

void edit_line() {
  const char* line = driver.input_line;
  const char c0 = line[0];
  if (c0 == '.') {
    driver.editing = false;
    rekey(driver.edit_before);
    // The game begins again here: take-back replays from this position.
    start_record_here();
  } else if (c0 == '#') {
    clear_squares();
  } else if (c0 == 'c') {
    driver.edit_colour = opponent(driver.edit_colour);
  } else if (c0 != 0 && line[1] >= 'a' && line[1] <= 'h' && line[2] >= '1' && line[2] <= '8') {
    const int s = square_of(line[1], line[2]);
    const int code = placed_code(c0, driver.edit_colour, s);
    // Code 0, an unknown letter, leaves the square as it was.
    if (code) game.board[s] = static_cast<uint8_t>(code);
  }
}

}  // namespace kestrel
