// The UCI driver's own state and the parts its files share: the game as the
// interface gives it, the options, and the search of "go".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/control.h"
#include "search/moves.h"

namespace kestrel {

using Words = std::vector<std::string_view>;

// A move of the session's game, and the game before it, so that a position
// that goes back past it restores the game exactly.
struct UciMove {
  char text[6] = {};  // as the interface writes it: e2e4, e7e8q
  GameMark before;
};

// What "go" asks for.
struct Go {
  bool has_time[2] = {false, false};  // White's, Black's
  int time[2] = {0, 0};
  int inc[2] = {0, 0};
  int movestogo = 0;
  bool has_movetime = false;
  int movetime = 0;
  bool has_depth = false;
  int depth = 0;
  bool has_nodes = false;
  uint32_t nodes = 0;
  bool infinite = false;
  bool ponder = false;
  bool mate = false;
  bool searchmoves = false;
  RootFilter moves;          // those of searchmoves that are legal
  bool limit_named = false;  // a limit field was given, readable or not
};

// The search in progress.
struct UciSearch {
  Go go;
  int start_ms = 0;         // when the go came
  int currmove_ms = 0;      // when the current root move was last told
  bool pondering = false;   // until ponderhit
  bool infinite = false;    // until stop
  bool stop_heard = false;  // move now: "stop", or a line that needs the search ended
  bool ended = false;       // a line waits for after the search: look no further
  // The best line's root move and reply as last reported, so that the
  // ponder move is the line's (-1: none).
  int line_from = -1, line_to = -1, reply_from = -1, reply_to = -1;
};

// The driver's state, with a freshly started engine's values.
struct UciDriver {
  std::string base = "startpos";  // "startpos", or "fen" and the FEN's fields
  std::vector<UciMove> moves;     // played since the base, the engine's own among them
  // The last position's list had a move that is no legal move here: the
  // position before it stands, but it is not the interface's game.
  bool cut_short = false;
  // The engine's last bestmove stands on the board, so that the game the
  // interface sends next goes on from it; a go with no position before it
  // searches the position the interface named, without that move.
  bool own_move_on_board = false;
  bool ponder = false;  // the Ponder option
  int multipv = 1;      // the MultiPV option
  UciSearch search;
};
extern UciDriver uci;

// "info string", what it says, and the text of the input it echoes (its
// control bytes as '?', cut after 64 bytes).
void info_string(std::string_view what, std::string_view text = {});
// A number as the protocol writes it, saturated at the int range.
bool read_number(std::string_view word, int& value);
// Whether two words are the same but for case.
bool same_text(std::string_view a, std::string_view b);

// The commands that run a line's command word and its arguments.
enum class UciCommand {
  UCI,
  DEBUG,
  ISREADY,
  SETOPTION,
  REGISTER,
  UCINEWGAME,
  POSITION,
  GO,
  STOP,
  PONDERHIT,
  QUIT,
  NONE,     // a line without a word
  UNKNOWN,  // no word names a command
};
// The command of a line is its first word that names one: words before it
// are ignored, as the protocol asks. `at` is that word's index.
UciCommand uci_command_of(const Words& words, size_t& at);

// The game.
bool is_pawn(int code);
bool last_row(int s);
void move_text(int code, int from, int to, char* text);
void position_command(const Words& words, size_t at);
void new_uci_game();
void go_back_to(size_t n);
UciMove mark_move(const char* text);
// A move word as it may stand in a position's list (e2e4, e7e8q) into
// `text`, in lower case.
bool read_move(std::string_view word, char* text);

// The search.
void go_command(const Words& words, size_t at);

}  // namespace kestrel
