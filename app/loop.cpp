#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "board/board.h"
#include "control/control.h"
#include "control/input.h"
#include "control/words.h"
#include "game/game.h"
#include "search/table.h"
#include "uci/uci.h"
#include "xboard/xboard.h"

namespace kestrel {

namespace {

// Which protocol the session speaks, and how it ended.
struct Session {
  bool word_read = false;  // a line with a word has come: the protocol is chosen
  bool uci = false;
  bool quit = false;       // this loop ended at "quit"
  bool quit_ever = false;  // "quit" has been read, in this loop or an earlier one
};
Session session;

}  // namespace

void start_up(const char* table_arg) {
  int n = DEFAULT_TABLE_LOG2;
  if (table_arg) scan_numbers(table_arg, "%d", &n);
  if (n > control.max_table_log2) {
    // Said where no protocol reads it; a UCI interface hears it again.
    std::fprintf(stderr, "kestrel: a table of 2^%d entries is more than the engine holds here: 2^%d\n", n,
                 control.max_table_log2);
    control.table_log2_asked = n;
    n = control.max_table_log2;
  }
  allocate_table(n);
  // xboard interrupts protocol-1 engines on their pipe; a person at a
  // terminal expects Ctrl-C to end the program.
  if (!input_is_terminal()) std::signal(SIGINT, SIG_IGN);
  std::fputs("\n", output);
  init_tables();
  setup_board();
  clear_record();
  xboard_start();
}

bool loop_pass() {
  std::fflush(output);
  if (session.uci) {
    if (uci_pass(session.quit)) return true;
    session.quit_ever |= session.quit;
    return false;
  }
  if (xboard_turn()) return true;
  if (!xboard_read()) return false;
  const std::string_view word = xboard_first_word();
  if (!session.word_read && !word.empty()) {
    session.word_read = true;
    if (word == "uci") {
      session.uci = true;
      start_uci();
      return true;
    }
  }
  if (xboard_run()) return true;
  session.quit = session.quit_ever = true;
  return false;
}

int command_loop() {
  while (loop_pass()) {
  }
  std::fflush(output);
  return 0;
}

bool quit_read() { return session.quit; }

bool quit_read_ever() { return session.quit_ever; }

void begin_loop() { session.quit = false; }

bool speaking_uci() { return session.uci; }

void reset_engine(int log2_entries) {
  if (log2_entries >= 0 || !trans_table) {
    resize_table(log2_entries >= 0 ? log2_entries : DEFAULT_TABLE_LOG2);
  } else {
    clear_table();
  }
  // Every record back to the values it starts with.
  game = GameState{};
  reset_search();
  record = GameRecord{};
  control = Control{};
  reset_xboard();
  reset_uci();
  set_search_threads(1);
  session = Session{};
  reset_input();
  init_tables();
  setup_board();
  clear_record();
  xboard_start();
}

}  // namespace kestrel
