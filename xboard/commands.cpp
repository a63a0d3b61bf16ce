// The xboard command table: each command's word, its action, and what it
// does to a search that runs when it arrives: the engine's own, pondering,
// or analysis. The loop runs the action when no search runs; while one
// runs, the listener only looks the line up, answers it at once when it
// touches nothing the search stands on, and leaves the rest for after.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "board/board.h"
#include "control/input.h"
#include "control/words.h"
#include "game/game.h"
#include "search/table.h"
#include "xboard/driver.h"
#include "xboard/xboard.h"

namespace kestrel {

XboardDriver xboard;

namespace {

using enum During;

// The answer to "protover": coordinate moves without "usermove", set-up
// positions as FEN, the clocks through "time", analysis, the table's size
// through "memory", the options of the engine settings dialog, and nothing
// this engine lacks.
constexpr const char* FEATURES =
    "feature myname=\"kestrel\" ping=1 setboard=1 usermove=0 san=0 time=1 draw=0 sigint=0 analyze=1 nps=0 "
    "memory=1 smp=1 exclude=1 option=\"Clear Hash -button\" option=\"MultiPV -spin 1 1 16\" "
    "option=\"Show PV -check 0\" option=\"Limit Strength -check 0\" option=\"Elo -spin 1850 600 1850\" "
    "option=\"Seed -spin 0 0 2147483647\" done=1\n";
static_assert(FULL_ELO == 1850 && MIN_ELO == 600 && MAX_SEED == 2147483647, "the feature line's options");

void nothing(const Line&) {}

// "ping N": every command before it has been handled, so answer at once,
// with N as it was given, written back as any echoed input is (a NUL in it
// would otherwise end the answer there).
void ping(const Line& line) {
  std::string_view n;
  size_t end;
  if (first_word(line.args, n, end))
    std::fprintf(output, "pong %s\n", echoed(n).c_str());
  else
    std::fputs("pong\n", output);
}

// What a new game sets besides the game: the clock, and a fresh analysis.
void new_game_here() {
  reset_game_clock();
  xboard.analysis.complete = false;
}

void new_command(const Line&) {
  new_game();
  new_game_here();
  xboard.engine_side = xboard.analysing ? 0 : BLACK;  // analysis plays neither side
}

void quit(const Line&) {}

void force(const Line&) { xboard.engine_side = 0; }

void side_to_move(const Line& line) {
  game.side = line.command == Command::WHITE_ ? WHITE : BLACK;
  xboard.engine_side = xboard.analysing ? 0 : opponent(game.side);
  // A set-up position gets its side to move from "white" or "black" until
  // its first move: take-back replays from there with that side.
  if (record.start.set_up && record.move_count == record.start.first_move) record.start.side = game.side;
}

void go(const Line&) {
  if (xboard.analysing) return;  // analysis plays no side
  xboard.engine_side = game.side;
  recount_moves_left();
}

void hint(const Line&) {
  if (xboard.analysing)
    analysis_hint();
  else
    give_hint();
}

void take_back_command(const Line& line) {
  take_back(line.command == Command::UNDO ? 1 : 2, request_for(RootUse::GIVEN_MOVE));
}

void post(const Line& line) { xboard.post = line.command == Command::POST ? 1 : 0; }

void edit(const Line&) { begin_edit(); }

void protover(const Line&) {
  // A version-2 interface learns at once what this engine speaks.
  std::fputs(FEATURES, output);
}

void result(const Line&) {
  // The game is over, however it ended.
  xboard.engine_side = 0;
}

void setboard(const Line& line) {
  const FenResult set_up = set_up_fen(line.args.c_str());  // a new game, there or refused
  new_game_here();
  tell_refusal(set_up);
  xboard.engine_side = 0;
}

void analyze(const Line&) { start_analysis(); }

void exit_analysis(const Line&) { stop_analysis(); }

void status(const Line& line) {
  if (xboard.analysing)
    analysis_status();
  else
    play_input_move(line);  // not a move: the error line
}

void hard_easy(const Line& line) { xboard.ponder = line.command == Command::HARD; }

// "memory N": the largest table that fits in N megabytes.
void memory(const Line& line) {
  int mb;
  if (scan_numbers(line.args.c_str(), "%d", &mb) == 1 && mb >= 1) set_table_mb(mb);
}

// The value of one of the strength options, a whole number from `low` to
// `high`; refused with the protocol's error line, which names the range.
bool option_value(std::string_view name, std::string_view text, int low, int high, int& value) {
  const size_t start = text.find_first_not_of(BLANKS);
  const size_t end = text.find_last_not_of(BLANKS);
  const std::string_view word = start == std::string_view::npos ? "" : text.substr(start, end + 1 - start);
  if (exact_int(word, value) && value >= low && value <= high) return true;
  std::fprintf(output, "Error (%.*s: %d to %d): option %s\n", static_cast<int>(name.size()), name.data(), low,
               high, echoed(std::string(name) + "=" + std::string(word)).c_str());
  return false;
}

// "option NAME=VALUE", or "option NAME" for a button.
void option(const Line& line) {
  const std::string_view text = line.args;
  const size_t start = text.find_first_not_of(BLANKS);
  if (start == std::string_view::npos) return;
  const size_t equals = text.find_first_of("=\r\n", start);
  const std::string_view name = text.substr(start, equals - start);
  int value = 0;
  const bool has_value = equals < text.size() && text[equals] == '=' &&
                         scan_numbers(std::string(text.substr(equals + 1)).c_str(), "%d", &value) == 1;
  if (name == "Clear Hash") {
    clear_table();
  } else if (name == "MultiPV" && has_value && value >= 1 && value <= MAX_MULTIPV) {
    xboard.multipv = value;
    xboard.analysis.complete = false;  // the analysis shows the lines asked for
  } else if (name == "Show PV" && has_value) {
    xboard.show_line = value != 0;
  } else if (name == "Limit Strength" || name == "Elo" || name == "Seed") {
    const std::string_view given = equals < text.size() && text[equals] == '=' ? text.substr(equals + 1) : "";
    int v = 0;
    if (name == "Limit Strength" && option_value(name, given, 0, 1, v)) control.limit_strength = v == 1;
    if (name == "Elo" && option_value(name, given, MIN_ELO, FULL_ELO, v)) control.elo = v;
    if (name == "Seed" && option_value(name, given, 0, static_cast<int>(MAX_SEED), v))
      set_seed(static_cast<uint32_t>(v));
  }
}

// "cores N": the threads of the engine's searches.
void cores(const Line& line) {
  int n;
  if (scan_numbers(line.args.c_str(), "%d", &n) == 1 && n >= 1)
    set_search_threads(std::min(n, max_search_threads()));
}

// "exclude MOVE", "include MOVE", "exclude all", "include all": the root
// moves analysis searches.
void exclude_include(const Line& line) {
  std::string_view word;
  size_t end;
  if (!first_word(line.args, word, end)) return;
  set_excluded(word, line.command == Command::EXCLUDE);
  xboard.analysis.complete = false;  // analysed again with the moves asked for
}

// The table, in the order its rows are tested. `thinking`, `pondering` and
// `analysing` tell what the line does to a search of that kind; `new_move`
// that it changes the game, so that pondering waits for the engine's next
// move.
struct Row {
  const char* word;
  Command command;
  void (*action)(const Line&);
  During thinking, pondering, analysing;
  bool new_move;
};
constexpr Row COMMANDS[] = {
    {"xboard", Command::XBOARD, nothing, WAIT, STOP, AT_ONCE, false},
    {"new", Command::NEW, new_command, STOP, STOP, STOP, true},
    {"quit", Command::QUIT, quit, STOP, STOP, STOP, false},
    {"force", Command::FORCE, force, STOP, STOP, STOP, true},
    {"white", Command::WHITE_, side_to_move, STOP, STOP, STOP, true},
    {"black", Command::BLACK_, side_to_move, STOP, STOP, STOP, true},
    {"st", Command::ST, st_command, WAIT, STOP, AT_ONCE, false},
    // The depth of a running analysis is its own: it begins again.
    {"sd", Command::SD, sd_command, WAIT, STOP, STOP, false},
    {"level", Command::LEVEL, level_command, WAIT, STOP, AT_ONCE, false},
    // xboard sends the clocks just before the opponent's move.
    {"time", Command::TIME, time_command, WAIT, AT_ONCE, AT_ONCE, false},
    {"otim", Command::OTIM, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"go", Command::GO, go, WAIT, STOP, AT_ONCE, true},
    {"hint", Command::HINT, hint, WAIT, STOP, AT_ONCE, false},
    {"undo", Command::UNDO, take_back_command, STOP, STOP, STOP, true},
    {"remove", Command::REMOVE, take_back_command, STOP, STOP, STOP, true},
    {"post", Command::POST, post, WAIT, STOP, AT_ONCE, false},
    {"nopost", Command::NOPOST, post, WAIT, STOP, AT_ONCE, false},
    {"edit", Command::EDIT, edit, STOP, STOP, STOP, true},
    {"protover", Command::PROTOVER, protover, WAIT, STOP, AT_ONCE, false},
    {"accepted", Command::ACCEPTED, nothing, WAIT, STOP, AT_ONCE, false},
    {"rejected", Command::REJECTED, nothing, WAIT, STOP, AT_ONCE, false},
    {"ping", Command::PING, ping, WAIT, AT_ONCE, AT_ONCE, false},
    // With no search running there is nothing to hurry.
    {"?", Command::MOVE_NOW, nothing, MOVE_NOW, AT_ONCE, AT_ONCE, false},
    {"result", Command::RESULT, result, STOP, STOP, AT_ONCE, true},
    {"setboard", Command::SETBOARD, setboard, STOP, STOP, STOP, true},
    {"analyze", Command::ANALYZE, analyze, STOP, STOP, STOP, true},
    {"exit", Command::EXIT, exit_analysis, WAIT, STOP, STOP, false},
    {".", Command::STATUS, status, WAIT, STOP, AT_ONCE, false},
    {"bk", Command::BK, nothing, WAIT, STOP, AT_ONCE, false},  // no book
    {"hard", Command::HARD, hard_easy, WAIT, STOP, AT_ONCE, false},
    {"easy", Command::EASY, hard_easy, WAIT, STOP, AT_ONCE, false},
    // A new table under a running search would pull its entries away.
    {"memory", Command::MEMORY, memory, WAIT, STOP, STOP, false},
    {"option", Command::OPTION, option, WAIT, STOP, STOP, false},
    // No search may run while the threads change.
    {"cores", Command::CORES, cores, WAIT, STOP, STOP, false},
    // The analysis begins again with the moves asked for.
    {"exclude", Command::EXCLUDE, exclude_include, WAIT, STOP, STOP, false},
    {"include", Command::INCLUDE, exclude_include, WAIT, STOP, STOP, false},
    {"depth", Command::DEPTH, sd_command, WAIT, STOP, STOP, false},  // Knights' word for sd
    {"computer", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"name", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"rating", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"ics", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"random", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},
    {"draw", Command::QUIET, nothing, WAIT, AT_ONCE, AT_ONCE, false},  // declined
};
// A line without a word, and any other word: the opponent's move, or an
// unknown command. While pondering, a move is the expected one or not;
// while analysing, a move ends the search and an unknown word is answered.
constexpr Row NONE_ROW = {"", Command::NONE, nothing, WAIT, AT_ONCE, AT_ONCE, false};
constexpr Row OTHER_ROW = {"", Command::OTHER, play_input_move, WAIT, GUESS, AT_ONCE, true};

// Takes the line the listener has looked at, which it acts on now.
void take_line() {
  std::string text;
  next_whole_line(text);
}

const Row& row_of(Command command) {
  if (command == Command::NONE) return NONE_ROW;
  for (const Row& row : COMMANDS)
    if (row.command == command) return row;
  return OTHER_ROW;
}

}  // namespace

Line parse_line(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string_view w;
  size_t end = 0;
  // A line that begins with its line end is empty, whatever follows it.
  if (line.text.empty() || line.text[0] == '\n' || !first_word(line.text, w, end)) return line;
  line.word = w;
  line.args = line.text.substr(end);
  line.command = Command::OTHER;
  for (const Row& row : COMMANDS)
    if (line.word == row.word) {
      line.command = row.command;
      break;
    }
  return line;
}

void run_command(const Line& line) {
  const Row& row = row_of(line.command);
  if (row.new_move) xboard.may_ponder = false;
  row.action(line);
}

During during_search(const Line& line) {
  const Row& row = row_of(line.command);
  switch (xboard.activity) {
    case Activity::PONDERING:
      return row.pondering;
    case Activity::ANALYSING:
      if (line.command == Command::OTHER && is_coordinate_move(line.text)) return STOP;
      return row.analysing;
    default:
      return row.thinking;
  }
}

Heard listen_to_line() {
  // One line a look, which stays in the input for the loop to read after
  // the search unless it is answered now; so lines that wait in the pipe
  // are met one at a time.
  std::string text;
  if (!peek_whole_line(text)) {
    if (!input_ended()) return Heard::NOTHING;
    // The end of the input is "quit", once the engine's own move is out: a
    // script that pipes a game in gets its answer.
    return xboard.activity == Activity::THINKING ? Heard::NOTHING : Heard::STOP;
  }
  const Line line = parse_line(std::move(text));
  switch (during_search(line)) {
    case WAIT:
      return Heard::NOTHING;
    case MOVE_NOW:
      return Heard::MOVE_NOW;
    case STOP:
      return Heard::STOP;
    case GUESS: {
      const std::string& t = line.text;
      if (!xboard.guess.on_board || !is_coordinate_move(t) || square_of(t[0], t[1]) != xboard.guess.from ||
          square_of(t[2], t[3]) != xboard.guess.to)
        return Heard::STOP;
      take_line();
      return Heard::HIT;
    }
    case AT_ONCE:
      break;
  }
  take_line();
  run_command(line);
  std::fflush(output);  // the interface waits for the answer, not for the next thinking line
  return Heard::NOTHING;
}

Heard wait_and_listen() {
  for (;;) {
    wait_for_input();
    const Heard heard = listen_to_line();
    if (heard != Heard::NOTHING) return heard;
  }
}

void xboard_start() { control.on_promotion = print_kibitz; }

bool xboard_turn() {
  if (xboard.editing || input_held()) return false;
  if (analysis_due()) {
    analyse();
    return true;
  }
  if (game.side == xboard.engine_side) {
    engine_turn();
    return true;
  }
  return ponder_due() && ponder();
}

bool xboard_read() {
  std::string text;
  if (!next_whole_line(text)) return false;
  if (xboard.editing) {
    xboard.line = Line{};
    xboard.line.text = std::move(text);
  } else {
    xboard.line = parse_line(std::move(text));
  }
  return true;
}

// (Not "editing ? "" : word": the conditional's type would be a temporary
// std::string, and the view would point into it after it is gone.)
std::string_view xboard_first_word() {
  if (xboard.editing) return {};
  return xboard.line.word;
}

bool xboard_run() {
  if (xboard.editing) {
    edit_line();
    return true;
  }
  if (xboard.line.command == Command::NONE) return true;
  if (xboard.line.command == Command::QUIT) return false;
  run_command(xboard.line);
  return true;
}

void reset_xboard() { xboard = XboardDriver{}; }

}  // namespace kestrel
