// Edit mode: "edit" begins it, and every line up to one beginning with "."
// places pieces; it prints nothing, not even for lines it cannot read.
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "xboard/driver.h"

namespace kestrel {

void begin_edit() {
  std::memcpy(xboard.edit_before, game.board, sizeof xboard.edit_before);
  xboard.edit_colour = WHITE;
  xboard.editing = true;
  control.position_illegal = false;
}

void edit_line() {
  const char* line = xboard.line.text.c_str();
  const char c0 = line[0];
  if (c0 == '.') {
    xboard.editing = false;
    if (!accept_set_up()) return;
    rekey(xboard.edit_before);
    // The game begins again here: take-back replays from this position.
    start_record_here();
  } else if (c0 == '#') {
    clear_squares();
  } else if (c0 == 'c') {
    xboard.edit_colour = opponent(xboard.edit_colour);
  } else if (c0 != 0 && line[1] >= 'a' && line[1] <= 'h' && line[2] >= '1' && line[2] <= '8') {
    const int s = square_of(line[1], line[2]);
    const int code = placed_code(c0, xboard.edit_colour, s);
    if (code) game.board[s] = static_cast<uint8_t>(code);
  }
}

bool tell_refusal(FenResult result) {
  // PyChess's Spy leaves analysis and empties the board before it sets up
  // its side-swapped position.
  const bool spy = xboard.analysing || xboard.emptied;
  const bool quiet = result == FenResult::EMPTY_BOARD || (result == FenResult::OTHER_SIDE_IN_CHECK && spy);
  if (result != FenResult::SET_UP && !quiet) std::fputs("tellusererror Illegal position\n", output);
  xboard.emptied = result == FenResult::EMPTY_BOARD;
  return result == FenResult::SET_UP;
}

bool accept_set_up() { return tell_refusal(accept_board()); }

}  // namespace kestrel
