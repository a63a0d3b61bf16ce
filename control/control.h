// The control of the game and its searches that both protocols share: the
// clock as a value, the requests the engine's modes make of the search, the
// moves played with their bookkeeping, marks to go back to, set-up
// positions, and the stream the engine's answers go to. The drivers, xboard
// and UCI, sit on top; neither knows the other.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/game.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

// The stream every answer goes to: standard output unless an in-process
// driver swaps it.
extern std::FILE* output;

// ---- The clock

// The time control of a freshly started engine, and of a new game until the
// interface sets one: 10 seconds for the game.
constexpr int DEFAULT_CONTROL_MS = 10000;

// What a driver's protocol tells of the engine's clock: milliseconds left,
// moves to the next time control (0 or less: none) and the increment.
struct Clock {
  int time_left = 0;
  int moves_left = 0;
  int increment = 0;
};
// 60 % of an even share of the clock: no root iteration begins later.
int time_budget(const Clock& clock);
// Where the emergency stop ends an iteration that runs on.
int hard_limit(const Clock& clock);
TimeLimits time_limits(const Clock& clock);

// ---- What both drivers share

// The levels' ratings: FULL_ELO, the top, is the engine's full strength.
constexpr int MIN_ELO = 600;
constexpr int FULL_ELO = 1850;
constexpr uint32_t MAX_SEED = 2147483647;

struct Control {
  int max_depth = DEEPEST_ITERATION;  // the engine's own searches go no deeper
  // The position the interface gave is no position: every move is refused
  // and the engine plays nothing until a new one comes.
  bool position_illegal = false;
  // The largest table a size option or the command line may ask for: what
  // half of the machine's memory holds.
  int max_table_log2 = machine_table_log2();
  // The command line's table size when it asked for more than that, else 0.
  int table_log2_asked = 0;
  // The driver's word for a promotion played on the board, if it has one.
  void (*on_promotion)() = nullptr;
  // The strength: with limit_strength on and elo below FULL_ELO the
  // engine's own moves are played at that level (run_own_search).
  bool limit_strength = false;
  int elo = FULL_ELO;
  // The seed of every game's choices: 0 draws a new one for each game from
  // the clock; any other value starts each game's choices from it.
  uint32_t seed = 0;
};
extern Control control;

// A request of `use` with the engine's depth limit and promotion report.
SearchRequest request_for(RootUse use);

// ---- Strength

// What a level plays with: the deepest search (as UCI's go depth counts
// it), the most nodes, the root moves it keeps with exact scores, and how
// it chooses among them: those within `window` centipawns of the best, each
// with a weight that falls by e for every `spread` centipawns below it.
struct Level {
  int depth = 0;
  uint32_t nodes = 0;
  int lines = 1;
  int window = 0;
  int spread = 1;
};
// The level of a rating, MIN_ELO to FULL_ELO - 1.
Level level_of(int elo);
// Whether the engine's own moves are played below full strength.
bool strength_limited();
// The seed option (0: from the clock for every game): the choices begin
// again from it at once, and at every new game.
void set_seed(uint32_t seed);
// The engine's own move (its turn, pondering, UCI's go) at the strength
// set: at full strength exactly run_search(request); at a level, its
// limits on top of the request's, and the move chosen among the root's
// best by the game's seed. Analysis and hints search at full strength.
SearchResult run_own_search(SearchRequest request);

// A new game from the initial position, as a freshly started engine plays
// it: an empty table, the start keys and node counter, an empty record.
void new_game();

// ---- Moves played

// The bookkeeping after every move played, whoever made it: the side to
// move flips, the record takes the move (with the promotion letter it was
// given), and the end of the game is tested.
GameEnd after_move(int promotion = 0);
// Checks and plays a move given by the interface, `letter` after its
// squares: n, b and r promote to that piece, anything else to a queen.
// Refused when illegal or when there is no position.
struct GivenMove {
  bool played = false;
  GameEnd end = GameEnd::NONE;
};
GivenMove play_given_move(int from, int to, int letter);

// The best move the table holds for the position on the board, if any (not
// checked for legality).
bool table_move(int& from, int& to);
// Whether the move is a legal move of the position on the board.
bool is_legal_move(int from, int to);

// ---- Marks

// The game as it stands, to come back to after moves played on the board
// (an expected reply, the moves of a UCI position).
struct GameMark {
  GameState game;
  int move_count = 0;
  int ring_index = 0;
  int positions = 0;
  Snapshot slot = {};  // the ring slot the next move overwrites
};
GameMark mark_game();
void back_to(const GameMark& mark);

// ---- Set-up positions

// How a set-up position was taken: as the game's, or refused, for a text
// that is no position, an empty board (which GUIs send to stop an analysis)
// or a side not to move in check.
enum class FenResult { SET_UP, REFUSED, EMPTY_BOARD, OTHER_SIDE_IN_CHECK };
// The game of a fresh engine at the position `fen` gives. A text that is no
// position leaves a fresh game whose every move is refused
// (position_illegal).
FenResult set_up_fen(const char* fen);
// The position on the board, placed by hand, judged by the same rules but
// for the side to move, which may still change: refused, it leaves a fresh
// game whose every move is refused.
FenResult accept_board();
// The code that edit mode and set-up positions write for a piece letter
// (KQRBNP) of `colour` placed on `s`; 0 for any other letter.
int placed_code(char letter, int colour, int s);
// Changes the keys by every square that differs from `before`, as moves
// change them, so that an edited position inherits no table entries.
void rekey(const uint8_t* before);

// ---- The table

// The largest table of 2^n entries that fits in `mb` megabytes, and the most
// megabytes a size option may ask for.
int table_log2_for(long long mb);
long long max_table_mb();
// The most threads a threads option offers: the machine's cores, at most
// MAX_THREADS.
int max_search_threads();

// The table in megabytes, as a size option counts them.
long long table_mb(int log2_entries);
// A new, empty table of the largest size that fits in `mb` megabytes, at
// most max_table_mb(); the same size keeps the table as it is. Returns the
// megabytes it has, which a machine short of memory may make fewer.
long long set_table_mb(long long mb);

}  // namespace kestrel
