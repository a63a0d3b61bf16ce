// "go": the search of the position the interface gave, what it hears while
// it runs, its info lines, and its one bestmove.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/clock.h"
#include "control/input.h"
#include "control/words.h"
#include "game/game.h"
#include "search/moves.h"
#include "search/table.h"
#include "uci/driver.h"

namespace kestrel {

namespace {

UciSearch& current = uci.search;

bool go_keyword(std::string_view w) {
  for (const char* k : {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo", "depth",
                        "nodes", "mate", "movetime", "infinite"})
    if (w == k) return true;
  return false;
}

// The fields that hold a number and limit the search.
bool limit_field(std::string_view w) {
  return go_keyword(w) && w != "searchmoves" && w != "ponder" && w != "infinite";
}

// A node count: at most what the 32-bit counter holds.
bool read_nodes(std::string_view word, uint32_t& nodes) {
  if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const long long v = std::stoll(std::string(word));
  if (v > 0xFFFFFFFFLL) return false;
  // The counter is looked at in multiples of 4096 below 2^32.
  nodes = static_cast<uint32_t>(std::min(v, 0xFFFFF000LL));
  return true;
}

// A move of searchmoves, kept when it is legal here.
void read_search_move(Go& g, std::string_view word) {
  char text[6];
  if (!read_move(word, text)) return info_string("go searchmoves: no move: ", word);
  const int from = square_of(text[0], text[1]), to = square_of(text[2], text[3]);
  if (!is_legal_move(from, to)) return info_string("go searchmoves: no legal move here: ", word);
  if (g.moves.count < 256 && !g.moves.allows(from, to)) {
    g.moves.from[g.moves.count] = static_cast<uint8_t>(from);
    g.moves.to[g.moves.count++] = static_cast<uint8_t>(to);
  }
}

// Reads one limit field's number; a number it cannot read, or out of the
// field's range, leaves the field as if absent, and says so.
void read_field(Go& g, std::string_view w, std::string_view value) {
  int n = 0;
  bool read = w == "nodes" ? read_nodes(value, g.nodes) : exact_int(value, n);
  if (read && (w == "movestogo" || w == "movetime" || w == "depth" || w == "mate")) read = n >= 0;
  if (!read) {
    if (value.empty())
      info_string("go: " + std::string(w) + " needs a number");
    else
      info_string("go: " + std::string(w) + " needs a number, not ", value);
    return;
  }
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
  } else if (w == "mate") {
    g.mate = true;
  }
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
      while (i + 1 < words.size() && !go_keyword(words[i + 1])) read_search_move(g, words[++i]);
    } else if (limit_field(w)) {
      g.limit_named = true;
      const bool has_value = i + 1 < words.size() && !go_keyword(words[i + 1]);
      read_field(g, w, has_value ? words[++i] : std::string_view());
    }
  }
  return g;
}

// The side to move's clock, or a time per move, as xboard's level and st
// give them: the same budget and hard limit.
TimeLimits limits_of(const Go& g) {
  const int w = game.side == WHITE ? 0 : 1;
  TimeLimits t;
  const auto take = [&](const Clock& clock) {
    const TimeLimits c = time_limits(clock);
    t.budget = std::min(t.budget, c.budget);
    t.hard = std::min(t.hard, c.hard);
  };
  if (g.has_time[w]) take({g.time[w], g.movestogo > 0 ? g.movestogo : 0, g.inc[w]});
  if (g.has_movetime) take({g.movetime, 1, 0});
  // A go that names limits but none it can use is no infinite search: it
  // gets the clock of a new game, so that a bestmove always comes.
  if (!g.infinite && g.limit_named && !(g.has_time[w] || g.has_movetime || g.has_depth || g.has_nodes)) {
    info_string("go: no limit for the side to move; searching on the clock of a new game");
    take({DEFAULT_CONTROL_MS, 0, 0});
  }
  return t;
}

TimeLimits ponderhit() {
  current.pondering = false;
  return limits_of(current.go);
}

bool take_line() {
  std::string line;
  return next_whole_line(line);
}

// A line that arrives while the engine searches: answered at once, acted
// on by the search, or left for after it, which then ends with its move.
Heard listen_during_go() {
  if (current.ended) return current.stop_heard ? Heard::MOVE_NOW : Heard::STOP;
  std::string line;
  if (!peek_whole_line(line)) {
    // The end of input is "quit": at once for a search that would not end
    // by itself, after its bestmove for one that does.
    if (!input_ended() || !(current.pondering || current.infinite)) return Heard::NOTHING;
    current.ended = true;
    return Heard::STOP;
  }
  const Words words = split_words(line);
  size_t at = 0;
  switch (uci_command_of(words, at)) {
    case UciCommand::ISREADY:
      take_line();
      std::fputs("readyok\n", output);
      std::fflush(output);
      return Heard::NOTHING;
    case UciCommand::STOP:
      take_line();
      current.stop_heard = true;
      return Heard::MOVE_NOW;
    case UciCommand::PONDERHIT:
      take_line();
      return current.pondering ? Heard::HIT : Heard::NOTHING;
    case UciCommand::NONE:
    case UciCommand::DEBUG:
    case UciCommand::REGISTER:
      take_line();
      return Heard::NOTHING;
    case UciCommand::UNKNOWN:
      take_line();
      info_string("unknown command: ", words[0]);
      return Heard::NOTHING;
    case UciCommand::QUIT:
      current.ended = true;
      return Heard::STOP;
    default:
      current.ended = true;
      current.stop_heard = true;
      return Heard::MOVE_NOW;
  }
}

// Input that is not listened to (an in-process driver's) is read after a
// search that ends by itself; one that does not has to look at it all the
// same, or it would never end.
Heard listen_while_searching() {
  return input_listened() || current.pondering || current.infinite ? listen_during_go() : Heard::NOTHING;
}

// The search has gone as deep as it may: pondering and infinite searches
// wait for what ends them, if the input can be waited for.
Heard wait_for_word() {
  for (;;) {
    if (current.stop_heard || (!current.pondering && !current.infinite) || !input_can_wait())
      return Heard::MOVE_NOW;
    wait_for_input();
    const Heard heard = listen_during_go();
    if (heard == Heard::STOP || heard == Heard::HIT) return heard;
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
void report_iteration(const Iteration& it) {
  int depth = it.root_iteration - 2;
  if (depth < 1) {
    if (it.iteration != DECIDED_DEPTH) return;
    depth = 1;
  }
  // Time and nodes since the go, pondering included.
  const int ms = std::max(it.search_ms, 0);
  std::fprintf(output, "info depth %d seldepth %d ", depth, std::max(it.seldepth, depth));
  if (uci.multipv > 1) std::fprintf(output, "multipv %d ", it.multipv);
  print_score(it.score);
  std::fprintf(output, " time %d nodes %u nps %lld hashfull %d", ms, it.nodes,
               static_cast<long long>(it.nodes) * 1000 / std::max(ms, 1), hashfull());
  if (it.multipv == 1) {
    const bool reply = it.length >= 2;
    current.line_from = it.length ? it.line_from[0] : -1;
    current.line_to = it.length ? it.line_to[0] & ~LINE_PROMOTION : -1;
    current.reply_from = reply ? it.line_from[1] : -1;
    current.reply_to = reply ? it.line_to[1] & ~LINE_PROMOTION : -1;
  }
  if (it.length > 0) std::fputs(" pv", output);
  for (int i = 0; i < it.length; ++i) {
    const int to = it.line_to[i] & ~LINE_PROMOTION;
    std::fprintf(output, " %c%c%c%c%s", file_char(it.line_from[i]), rank_char(it.line_from[i]), file_char(to),
                 rank_char(to), it.line_to[i] & LINE_PROMOTION ? "q" : "");
  }
  std::fputs("\n", output);
  std::fflush(output);
}

// Once the search has run a second, the root move being searched, at most
// once a second.
void report_current_move(int from, int to, int number) {
  const int ms = ms_since(current.start_ms);
  if (ms < 1000 || ms - current.currmove_ms < 1000) return;
  current.currmove_ms = ms;
  char text[6];
  move_text(game.board[from], from, to, text);
  std::fprintf(output, "info currmove %s currmovenumber %d\n", text, number);
  std::fflush(output);
}

void bestmove(const char* move, const char* ponder = nullptr) {
  if (ponder)
    std::fprintf(output, "bestmove %s ponder %s\n", move, ponder);
  else
    std::fprintf(output, "bestmove %s\n", move);
  std::fflush(output);
}

// The reply of the best line as last reported, when it began with the move
// played, or else the one the table holds for the position after the
// engine's move; if it is legal.
bool ponder_move(int played_from, int played_to, char* text) {
  int from = 0, to = 0;
  if (current.line_from == played_from && current.line_to == played_to && current.reply_from >= 0) {
    from = current.reply_from;
    to = current.reply_to;
  } else if (!table_move(from, to)) {
    return false;
  }
  if (!on_board(from) || !on_board(to) || !is_legal_move(from, to)) return false;
  move_text(game.board[from], from, to, text);
  return true;
}

// A position without a legal move: "bestmove 0000", once the search that
// may not end by itself is told to.
void answer_no_move(bool open_ended) {
  if (control.position_illegal) {
    info_string("no position to search");
  } else if (uci.cut_short) {
    // The board is not the interface's game: a move found on it would be
    // no move of that game.
    info_string("no move: the position's moves were refused from the one named on");
  } else {
    std::fputs(in_check(game.side) ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", output);
    std::fflush(output);
  }
  if (open_ended && wait_for_word() == Heard::STOP) return;
  bestmove("0000");
}

}  // namespace

void go_command(const Words& words, size_t at) {
  const Go g = read_go(words, at + 1);
  if (uci.own_move_on_board) {
    uci.own_move_on_board = false;
    go_back_to(uci.moves.size() - 1);
  }
  if (g.searchmoves && g.moves.count == 0)
    info_string("searchmoves names no legal move: every move is searched");
  if (g.mate) info_string("mate is ignored: the search ends when it finds a mate");
  current = UciSearch{};
  current.go = g;
  current.pondering = g.ponder;
  // A go with no limit searches until stop.
  current.infinite = g.infinite || !g.limit_named;
  const bool open_ended = current.pondering || current.infinite;
  if (control.position_illegal || uci.cut_short || !has_legal_move(game.side, game.ep_square))
    return answer_no_move(open_ended);

  SearchRequest r = request_for(RootUse::OWN_MOVE);
  if (!current.pondering) r.time = limits_of(g);
  if (g.has_depth) r.max_depth = static_cast<int>(std::min<long long>(r.max_depth, g.depth + 2LL));
  r.limit_nodes = g.has_nodes;
  r.node_limit = g.nodes;
  r.open_ended = open_ended;
  r.listener = listen_while_searching;
  r.when_done = wait_for_word;
  r.on_hit = ponderhit;
  r.open_after_hit = current.infinite;
  r.report = report_iteration;
  r.lines = true;
  r.multipv = uci.multipv;
  r.filter = current.go.moves.count ? &current.go.moves : nullptr;
  r.on_root_move = report_current_move;
  UciMove m = mark_move("");
  current.start_ms = now_ms();
  const SearchResult result = run_own_search(r);
  if (result.outcome == Outcome::INTERRUPTED) return;  // quit, or the end of the input: no move

  // The side has a legal move, so the search has played one.
  char text[6];
  move_text(m.before.game.board[result.from], result.from, result.to, text);
  std::strcpy(m.text, text);
  after_move();
  uci.moves.push_back(m);
  uci.own_move_on_board = true;
  char ponder[6];
  bestmove(text, ponder_move(result.from, result.to, ponder) ? ponder : nullptr);
}

}  // namespace kestrel
