// The Universal Chess Interface: a session whose first line with a word is
// "uci" speaks it to its end, over the same game, search and table as an
// xboard session. The interface sends the whole game before every search;
// the moves the engine already holds are kept and only the new ones played,
// so that a game played through UCI searches the trees it would under xboard.
#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/moves.h"
#include "search/search.h"
#include "search/table.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace kestrel {

namespace {

using Words = std::vector<std::string_view>;

Words split(std::string_view line) {
  Words words;
  constexpr std::string_view BLANKS = " \t\n\v\f\r";
  for (size_t at = line.find_first_not_of(BLANKS); at != std::string_view::npos;
       at = line.find_first_not_of(BLANKS, at)) {
    const size_t end = std::min(line.find_first_of(BLANKS, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string joined(const Words& words, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

// "info string" and the text, written as it is (it may echo any bytes).
void info_string(std::string_view what, std::string_view text = {}) {
  std::fputs("info string ", output);
  for (const std::string_view part : {what, text})
    if (!part.empty()) std::fwrite(part.data(), 1, part.size(), output);
  std::fputs("\n", output);
  std::fflush(output);
}

enum class Uci {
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

constexpr struct {
  const char* word;
  Uci command;
} UCI_COMMANDS[] = {{"uci", Uci::UCI},           {"debug", Uci::DEBUG},
                    {"isready", Uci::ISREADY},   {"setoption", Uci::SETOPTION},
                    {"register", Uci::REGISTER}, {"ucinewgame", Uci::UCINEWGAME},
                    {"position", Uci::POSITION}, {"go", Uci::GO},
                    {"stop", Uci::STOP},         {"ponderhit", Uci::PONDERHIT},
                    {"quit", Uci::QUIT}};

// The command of a line is its first word that names one: words before it
// are ignored, as the protocol asks. `at` is that word's index.
Uci command_of(const Words& words, size_t& at) {
  for (at = 0; at < words.size(); ++at)
    for (const auto& row : UCI_COMMANDS)
      if (words[at] == row.word) return row.command;
  return words.empty() ? Uci::NONE : Uci::UNKNOWN;
}

// A number as the protocol writes it, saturated at the int range.
bool read_number(std::string_view word, long long& value) {
  size_t i = word.size() > 1 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (i == word.size()) return false;
  long long v = 0;
  for (; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    if (v <= INT_MAX) v = v * 10 + (word[i] - '0');
  }
  v = std::min<long long>(v, INT_MAX);
  value = word[0] == '-' ? -v : v;
  return true;
}

// ---- Moves and the real game

bool is_pawn(int code) { return (code & 7) == UP_PAWN || (code & 7) == DOWN_PAWN; }
bool last_row(int s) { return (s >> 4) == 0 || (s >> 4) == 7; }

// The move of the piece `code` as UCI writes it; a pawn that reaches its
// last row becomes a queen on kestrel's board, and the text says so.
void move_text(int code, int from, int to, char* text) {
  text[0] = file_char(from);
  text[1] = rank_char(from);
  text[2] = file_char(to);
  text[3] = rank_char(to);
  text[4] = is_pawn(code) && last_row(to) ? 'q' : 0;
  text[5] = 0;
}

// A move word as it may stand in a position's list: e2e4, e7e8q; the text
// in lower case.
bool read_move(std::string_view word, char* text) {
  if (word.size() != 4 && word.size() != 5) return false;
  for (size_t i = 0; i < word.size(); ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  text[word.size()] = 0;
  return is_coordinate_move(text) && (word.size() == 4 || std::strchr("qrbn", text[4]));
}

bool any_promoted() {
  const uint8_t* p = driver.uci_game.promoted;
  return std::any_of(p, p + 128, [](uint8_t t) { return t != 0; });
}

// While it lives the board holds the game's real pieces where kestrel's
// board holds queens for under-promoted ones.
class RealBoard {
 public:
  RealBoard() {
    std::memcpy(saved_, game.board, sizeof saved_);
    for (int s = 0; s < 128; ++s)
      if (on_board(s) && driver.uci_game.promoted[s] && (game.board[s] & 7) == QUEEN)
        game.board[s] = static_cast<uint8_t>((game.board[s] & ~7) | driver.uci_game.promoted[s]);
  }
  ~RealBoard() { std::memcpy(game.board, saved_, sizeof saved_); }
  RealBoard(const RealBoard&) = delete;
  RealBoard& operator=(const RealBoard&) = delete;

 private:
  uint8_t saved_[128];
};

std::vector<Move> real_legal_moves() {
  const RealBoard real;
  return legal_moves(game.side, game.ep_square);
}

bool among(const std::vector<Move>& moves, int from, int to) {
  return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.from == from && m.to == to; });
}

// The under-promoted pieces follow the move from `from` to `to`; a capture
// ends one. `promoted_type` is the piece a pawn became, 0 for a queen.
void follow_promoted(int from, int to, int promoted_type) {
  uint8_t* p = driver.uci_game.promoted;
  p[to] = promoted_type ? static_cast<uint8_t>(promoted_type) : p[from];
  p[from] = 0;
}

// ---- The game as the interface gives it

UciMove snapshot(const char* text) {
  UciMove m;
  std::strncpy(m.text, text, sizeof m.text - 1);
  m.before = game;
  m.move_count = record.move_count;
  m.ring_index = record.ring_index;
  m.slot = record.position_ring[(record.ring_index + 1) % RING_SIZE];
  std::memcpy(m.promoted_before, driver.uci_game.promoted, sizeof m.promoted_before);
  return m;
}

// The game state as it was before `m`; the node counter runs on.
void restore(const UciMove& m) {
  const uint32_t nodes = game.nodes;
  game = m.before;
  game.nodes = nodes;
  record.move_count = m.move_count;
  record.ring_index = m.ring_index;
  std::memcpy(driver.uci_game.promoted, m.promoted_before, sizeof m.promoted_before);
}

// Back to the game as it stood after its first `n` moves.
void go_back_to(size_t n) {
  std::vector<UciMove>& moves = driver.uci_game.moves;
  for (size_t j = moves.size(); j-- > n;)
    record.position_ring[(moves[j].ring_index + 1) % RING_SIZE] = moves[j].slot;
  restore(moves[n]);
  moves.resize(n);
}

// The bookkeeping after every move played, as the xboard session does it,
// with the end-of-game probe silent: UCI has no result lines.
void record_played(UciMove& m, int from, int to, int promoted_type) {
  game.side = opponent(game.side);
  game.knight_promo_square = -1;  // the under-promoted pieces are followed here
  record_move();
  game_end(game.side);
  follow_promoted(from, to, promoted_type);
  driver.uci_game.moves.push_back(m);
}

constexpr const char* PIECE_NAMES[8] = {"", "", "", "knight", "", "bishop", "rook", ""};

// A move of the position's list, played as a typed move is.
bool play_listed_move(std::string_view word) {
  char text[6] = {};
  if (driver.position_illegal || !read_move(word, text)) {
    info_string("illegal move: ", word);
    return false;
  }
  UciMove m = snapshot(text);
  const int from = square_of(text[0], text[1]);
  const int to = square_of(text[2], text[3]);
  const bool promotion = is_pawn(game.board[from]) && last_row(to);
  game.move_from = from;
  game.move_to = static_cast<int8_t>(to);
  game.promo_char = text[4];
  limits.search_start = now_ms();
  if (!play_search()) {
    info_string("illegal move: ", word);
    return false;
  }
  const char* letter = promotion && text[4] ? std::strchr("nbr", text[4]) : nullptr;
  const int promoted_type = letter ? (letter[0] == 'n' ? KNIGHT : letter[0] == 'b' ? BISHOP : ROOK) : 0;
  record_played(m, from, to, promoted_type);
  if (promoted_type) {
    char where[3] = {file_char(to), rank_char(to), 0};
    info_string(
        std::string("kestrel holds the ") + PIECE_NAMES[promoted_type] + " on " + where + " as a queen (",
        std::string(word) + ")");
  }
  return true;
}

void set_up_base(const std::string& base) {
  UciGame& g = driver.uci_game;
  g.base = base;
  g.moves.clear();
  std::memset(g.promoted, 0, sizeof g.promoted);
  if (base == "startpos") {
    new_game();
    driver.engine_side = 0;
    return;
  }
  if (set_up_fen(base.c_str() + 3) != FenResult::SET_UP) info_string("illegal position: ", base);
}

// position startpos|fen FEN [moves ...]: a base other than the game's
// begins a fresh engine's game; a list that extends the moves held plays
// only the new ones, and one that leaves them goes back to where they part.
void position_command(const Words& words, size_t at) {
  size_t i = at + 1;
  std::string base;
  if (i < words.size() && words[i] == "startpos") {
    base = "startpos";
    ++i;
  } else if (i < words.size() && words[i] == "fen") {
    const size_t first = i;
    while (i < words.size() && words[i] != "moves") ++i;
    base = joined(words, first, i);
  } else {
    info_string("position: startpos or fen expected");
    return;
  }
  while (i < words.size() && words[i] != "moves") ++i;
  if (i < words.size()) ++i;
  UciGame& g = driver.uci_game;
  g.own_move_on_board = false;
  if (base != g.base || driver.position_illegal) set_up_base(base);
  g.cut_short = false;
  if (driver.position_illegal) return;
  size_t common = 0;
  while (common < g.moves.size() && i + common < words.size() &&
         same_text(g.moves[common].text, words[i + common]))
    ++common;
  if (common < g.moves.size()) go_back_to(common);
  for (size_t k = i + common; k < words.size() && !g.cut_short; ++k)
    g.cut_short = !play_listed_move(words[k]);
}

void new_uci_game() {
  new_game();
  driver.engine_side = 0;
  UciGame& g = driver.uci_game;
  g.base = "startpos";
  g.moves.clear();
  g.cut_short = false;
  g.own_move_on_board = false;
  std::memset(g.promoted, 0, sizeof g.promoted);
}

// ---- Options

constexpr int DEFAULT_HASH_MB = 96;  // the default table, 2^23 entries

long long max_hash_mb() {
  return (static_cast<long long>(sizeof(TransEntry)) << driver.uci_game.max_table_log2) >> 20;
}

// The largest table of 2^n entries that fits in `mb` megabytes.
int table_log2_for(long long mb) {
  const unsigned long long entries = static_cast<unsigned long long>(mb) * 1048576 / sizeof(TransEntry);
  return std::min(static_cast<int>(std::bit_width(entries)) - 1, driver.uci_game.max_table_log2);
}

void uci_command() {
  std::fputs("id name kestrel " KESTREL_VERSION "\nid author kestrel developers\n", output);
  std::fprintf(output, "option name Hash type spin default %d min 1 max %lld\n", DEFAULT_HASH_MB,
               max_hash_mb());
  std::fputs("option name Ponder type check default false\noption name Clear Hash type button\nuciok\n",
             output);
}

void set_hash(const std::string& value) {
  long long mb = 0;
  if (!read_number(value, mb) || mb < 1 || mb > max_hash_mb()) {
    info_string(
        value.empty() ? "setoption Hash: no value" : "setoption Hash: not a size its min and max allow: ",
        value);
    return;
  }
  const int n = table_log2_for(mb);
  if (std::countr_zero(static_cast<uint32_t>(trans_mask) + 1) == n) return;
  const uint32_t entries = resize_table(n);
  if (entries < (uint32_t{1} << n))
    info_string("setoption Hash: only " +
                std::to_string(static_cast<long long>(entries) * sizeof(TransEntry) >> 20) +
                " MB could be had");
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
      driver.uci_game.ponder = same_text(value, "true");
    else
      info_string(value.empty() ? "setoption Ponder: no value" : "setoption Ponder: true or false, not ",
                  value);
  } else if (same_text(name, "Clear Hash")) {
    clear_table();
  } else {
    info_string("setoption: no option ", name.empty() ? "named" : name);
  }
}

// ---- The search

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
};

bool go_keyword(std::string_view w) {
  for (const char* k : {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo", "depth",
                        "nodes", "mate", "movetime", "infinite"})
    if (w == k) return true;
  return false;
}

Go read_go(const Words& words, size_t from) {
  Go g;
  for (size_t i = from; i < words.size(); ++i) {
    const std::string_view w = words[i];
    if (w == "infinite") {
      g.infinite = true;
    } else if (w == "ponder") {
      g.ponder = true;
    } else if (w == "searchmoves") {
      g.searchmoves = true;
      while (i + 1 < words.size() && !go_keyword(words[i + 1])) ++i;
    } else if (long long v = 0; go_keyword(w) && i + 1 < words.size() && read_number(words[i + 1], v)) {
      ++i;
      const int n = static_cast<int>(v);
      if (w == "wtime" || w == "btime") {
        g.has_time[w[0] == 'b'] = true;
        g.time[w[0] == 'b'] = n;
      } else if (w == "winc" || w == "binc") {
        g.inc[w[0] == 'b'] = n;
      } else if (w == "movestogo") {
        g.movestogo = n;
      } else if (w == "movetime") {
        g.has_movetime = true;
        g.movetime = n;
      } else if (w == "depth") {
        g.has_depth = true;
        g.depth = n;
      } else if (w == "nodes") {
        g.has_nodes = true;
        // The counter is polled at multiples of 4096 below 2^32.
        g.nodes = static_cast<uint32_t>(std::clamp<long long>(v, 0, 0xFFFFF000));
      } else if (w == "mate") {
        g.mate = true;
      }
    }
  }
  return g;
}

// The search in progress.
struct Run {
  Go go;
  bool pondering = false;   // until ponderhit
  bool infinite = false;    // until stop
  bool stop_heard = false;  // move now: "stop", or a line that needs the search ended
  bool ended = false;       // a line waits for after the search: look no further
};
Run run;

// The side to move's clock as xboard's time and level give it, or a time
// per move as st gives it: the same budget and hard limit.
void set_clock(const Go& g) {
  const int w = game.side == WHITE ? 0 : 1;
  int budget = INT_MAX, hard = INT_MAX;
  const auto take = [&] {
    set_time_budget();
    set_hard_limit();
    budget = std::min(budget, limits.time_budget);
    hard = std::min(hard, limits.hard_limit);
  };
  if (g.has_time[w]) {
    driver.time_left = g.time[w];
    driver.increment = g.inc[w];
    driver.moves_left = g.movestogo > 0 ? g.movestogo : 0;
    take();
  }
  if (g.has_movetime) {
    driver.time_left = g.movetime;
    driver.increment = 0;
    driver.moves_left = 1;
    take();
  }
  limits.time_budget = budget;
  limits.hard_limit = hard;
}

void ponderhit() {
  run.pondering = false;
  limits.search_start = now_ms();
  set_clock(run.go);
  search_run.open_ended = run.infinite;
}

bool take_line() {
  std::string line;
  return next_whole_line(line);
}

// A line that arrives while the engine searches: answered at once, acted
// on by the search, or left for after it, which then ends with its move.
Heard listen() {
  if (run.ended) return run.stop_heard ? Heard::MOVE_NOW : Heard::STOP;
  std::string line;
  if (!peek_whole_line(line)) {
    if (!input_ended()) return Heard::NOTHING;
    run.ended = true;  // the end of input is "quit"
    return Heard::STOP;
  }
  const Words words = split(line);
  size_t at = 0;
  switch (command_of(words, at)) {
    case Uci::ISREADY:
      take_line();
      std::fputs("readyok\n", output);
      std::fflush(output);
      return Heard::NOTHING;
    case Uci::STOP:
      take_line();
      run.stop_heard = true;
      return Heard::MOVE_NOW;
    case Uci::PONDERHIT:
      take_line();
      if (run.pondering) ponderhit();
      return Heard::NOTHING;
    case Uci::NONE:
    case Uci::DEBUG:
    case Uci::REGISTER:
      take_line();
      return Heard::NOTHING;
    case Uci::UNKNOWN:
      take_line();
      info_string("unknown command: ", words[0]);
      return Heard::NOTHING;
    case Uci::QUIT:
      run.ended = true;
      return Heard::STOP;
    default:
      run.ended = true;
      run.stop_heard = true;
      return Heard::MOVE_NOW;
  }
}

// Input that is not listened to (an in-process driver's) is read after a
// search that ends by itself; one that does not has to look at it all the
// same, or it would never end.
Heard listen_while_searching() {
  const bool open_ended = run.pondering || run.infinite;
  if (run.go.has_nodes && !open_ended && game.nodes >= run.go.nodes) return Heard::MOVE_NOW;
  return input_listened() || open_ended ? listen() : Heard::NOTHING;
}

// The search has gone as deep as it may: pondering and infinite searches
// wait for what ends them, if the input can be waited for.
Heard wait_for_word() {
  for (;;) {
    if (run.stop_heard || (!run.pondering && !run.infinite) || !input_can_wait()) return Heard::MOVE_NOW;
    wait_for_input();
    if (listen() == Heard::STOP) return Heard::STOP;
  }
}

void print_score(int h) {
  if (h > MATE_THRESHOLD)
    std::fprintf(output, "score mate %d", INF - h);
  else if (h < -MATE_THRESHOLD)
    std::fprintf(output, "score mate -%d", INF + h);
  else
    std::fprintf(output, "score cp %d", h);
}

// The depth counts so that "go depth N" ends with "info depth N": the root
// runs N + 2 iterations.
void report_iteration(int iteration, int h, int best_from, int best_to) {
  int depth = search_run.root_iteration - 2;
  if (depth < 1) {
    if (iteration != DECIDED_DEPTH) return;
    depth = 1;
  }
  const int ms = std::max(ms_since(limits.search_start), 0);
  char text[6];
  move_text(game.board[best_from], best_from, best_to, text);
  std::fprintf(output, "info depth %d ", depth);
  print_score(h);
  std::fprintf(output, " time %d nodes %u nps %lld pv %s\n", ms, game.nodes,
               static_cast<long long>(game.nodes) * 1000 / std::max(ms, 1), text);
  std::fflush(output);
}

void bestmove(const char* move, const char* ponder = nullptr) {
  if (ponder)
    std::fprintf(output, "bestmove %s ponder %s\n", move, ponder);
  else
    std::fprintf(output, "bestmove %s\n", move);
  std::fflush(output);
}

// The reply the table holds for the position after the engine's move, if
// it is legal.
bool ponder_move(char* text) {
  int from = 0, to = 0;
  if (!table_move(from, to) || !on_board(from) || !on_board(to)) return false;
  if (!among(legal_moves(game.side, game.ep_square), from, to)) return false;
  if (any_promoted() && !among(real_legal_moves(), from, to)) return false;
  move_text(game.board[from], from, to, text);
  return true;
}

// The score of `m` by a short search of the position after it.
int quick_score(const Move& m) {
  const GameState saved = game;
  const int mover = game.side;
  make_move(m);
  const int s = positional(m, mover) + capture_value(m) + game.eval;
  update_keys(m);
  const int u = -search(opponent(mover), -INF, INF, -s, m.child_special, m.to, 3);
  const uint32_t nodes = game.nodes;
  game = saved;
  game.nodes = nodes;
  return u;
}

// The engine's choice is no legal move of the game, whose under-promoted
// piece the board holds as a queen: the best of the moves legal both in the
// game and on the board, played on the board. Without one, the first legal
// move of the game, which the board cannot follow.
void answer_in_the_real_game(const std::vector<Move>& real, const char* chosen) {
  const Move* best = nullptr;
  int best_score = -INF - 1;
  const std::vector<Move> ours = legal_moves(game.side, game.ep_square);
  for (const Move& m : ours) {
    if (!among(real, m.from, m.to)) continue;
    const int u = quick_score(m);
    if (u > best_score) best_score = u, best = &m;
  }
  char text[6];
  if (!best) {
    move_text(real[0].code, real[0].from, real[0].to, text);
    info_string(std::string(chosen) + " is no legal move of the game; kestrel's board cannot follow ", text);
    bestmove(text);
    return;
  }
  move_text(best->code, best->from, best->to, text);
  info_string(std::string(chosen) + " is no legal move of the game: ", text);
  UciMove m = snapshot(text);
  const int from = best->from, to = best->to;
  game.move_from = from;
  game.move_to = static_cast<int8_t>(to);
  game.promo_char = 'q';
  if (!play_search()) return bestmove(text);  // not reached: the board has the move
  charge_clock();
  record_played(m, from, to, 0);
  driver.uci_game.own_move_on_board = true;
  char ponder[6];
  bestmove(text, ponder_move(ponder) ? ponder : nullptr);
}

// A position without a legal move: "bestmove 0000", once the search that
// may not end by itself is told to.
void answer_no_move(bool open_ended) {
  if (driver.position_illegal) {
    info_string("no position to search");
  } else if (driver.uci_game.cut_short) {
    // The board is not the interface's game: a move found on it would be
    // no move of that game.
    info_string("no move: the position's moves were refused from the one named on");
  } else {
    const RealBoard real;
    std::fputs(in_check(game.side) ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", output);
    std::fflush(output);
  }
  if (open_ended && wait_for_word() == Heard::STOP) return;
  bestmove("0000");
}

void end_search_run(int max_depth) {
  search_run.listener = nullptr;
  search_run.when_done = nullptr;
  search_run.open_ended = false;
  search_run.thinking = Thinking::POST;
  search_run.report = nullptr;
  limits.max_depth = max_depth;
}

void go_command(const Words& words, size_t at) {
  const Go g = read_go(words, at + 1);
  UciGame& held = driver.uci_game;
  if (held.own_move_on_board) {
    held.own_move_on_board = false;
    go_back_to(held.moves.size() - 1);
  }
  if (g.searchmoves) info_string("searchmoves is ignored: every move is searched");
  if (g.mate) info_string("mate is ignored: the search ends when it finds a mate");
  run = Run{};
  run.go = g;
  run.pondering = g.ponder;
  // A go with no limit searches until stop.
  run.infinite = g.infinite || !(g.has_time[game.side == WHITE ? 0 : 1] || g.has_movetime || g.has_depth ||
                                 g.has_nodes || g.mate);
  const bool open_ended = run.pondering || run.infinite;
  const bool promoted = any_promoted();
  const std::vector<Move> real = promoted ? real_legal_moves() : std::vector<Move>{};
  if (driver.position_illegal || driver.uci_game.cut_short ||
      (promoted ? real.empty() : !has_legal_move(game.side, game.ep_square)))
    return answer_no_move(open_ended);

  start_engine_search(INT_MAX, INT_MAX);
  if (!run.pondering) set_clock(g);
  const int max_depth = limits.max_depth;
  if (g.has_depth) limits.max_depth = static_cast<int>(std::min<long long>(max_depth, g.depth + 2LL));
  search_run.listener = listen_while_searching;
  search_run.when_done = wait_for_word;
  search_run.open_ended = open_ended;
  search_run.thinking = Thinking::ALWAYS;
  search_run.report = report_iteration;
  UciMove m = snapshot("");
  const bool played = play_search();
  end_search_run(max_depth);
  if (search_run.interrupted) return;  // quit, or the end of the input: no move

  char text[6] = "";
  if (played) {
    const int from = game.move_from, to = game.move_to;
    move_text(m.before.board[from], from, to, text);
    if (!promoted || among(real, from, to)) {
      std::strcpy(m.text, text);
      charge_clock();
      record_played(m, from, to, 0);
      driver.uci_game.own_move_on_board = true;
      char ponder[6];
      bestmove(text, ponder_move(ponder) ? ponder : nullptr);
      return;
    }
    restore(m);
  }
  if (!promoted) return bestmove("0000");  // not reached: the board had a legal move
  answer_in_the_real_game(real, played ? text : "the engine's choice");
}

bool run_uci_line(const std::string& line) {
  const Words words = split(line);
  size_t at = 0;
  switch (command_of(words, at)) {
    case Uci::UCI:
      uci_command();
      break;
    case Uci::ISREADY:
      std::fputs("readyok\n", output);
      break;
    case Uci::SETOPTION:
      setoption_command(words, at);
      break;
    case Uci::UCINEWGAME:
      new_uci_game();
      break;
    case Uci::POSITION:
      position_command(words, at);
      break;
    case Uci::GO:
      go_command(words, at);
      break;
    case Uci::QUIT:
      driver.quit = true;
      return false;
    case Uci::UNKNOWN:
      info_string("unknown command: ", words[0]);
      break;
    case Uci::DEBUG:
    case Uci::REGISTER:
    case Uci::STOP:  // no search runs
    case Uci::PONDERHIT:
    case Uci::NONE:
      break;
  }
  return true;
}

}  // namespace

void start_uci() {
  driver.uci = true;
  search_run.kibitz = false;
  // The rest of an overlong first line is no command.
  if (!std::strchr(driver.input_line, '\n') &&
      std::strlen(driver.input_line) == sizeof driver.input_line - 1) {
    std::string rest;
    next_whole_line(rest);
  }
  uci_command();
}

bool uci_pass() {
  std::string line;
  if (!next_whole_line(line)) return false;  // the end of input is "quit"
  return run_uci_line(line);
}

}  // namespace kestrel
