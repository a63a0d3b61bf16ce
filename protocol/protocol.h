// The protocol driver: start-up, the command loop, the clocks and time
// control, playing moves (typed moves, the engine's turn, go, hint) and
// edit mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/io.h"
#include "game/game.h"
#include "search/search.h"

namespace kestrel {

// The commands, each named by the first word of its line.
enum class Command {
  XBOARD,
  NEW,
  QUIT,
  FORCE,
  WHITE_,
  BLACK_,
  ST,
  SD,
  LEVEL,
  TIME,
  OTIM,
  GO,
  HINT,
  UNDO,
  REMOVE,
  POST,
  NOPOST,
  EDIT,
  PROTOVER,
  ACCEPTED,
  REJECTED,
  PING,
  MOVE_NOW,
  RESULT,
  SETBOARD,
  ANALYZE,
  EXIT,
  STATUS,
  BK,
  HARD,
  EASY,
  NONE,   // a line without a word
  OTHER,  // a move, or no command
};

// The analysis in progress.
struct Analysis {
  uint32_t key = 0;  // the position analysed: its keys, side and record
  uint32_t lock = 0;
  int side = 0;
  int move_count = -1;
  bool complete = false;  // its search has ended, and waits for a new position
  bool running = false;   // its search runs
  int start_ms = 0;
  int ms = 0;  // how long the search ran, once complete
  RootMoves root;
};

// A move of a UCI session's game with the state it changed, so that a
// position that goes back past it restores the game exactly.
struct UciMove {
  char text[6] = {};  // as the interface writes it: e2e4, e7e8q
  GameState before;   // the game before it
  int move_count = 0;
  int ring_index = 0;
  Snapshot slot = {};  // the ring slot it overwrote
  uint8_t promoted_before[128] = {};
};

// The game of a UCI session as the interface gave it last.
struct UciGame {
  std::string base = "startpos";  // "startpos", or "fen" and the FEN's fields
  std::vector<UciMove> moves;     // played since the base, the engine's own among them
  // Where the board holds a queen for a piece promoted to a rook, bishop or
  // knight in the game: that piece's type; 0 elsewhere.
  uint8_t promoted[128] = {};
  // The last position's list had a move that is no legal move here: the
  // position before it stands, but it is not the interface's game.
  bool cut_short = false;
  // The engine's last bestmove stands on the board, so that the game the
  // interface sends next goes on from it; a go with no position before it
  // searches the position the interface named, without that move.
  bool own_move_on_board = false;
  // The largest table the Hash option offers: the most the build can hold.
  int max_table_log2 = sizeof(void*) >= 8 ? 30 : 26;
  bool ponder = false;  // the Ponder option
};

// The driver's state, with a freshly started engine's values.
struct Driver {
  char input_line[256] = {};    // the line just read, its line end included
  char command_word[256] = {};  // its first word
  int engine_side = 0;          // the colour the engine plays; 0: neither
  // The time control: moves per period (0 or less: none), milliseconds per
  // period, milliseconds added after each engine move.
  int control_moves = 0;
  int control_time = 10000;
  int increment = 0;
  int time_left = 0;   // the engine's clock, milliseconds
  int moves_left = 0;  // moves to the next control; 0 or less: none
  // Edit mode: while it lasts every line read is an edit line.
  bool editing = false;
  int edit_colour = WHITE;        // the colour being placed
  uint8_t edit_before[128] = {};  // the board when edit mode began
  // "setboard" was given a text that is no position: every move is
  // refused and the engine plays nothing until a new position comes.
  bool position_illegal = false;
  bool quit = false;       // "quit" has been read
  bool analysing = false;  // "analyze" until "exit"
  Analysis analysis;
  bool ponder = false;      // think on the opponent's time ("hard"; "easy" ends it)
  bool may_ponder = false;  // the engine has moved, and nothing has changed the game since
  // The protocol: a session whose first line with a word is "uci" speaks
  // UCI to its end; every other one speaks xboard's.
  bool word_read = false;
  bool uci = false;
  UciGame uci_game;
};
extern Driver driver;

// Scans `text` like sscanf with a format of literal text, white space and
// %d conversions, but numbers beyond the 32-bit range saturate. Returns the
// number of conversions made.
int scan_numbers(const char* text, const char* format, int* values);

// Time control commands; each reads input_line.
void level_command();
void st_command();
void sd_command();
void time_command();
void recount_moves_left();
void set_time_budget();
void set_hard_limit();
void charge_clock();

void play_input_move();
// Whether the first four characters of `line` name two squares.
bool is_coordinate_move(const char* line);
void print_move(int from, int to);  // four characters, no line end
void engine_turn();
// Prepares the engine's own search: its clock, the node count, and a move
// to choose; the budget and hard limit in milliseconds.
void start_engine_search(int budget, int hard_limit);
// After the engine's own search: announces, charges and records the move it
// played, or resigns or ends the game when it had none.
void finish_engine_turn(bool played);
void give_hint();
void go_command();
// Edit mode: "edit" begins it, and every line up to one beginning with "."
// is an edit line; it prints nothing.
void begin_edit();
void edit_line();
void new_game();
// "setboard FEN": the game begins at that position, the engine playing
// neither side; a text that is no position is refused.
void setboard_command();
enum class FenResult { SET_UP, REFUSED, EMPTY_BOARD };
// The game of a fresh engine at the position `fen` gives, the engine playing
// neither side. A text that is no position (an empty board among them)
// leaves a fresh game whose every move is refused (position_illegal).
FenResult set_up_fen(const char* fen);
// The code that edit mode and set-up positions write for a piece letter
// (KQRBNP) of `colour` placed on `s`; 0 for any other letter.
int placed_code(char letter, int colour, int s);
// Changes the keys by every square that differs from `before`, as moves
// change them.
void rekey(const uint8_t* before);
// The first word of `line` into `word` (256 bytes); false when it has none.
bool first_word(const char* line, char* word);
// What the lines that have arrived ask of the engine's own search.
Heard listen_during_own_move();
// The command that a line names.
Command command_of(const char* line);
// Runs the command of input_line; false for "quit".
bool run_command(Command command);
// Takes the line a listener has just looked at into input_line.
bool take_looked_line();

// Analysis: the engine plays neither side and searches each position the
// game reaches, printing its thinking, until the deepest iteration or a
// decided score.
void start_analysis();
void stop_analysis();
bool analysis_due();
void analyse();
void analysis_status();  // the answer to "."
void analysis_hint();

// The best move the table holds for the position on the board, if any (not
// checked for legality).
bool table_move(int& from, int& to);

// Pondering: on the opponent's time the engine searches the position after
// the reply it expects.
bool ponder_due();
// Whether it pondered (or moved: the expected reply came).
bool ponder();

// UCI: the first line "uci" begins it; every later line is read by a UCI
// pass of the loop.
void start_uci();
bool uci_pass();

// Start-up with the table-size argument (nullptr for none).
void start_up(const char* table_arg);
void reset_engine(int log2_entries = -1);  // start-up state again, without output (reset.cpp)
// Runs the command loop until "quit" or the end of input; returns the
// program's exit status.
int command_loop();
// One pass of the loop; false when the program is to end.
bool loop_pass();

}  // namespace kestrel
