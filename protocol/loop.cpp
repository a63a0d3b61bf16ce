#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

Driver driver;

namespace {

// The command table, in the order its rows are tested.
constexpr struct {
  const char* word;
  Command command;
} COMMANDS[] = {{"xboard", Command::XBOARD},
                {"new", Command::NEW},
                {"quit", Command::QUIT},
                {"force", Command::FORCE},
                {"white", Command::WHITE_},
                {"black", Command::BLACK_},
                {"st", Command::ST},
                {"sd", Command::SD},
                {"level", Command::LEVEL},
                {"time", Command::TIME},
                {"otim", Command::OTIM},
                {"go", Command::GO},
                {"hint", Command::HINT},
                {"undo", Command::UNDO},
                {"remove", Command::REMOVE},
                {"post", Command::POST},
                {"nopost", Command::NOPOST},
                {"edit", Command::EDIT},
                {"protover", Command::PROTOVER},
                {"accepted", Command::ACCEPTED},
                {"rejected", Command::REJECTED},
                {"ping", Command::PING},
                {"?", Command::MOVE_NOW},
                {"result", Command::RESULT},
                {"setboard", Command::SETBOARD},
                {"analyze", Command::ANALYZE},
                {"exit", Command::EXIT},
                {".", Command::STATUS},
                {"bk", Command::BK},
                {"hard", Command::HARD},
                {"easy", Command::EASY}};

// The answer to "protover": coordinate moves without "usermove", set-up
// positions as FEN, the clocks through "time", analysis, and nothing this
// engine lacks.
constexpr const char* FEATURES =
    "feature myname=\"kestrel\" ping=1 setboard=1 usermove=0 san=0 time=1 draw=0 sigint=0 analyze=1 nps=0 "
    "done=1\n";

// "ping N": every command before it has been handled, so answer at once,
// with N as it was given.
void pong() {
  char word[256] = "";
  std::sscanf(driver.input_line, "%*s %255s", word);
  if (word[0])
    std::fprintf(output, "pong %s\n", word);
  else
    std::fputs("pong\n", output);
}

// A set-up position gets its side to move from "white" or "black" until
// its first move: take-back replays from there with that side.
void side_of_set_up() {
  if (record.start.set_up && record.move_count == record.start.first_move) record.start.side = game.side;
}

Command lookup(const char* word) {
  for (const auto& row : COMMANDS)
    if (std::strcmp(row.word, word) == 0) return row.command;
  return Command::OTHER;
}

// What a line that arrives while the engine searches its own move does to
// that search. Whatever ends the game or sets up another one abandons it, so
// that no stale move is sent; "?" asks for the move at once; every other
// line waits for the move and is handled after it, in order.
Heard heard_during_own_move(Command command) {
  switch (command) {
    case Command::MOVE_NOW:
      return Heard::MOVE_NOW;
    case Command::FORCE:
    case Command::NEW:
    case Command::QUIT:
    case Command::RESULT:
    case Command::EDIT:
    case Command::SETBOARD:
    case Command::UNDO:
    case Command::REMOVE:
    case Command::WHITE_:
    case Command::BLACK_:
    case Command::ANALYZE:
      return Heard::STOP;
    default:
      return Heard::NOTHING;
  }
}

}  // namespace

bool first_word(const char* line, char* word) {
  const char* p = line;
  while (*p && std::strchr(" \t\n\v\f\r", *p)) ++p;
  if (!*p) return false;
  size_t n = 0;
  while (p[n] && !std::strchr(" \t\n\v\f\r", p[n])) ++n;
  std::memcpy(word, p, n);
  word[n] = 0;
  return true;
}

Command command_of(const char* line) {
  char word[256];
  if (line[0] == '\n' || !first_word(line, word)) return Command::NONE;
  return lookup(word);
}

Heard listen_during_own_move() {
  // One line a look, which stays in the input for the loop to read after
  // the search; so lines that wait in the pipe are met one at a time.
  char line[sizeof driver.input_line];
  if (peek_line(line, sizeof line)) return heard_during_own_move(command_of(line));
  return input_ended() ? Heard::STOP : Heard::NOTHING;  // the end of input is "quit"
}

bool take_looked_line() {
  if (!next_line(driver.input_line, sizeof driver.input_line)) return false;
  first_word(driver.input_line, driver.command_word);
  return true;
}

void new_game() {
  // Every game is played as by a freshly started engine: with the keys of
  // the old game's last position and its table entries, the new game would
  // search another tree.
  clear_table();
  game.hash_key = 0;
  game.hash_lock = 0;
  game.nodes = 0;
  setup_board();
  clear_record();
  driver.time_left = driver.control_time;
  driver.moves_left = driver.control_moves;
  driver.engine_side = driver.analysing ? 0 : BLACK;  // analysis plays neither side
  driver.analysis.complete = false;                   // a fresh engine analyses afresh
  driver.position_illegal = false;
}

void start_up(const char* table_arg) {
  int n = 23;
  if (table_arg) scan_numbers(table_arg, "%d", &n);
  allocate_table(n);
  // xboard interrupts protocol-1 engines on their pipe; a person at a
  // terminal expects Ctrl-C to end the program.
  if (!input_is_terminal()) std::signal(SIGINT, SIG_IGN);
  std::fputs("\n", output);
  init_tables();
  setup_board();
}

bool run_command(Command command) {
  switch (command) {
    case Command::NEW:
    case Command::FORCE:
    case Command::WHITE_:
    case Command::BLACK_:
    case Command::GO:
    case Command::UNDO:
    case Command::REMOVE:
    case Command::EDIT:
    case Command::SETBOARD:
    case Command::RESULT:
    case Command::ANALYZE:
    case Command::OTHER:          // the opponent's move
      driver.may_ponder = false;  // pondering waits for the engine's next move
      break;
    default:
      break;
  }
  switch (command) {
    case Command::NONE:
    case Command::XBOARD:
    case Command::OTIM:
    case Command::ACCEPTED:
    case Command::REJECTED:
    case Command::MOVE_NOW:  // with no search running there is nothing to hurry
    case Command::BK:        // no book
      break;
    case Command::RESULT:
      // The game is over, however it ended.
      driver.engine_side = 0;
      break;
    case Command::SETBOARD:
      setboard_command();
      break;
    case Command::PROTOVER:
      // A version-2 interface learns at once what this engine speaks.
      std::fputs(FEATURES, output);
      break;
    case Command::PING:
      pong();
      break;
    case Command::NEW:
      new_game();
      break;
    case Command::QUIT:
      driver.quit = true;
      return false;
    case Command::FORCE:
      driver.engine_side = 0;
      break;
    case Command::WHITE_:
    case Command::BLACK_:
      game.side = command == Command::WHITE_ ? WHITE : BLACK;
      driver.engine_side = driver.analysing ? 0 : opponent(game.side);
      side_of_set_up();
      break;
    case Command::ST:
      st_command();
      break;
    case Command::SD:
      sd_command();
      break;
    case Command::LEVEL:
      level_command();
      break;
    case Command::TIME:
      time_command();
      break;
    case Command::GO:
      if (!driver.analysing) go_command();  // analysis plays no side
      break;
    case Command::HINT:
      if (driver.analysing)
        analysis_hint();
      else
        give_hint();
      break;
    case Command::UNDO:
    case Command::REMOVE:
      // Analysis steps back and forth through a game: the positions keep
      // their keys, and the table serves them again.
      take_back(command == Command::UNDO ? 1 : 2, driver.analysing);
      break;
    case Command::POST:
      limits.post = 1;
      break;
    case Command::NOPOST:
      limits.post = 0;
      break;
    case Command::EDIT:
      begin_edit();
      break;
    case Command::ANALYZE:
      start_analysis();
      break;
    case Command::EXIT:
      stop_analysis();
      break;
    case Command::STATUS:
      if (driver.analysing)
        analysis_status();
      else
        play_input_move();  // not a move: the error line
      break;
    case Command::HARD:
      driver.ponder = true;
      break;
    case Command::EASY:
      driver.ponder = false;
      break;
    case Command::OTHER:
      play_input_move();
      break;
  }
  return true;
}

bool loop_pass() {
  std::fflush(output);
  if (driver.uci) return uci_pass();
  if (!driver.editing && !input_held()) {
    if (analysis_due()) {
      analyse();
      return true;
    }
    if (game.side == driver.engine_side) {
      engine_turn();
      return true;
    }
    if (ponder_due() && ponder()) return true;
  }
  if (!next_line(driver.input_line, sizeof driver.input_line)) return false;
  if (driver.editing) {
    edit_line();
    return true;
  }
  if (driver.input_line[0] == '\n' || !first_word(driver.input_line, driver.command_word)) return true;
  if (!driver.word_read) {
    driver.word_read = true;
    if (std::strcmp(driver.command_word, "uci") == 0) {
      start_uci();
      return true;
    }
  }
  return run_command(lookup(driver.command_word));
}

int command_loop() {
  while (loop_pass()) {
  }
  std::fflush(output);
  return 0;
}

}  // namespace kestrel
