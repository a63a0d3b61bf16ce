// "go": the search of the position the interface gave, what it hears while
// it runs, its info lines, and its one bestmove.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "board/board.h"
#include "control/input.h"
#include "control/words.h"
#include "game/game.h"
#include "search/moves.h"
#include "uci/driver.h"

namespace kestrel {

namespace {

UciSearch& run = uci.search;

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
    } else if (int n = 0; go_keyword(w) && i + 1 < words.size() && read_number(words[i + 1], n)) {
      ++i;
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
        // The counter is looked at in multiples of 4096 below 2^32.
        g.nodes = static_cast<uint32_t>(std::clamp<long long>(n, 0, 0xFFFFF000));
      } else if (w == "mate") {
        g.mate = true;
      }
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
  return t;
}

TimeLimits ponderhit() {
  run.pondering = false;
  return limits_of(run.go);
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
      run.stop_heard = true;
      return Heard::MOVE_NOW;
    case UciCommand::PONDERHIT:
      take_line();
      return run.pondering ? Heard::HIT : Heard::NOTHING;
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
  return input_listened() || run.pondering || run.infinite ? listen() : Heard::NOTHING;
}

// The search has gone as deep as it may: pondering and infinite searches
// wait for what ends them, if the input can be waited for.
Heard wait_for_word() {
  for (;;) {
    if (run.stop_heard || (!run.pondering && !run.infinite) || !input_can_wait()) return Heard::MOVE_NOW;
    wait_for_input();
    const Heard heard = listen();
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
  const int ms = std::max(it.ms, 0);
  char text[6];
  move_text(game.board[it.best_from], it.best_from, it.best_to, text);
  std::fprintf(output, "info depth %d ", depth);
  print_score(it.score);
  std::fprintf(output, " time %d nodes %u nps %lld pv %s\n", ms, it.nodes,
               static_cast<long long>(it.nodes) * 1000 / std::max(ms, 1), text);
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

// The engine's move is on the board: the bookkeeping and the bestmove.
void announce_own_move(UciMove& m, const char* text, int from, int to) {
  std::strcpy(m.text, text);
  after_move();
  record_played(m, from, to, 0);
  uci.own_move_on_board = true;
  char ponder[6];
  bestmove(text, ponder_move(ponder) ? ponder : nullptr);
}

// The score of `m` by a short search of the position after it.
int quick_score(const Move& m) {
  const GameState saved = game;
  const int mover = game.side;
  make_move(m);
  const int s = positional(m, mover) + capture_value(m) + game.eval;
  update_keys(m);
  game.side = opponent(mover);
  game.eval = -s;
  game.ep_square = m.child_special;
  SearchRequest r = request_for(RootUse::BEST_MOVE);
  r.depth = 3;
  const int u = -run_search(r).score;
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
  UciMove m = mark_move(text);
  const int from = best->from, to = best->to;
  SearchRequest r = request_for(RootUse::GIVEN_MOVE);
  r.from = from;
  r.to = to;
  r.promotion = 'q';
  if (run_search(r).outcome != Outcome::PLAYED) return bestmove(text);  // not reached: the board has the move
  announce_own_move(m, text, from, to);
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
    std::fputs(real_in_check() ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", output);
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
  if (g.searchmoves) info_string("searchmoves is ignored: every move is searched");
  if (g.mate) info_string("mate is ignored: the search ends when it finds a mate");
  run = UciSearch{};
  run.go = g;
  run.pondering = g.ponder;
  // A go with no limit searches until stop.
  run.infinite = g.infinite || !(g.has_time[game.side == WHITE ? 0 : 1] || g.has_movetime || g.has_depth ||
                                 g.has_nodes || g.mate);
  const bool open_ended = run.pondering || run.infinite;
  const bool promoted = any_promoted();
  const std::vector<Move> real = promoted ? real_legal_moves() : std::vector<Move>{};
  if (control.position_illegal || uci.cut_short ||
      (promoted ? real.empty() : !has_legal_move(game.side, game.ep_square)))
    return answer_no_move(open_ended);

  SearchRequest r = request_for(RootUse::OWN_MOVE);
  if (!run.pondering) r.time = limits_of(g);
  if (g.has_depth) r.max_depth = static_cast<int>(std::min<long long>(r.max_depth, g.depth + 2LL));
  r.limit_nodes = g.has_nodes;
  r.node_limit = g.nodes;
  r.open_ended = open_ended;
  r.listener = listen_while_searching;
  r.when_done = wait_for_word;
  r.on_hit = ponderhit;
  r.open_after_hit = run.infinite;
  r.report = report_iteration;
  UciMove m = mark_move("");
  const SearchResult result = run_search(r);
  if (result.outcome == Outcome::INTERRUPTED) return;  // quit, or the end of the input: no move

  char text[6] = "";
  if (result.outcome == Outcome::PLAYED) {
    const int from = result.from, to = result.to;
    move_text(m.before.game.board[from], from, to, text);
    if (!promoted || among(real, from, to)) return announce_own_move(m, text, from, to);
    back_to(m.before);
  }
  if (!promoted) return bestmove("0000");  // not reached: the board had a legal move
  answer_in_the_real_game(real, result.outcome == Outcome::PLAYED ? text : "the engine's choice");
}

}  // namespace kestrel
