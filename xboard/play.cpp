// Playing the game: the opponent's typed moves, the engine's own turn with
// its move, resignation or result, and hints.
#include <cctype>
#include <cstring>

#include "board/board.h"
#include "board/clock.h"
#include "control/input.h"
#include "control/words.h"
#include "game/game.h"
#include "search/moves.h"
#include "xboard/driver.h"

namespace kestrel {

namespace {

bool in_range(char c, char low, char high) { return c >= low && c <= high; }
bool blank_or_end(const std::string& text, size_t i) {
  return i >= text.size() || BLANKS.find(text[i]) != std::string_view::npos;
}

}  // namespace

bool is_coordinate_move(const std::string& text) {
  if (text.size() < 4 || !in_range(text[0], 'a', 'h') || !in_range(text[2], 'a', 'h') ||
      !in_range(text[1], '1', '8') || !in_range(text[3], '1', '8'))
    return false;
  return blank_or_end(text, 4) ||
         (std::string_view("qrbnQRBN").find(text[4]) != std::string_view::npos && blank_or_end(text, 5));
}

void play_input_move(const Line& line) {
  const std::string& t = line.text;
  if (!is_coordinate_move(t)) {
    std::fprintf(output, "Error (unknown command): %s\n", echoed(line.word).c_str());
    return;
  }
  const int letter = blank_or_end(t, 4) ? 0 : std::tolower(static_cast<unsigned char>(t[4]));
  const GivenMove played = play_given_move(square_of(t[0], t[1]), square_of(t[2], t[3]), letter);
  if (!played.played) {
    // The line as it came: with its line end, an empty line follows.
    size_t end = t.size();
    const bool line_end = end > 0 && t[end - 1] == '\n';
    if (line_end) --end;
    if (end > 0 && t[end - 1] == '\r') --end;
    std::fprintf(output, "Illegal move:%s\n%s", echoed(std::string_view(t).substr(0, end)).c_str(),
                 line_end ? "\n" : "");
    return;
  }
  // Analysis announces no result: it only follows the game.
  if (!xboard.analysing) announce(played.end);
  if (played.end != GameEnd::NONE) xboard.engine_side = 0;
}

void engine_turn() {
  if (control.position_illegal) {
    xboard.engine_side = 0;  // there is no game to play
    return;
  }
  SearchRequest r = request_for(RootUse::OWN_MOVE);
  r.time = time_limits(engine_clock());
  r.listener = input_listened() ? listen_to_line : nullptr;
  r.report = xboard.post == 1 ? print_thinking : nullptr;
  r.lines = xboard.show_line;
  xboard.activity = Activity::THINKING;
  const SearchResult result = run_own_search(r);
  xboard.activity = Activity::IDLE;
  finish_engine_turn(result);
}

void finish_engine_turn(const SearchResult& result) {
  // A command that arrived meanwhile takes over: no move, nothing changed,
  // and the lines up to that command run before anything else.
  if (result.outcome == Outcome::INTERRUPTED) return hold_input_looked_at();
  if (result.outcome == Outcome::NO_MOVE) {
    xboard.engine_side = 0;
    if (announce(game_end()) == GameEnd::NONE) std::fputs("resign\n", output);
    return;
  }
  std::fputs("move ", output);
  print_move(result.from, result.to);
  std::fputs("\n", output);
  charge_clock(result.start_ms);
  if (announce(after_move()) != GameEnd::NONE) xboard.engine_side = 0;
  xboard.may_ponder = true;
}

void give_hint() {
  if (control.position_illegal) return;
  SearchRequest r = request_for(RootUse::BEST_MOVE);
  r.depth = 6;
  const SearchResult best = run_search(r);
  // The report may come from a table entry of another position that shares
  // the keys, or from the mark of a position in which the game has moved
  // (it stands again): only a legal move of this one is a hint. Otherwise
  // the root searches as the engine's own would, without playing.
  if (is_legal_move(best.from, best.to)) return print_hint(best.from, best.to);
  SearchRequest own = request_for(RootUse::OWN_MOVE);
  own.max_depth = r.depth;
  own.open_ended = true;
  own.first_node = game.nodes;
  run_search(own);
  const RootProgress& found = root_progress();
  if (is_legal_move(found.best_from, found.best_to)) print_hint(found.best_from, found.best_to);
}

}  // namespace kestrel
