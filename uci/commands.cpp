// The UCI session: its lines, the handshake with the options, and the
// commands that need no search. The interface sends the whole game before
// every search; the moves the engine already holds are kept and only the new
// ones played, so that a game played through UCI searches the trees it would
// under xboard.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "control/input.h"
#include "control/words.h"
#include "search/table.h"
#include "uci/driver.h"
#include "uci/uci.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace kestrel {

UciDriver uci;

namespace {

constexpr struct {
  const char* word;
  UciCommand command;
} UCI_COMMANDS[] = {{"uci", UciCommand::UCI},           {"debug", UciCommand::DEBUG},
                    {"isready", UciCommand::ISREADY},   {"setoption", UciCommand::SETOPTION},
                    {"register", UciCommand::REGISTER}, {"ucinewgame", UciCommand::UCINEWGAME},
                    {"position", UciCommand::POSITION}, {"go", UciCommand::GO},
                    {"stop", UciCommand::STOP},         {"ponderhit", UciCommand::PONDERHIT},
                    {"quit", UciCommand::QUIT}};

std::string joined(const Words& words, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

// ---- Options

void handshake() {
  std::fputs("id name kestrel " KESTREL_VERSION "\nid author kestrel developers\n", output);
  if (control.table_log2_asked)
    std::fprintf(
        output,
        "info string the command line's table of 2^%d entries is more than the engine holds here: %lld MB\n",
        control.table_log2_asked, max_table_mb());
  if (control.max_table_log2 < MAX_TABLE_LOG2)
    std::fprintf(output, "info string Hash: at most %lld MB, what half of this machine's memory holds\n",
                 max_table_mb());
  std::fprintf(output, "option name Hash type spin default %lld min 1 max %lld\n",
               std::min(table_mb(DEFAULT_TABLE_LOG2), max_table_mb()), max_table_mb());
  std::fprintf(output,
               "option name Ponder type check default false\noption name Clear Hash type button\n"
               "option name MultiPV type spin default 1 min 1 max %d\n"
               "option name Threads type spin default 1 min 1 max %d\n"
               "option name UCI_LimitStrength type check default false\n"
               "option name UCI_Elo type spin default %d min %d max %d\n"
               "option name Seed type spin default 0 min 0 max %u\nuciok\n",
               MAX_MULTIPV, max_search_threads(), FULL_ELO, MIN_ELO, FULL_ELO, MAX_SEED);
}

void set_hash(const std::string& value) {
  int mb = 0;
  if (!read_number(value, mb) || mb < 1 || mb > max_table_mb()) {
    info_string(
        value.empty() ? "setoption Hash: no value" : "setoption Hash: not a size its min and max allow: ",
        value);
    return;
  }
  const long long had = set_table_mb(mb);
  if (had < table_mb(table_log2_for(mb)))
    info_string("setoption Hash: only " + std::to_string(had) + " MB could be had");
}

// setoption name ID [value X]: names and values in any case.
void setoption_command(const Words& words, size_t at) {
  size_t i = at + 1;
  if (i >= words.size() || !same_text(words[i], "name")) {
    info_string("setoption: name expected");
    return;
  }
  const size_t name_at = ++i;
  while (i < words.size() && !same_text(words[i], "value")) ++i;
  const std::string name = joined(words, name_at, i);
  const std::string value = i < words.size() ? joined(words, i + 1, words.size()) : "";
  if (same_text(name, "Hash")) {
    set_hash(value);
  } else if (same_text(name, "Ponder")) {
    if (same_text(value, "true") || same_text(value, "false"))
      uci.ponder = same_text(value, "true");
    else
      info_string(value.empty() ? "setoption Ponder: no value" : "setoption Ponder: true or false, not ",
                  value);
  } else if (same_text(name, "MultiPV")) {
    int lines = 0;
    if (read_number(value, lines) && lines >= 1 && lines <= MAX_MULTIPV)
      uci.multipv = lines;
    else
      info_string(value.empty() ? "setoption MultiPV: no value" : "setoption MultiPV: 1 to 16, not ", value);
  } else if (same_text(name, "Threads")) {
    int threads = 0;
    if (read_number(value, threads) && threads >= 1 && threads <= max_search_threads())
      set_search_threads(threads);
    else
      info_string(value.empty()
                      ? "setoption Threads: no value"
                      : "setoption Threads: 1 to " + std::to_string(max_search_threads()) + ", not ",
                  value);
  } else if (same_text(name, "UCI_LimitStrength")) {
    if (same_text(value, "true") || same_text(value, "false"))
      control.limit_strength = same_text(value, "true");
    else
      info_string(value.empty() ? "setoption UCI_LimitStrength: no value"
                                : "setoption UCI_LimitStrength: true or false, not ",
                  value);
  } else if (same_text(name, "UCI_Elo")) {
    int elo = 0;
    if (read_number(value, elo) && elo >= MIN_ELO && elo <= FULL_ELO)
      control.elo = elo;
    else
      info_string(
          "setoption UCI_Elo: " + std::to_string(MIN_ELO) + " to " + std::to_string(FULL_ELO) + ", not ",
          value);
  } else if (same_text(name, "Seed")) {
    int seed = 0;
    if (read_number(value, seed) && seed >= 0)
      set_seed(static_cast<uint32_t>(seed));
    else
      info_string("setoption Seed: 0 to " + std::to_string(MAX_SEED) + ", not ", value);
  } else if (same_text(name, "Clear Hash")) {
    clear_table();
  } else {
    info_string("setoption: no option ", name.empty() ? "named" : name);
  }
}

bool run_uci_line(const std::string& line) {
  const Words words = split_words(line);
  size_t at = 0;
  switch (uci_command_of(words, at)) {
    case UciCommand::UCI:
      handshake();
      break;
    case UciCommand::ISREADY:
      std::fputs("readyok\n", output);
      break;
    case UciCommand::SETOPTION:
      setoption_command(words, at);
      break;
    case UciCommand::UCINEWGAME:
      new_uci_game();
      break;
    case UciCommand::POSITION:
      position_command(words, at);
      break;
    case UciCommand::GO:
      go_command(words, at);
      break;
    case UciCommand::QUIT:
      return false;
    case UciCommand::UNKNOWN:
      info_string("unknown command: ", words[0]);
      break;
    case UciCommand::DEBUG:
    case UciCommand::REGISTER:
    case UciCommand::STOP:  // no search runs
    case UciCommand::PONDERHIT:
    case UciCommand::NONE:
      break;
  }
  return true;
}

}  // namespace

void info_string(std::string_view what, std::string_view text) {
  std::fprintf(output, "info string %.*s%s\n", static_cast<int>(what.size()), what.data(),
               echoed(text).c_str());
  std::fflush(output);
}

bool read_number(std::string_view word, int& value) { return whole_int(word, value); }

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

UciCommand uci_command_of(const Words& words, size_t& at) {
  for (at = 0; at < words.size(); ++at)
    for (const auto& row : UCI_COMMANDS)
      if (words[at] == row.word) return row.command;
  return words.empty() ? UciCommand::NONE : UciCommand::UNKNOWN;
}

void start_uci() {
  // UCI has no kibitz.
  control.on_promotion = nullptr;
  handshake();
}

bool uci_pass(bool& quit) {
  std::string line;
  if (!next_whole_line(line)) return false;  // the end of input is "quit"
  quit = !run_uci_line(line);
  return !quit;
}

void reset_uci() { uci = UciDriver{}; }

}  // namespace kestrel
