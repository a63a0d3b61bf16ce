#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

Driver driver;

namespace {

// Reads the first word of input_line into command_word; false if the line
// holds only blanks.
bool read_command_word() {
  const char* p = driver.input_line;
  while (*p && std::strchr(" \t\n\v\f\r", *p)) ++p;
  if (!*p) return false;
  size_t n = 0;
  while (p[n] && !std::strchr(" \t\n\v\f\r", p[n])) ++n;
  std::memcpy(driver.command_word, p, n);
  driver.command_word[n] = 0;
  return true;
}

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
  OTHER
};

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
                {"ping", Command::PING}};

// The answer to "protover": coordinate moves without "usermove", set-up
// through "edit", the clocks through "time", and nothing this engine lacks.
constexpr const char* FEATURES =
    "feature myname=\"kestrel\" ping=1 setboard=0 usermove=0 san=0 time=1 draw=0 sigint=0 analyze=0 nps=0 "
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

Command lookup(const char* word) {
  for (const auto& row : COMMANDS)
    if (std::strcmp(row.word, word) == 0) return row.command;
  return Command::OTHER;
}

}  // namespace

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
  driver.engine_side = BLACK;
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

bool loop_pass() {
  std::fflush(output);
  if (game.side == driver.engine_side) {
    engine_turn();
    return true;
  }
  if (!std::fgets(driver.input_line, sizeof driver.input_line, input)) return false;
  if (driver.editing) {
    edit_line();
    return true;
  }
  if (driver.input_line[0] == '\n' || !read_command_word()) return true;
  switch (lookup(driver.command_word)) {
    case Command::XBOARD:
    case Command::OTIM:
    case Command::ACCEPTED:
    case Command::REJECTED:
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
      return false;
    case Command::FORCE:
      driver.engine_side = 0;
      break;
    case Command::WHITE_:
      game.side = WHITE;
      driver.engine_side = BLACK;
      break;
    case Command::BLACK_:
      game.side = BLACK;
      driver.engine_side = WHITE;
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
      go_command();
      break;
    case Command::HINT:
      give_hint();
      break;
    case Command::UNDO:
      take_back(1);
      break;
    case Command::REMOVE:
      take_back(2);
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
    case Command::OTHER:
      play_input_move();
      break;
  }
  return true;
}

int command_loop() {
  while (loop_pass()) {
  }
  std::fflush(output);
  return 0;
}

}  // namespace kestrel
