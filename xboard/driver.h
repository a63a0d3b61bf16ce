// The xboard driver's own state and the parts its files share: the command
// table, the clock commands, the engine's turn, pondering, analysis, edit
// mode and the lines the driver writes.
#pragma once

#include <cstdint>
#include <string>

#include "control/control.h"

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
  MEMORY,
  OPTION,
  EXCLUDE,
  INCLUDE,
  CORES,
  DEPTH,
  QUIET,  // words the protocol lets an engine ignore
  NONE,   // a line without a word
  OTHER,  // a move, or no command
};

// A line read once into its command and its text.
struct Line {
  Command command = Command::NONE;
  std::string text;  // the whole line, its line end included
  std::string word;  // its first word
  std::string args;  // what follows that word
};

// What the engine is doing while a line arrives.
enum class Activity {
  IDLE,
  THINKING,   // its own move
  PONDERING,  // on the opponent's time
  ANALYSING,  // analysis mode's search
};

// The analysis in progress.
struct Analysis {
  uint32_t key = 0;  // the position analysed: its keys, side and record
  uint32_t lock = 0;
  int side = 0;
  int move_count = -1;
  bool complete = false;  // its search has ended, and waits for a new position
  int start_ms = 0;
  // Once complete: how long it ran, its nodes, its deepest iteration and
  // that iteration's best move.
  int ms = 0;
  uint32_t nodes = 0;
  int completed = 0;
  int best_from = 0;
  int best_to = 0;
  RootMoves root;      // the legal moves it searches
  RootFilter allowed;  // the same, as the search's filter
};

// The expected reply while it stands on the board, and the game before it.
struct Guess {
  bool on_board = false;
  int from = 0;
  int to = 0;
  GameMark before;
};

// The driver's state, with a freshly started engine's values.
struct XboardDriver {
  Line line;            // the line just read
  int engine_side = 0;  // the colour the engine plays; 0: neither
  // The time control: moves per period (0 or less: none), milliseconds per
  // period, milliseconds added after each engine move; the engine's clock.
  int control_moves = 0;
  int control_time = DEFAULT_CONTROL_MS;
  int increment = 0;
  int time_left = DEFAULT_CONTROL_MS;  // a game without "new" has the clock of one with it
  int moves_left = 0;
  int post = 0;  // 1: thinking lines
  // Edit mode: while it lasts every line read is an edit line.
  bool editing = false;
  int edit_colour = WHITE;
  uint8_t edit_before[128] = {};
  bool analysing = false;  // "analyze" until "exit"
  bool emptied = false;    // the last position set up was an empty board
  Analysis analysis;
  // The root moves analysis leaves out ("exclude"), in the position it was
  // told them for; another position has none.
  RootFilter excluded;
  uint32_t excluded_key = 0, excluded_lock = 0;
  int excluded_move_count = -1;
  int multipv = 1;          // analysis's lines (the MultiPV option)
  bool show_line = false;   // thinking lines carry the whole line (the Show PV option)
  bool ponder = false;      // think on the opponent's time ("hard"; "easy" ends it)
  bool may_ponder = false;  // the engine has moved, and nothing has changed the game since
  Guess guess;
  Activity activity = Activity::IDLE;
};
extern XboardDriver xboard;

// The command table: a line's command, and the command's action.
Line parse_line(std::string text);
void run_command(const Line& line);
// What a line that arrives while a search runs does to it, by the table.
enum class During {
  WAIT,      // it waits for the search to end
  MOVE_NOW,  // the search plays its best move at once
  STOP,      // the search is abandoned, and the line runs after it
  AT_ONCE,   // the line is taken and answered, and the search goes on
  GUESS,     // pondering: the expected move makes the search the engine's own
};
During during_search(const Line& line);
// The listener of every search the driver starts, and the wait of its
// open-ended ones.
Heard listen_to_line();
Heard wait_and_listen();

// The clock.
void level_command(const Line& line);
void st_command(const Line& line);
void sd_command(const Line& line);
void time_command(const Line& line);
void recount_moves_left();
Clock engine_clock();
void charge_clock(int search_start);
// The clock of a new game.
void reset_game_clock();

// Playing.
void play_input_move(const Line& line);
// Whether the line begins with a move word: from- and to-square, and at
// most a promotion letter (q, r, b, n) after them.
bool is_coordinate_move(const std::string& text);
void engine_turn();
void finish_engine_turn(const SearchResult& result);
void give_hint();

// Edit mode.
void begin_edit();
void edit_line();
// Says why a set-up position was refused: not for an empty board, which
// PyChess sends after every analysis, nor in analysis or after an emptied
// board for a side not to move in check, which PyChess's Spy sends; it
// would show its user each.
// Returns whether the position was set up.
bool tell_refusal(FenResult result);
bool accept_set_up();

// Analysis.
void start_analysis();
void stop_analysis();
bool analysis_due();
void analyse();
void analysis_status();  // the answer to "."
void analysis_hint();
// Leaves the move `word` out of the analysis, or takes it back in ("all":
// every move).
void set_excluded(std::string_view word, bool exclude);

// Pondering.
bool ponder_due();
bool ponder();  // whether it pondered, or moved: the expected reply came
TimeLimits ponder_hit();

// The lines the driver writes.
void print_thinking(const Iteration& it);
void print_kibitz();
GameEnd announce(GameEnd end);      // the result line, if the game is over
void print_move(int from, int to);  // four characters, no line end
void print_hint(int from, int to);

}  // namespace kestrel
