// The lines the xboard driver writes for the game and its searches:
// thinking lines, the promotion's kibitz, result lines, moves and hints.
#include "board/board.h"
#include "search/moves.h"
#include "xboard/driver.h"

namespace kestrel {

void print_thinking(const Iteration& it) {
  std::FILE* out = output;
  // Mate scores as interfaces read them: 100000 + N for a mate in N moves,
  // -100000 - N when mated in N.
  int score = it.score;
  if (it.score > MATE_THRESHOLD)
    score = 100000 + (INF - it.score);
  else if (it.score < -MATE_THRESHOLD)
    score = -100000 - (INF + it.score);
  // The protocol's time column is in centiseconds, rounded down.
  const int centiseconds = static_cast<int>((it.ms - (it.ms < 0 ? 9LL : 0LL)) / 10);
  std::fprintf(out, "%2d %6d %8d %10d", it.iteration - 1, score, centiseconds, static_cast<int>(it.nodes));
  if (xboard.activity == Activity::ANALYSING || xboard.show_line) {
    // The whole line, every move of it legal: none when the best move of
    // the first iterations is not.
    for (int i = 0; i < it.length; ++i) {
      const int to = it.line_to[i] & ~LINE_PROMOTION;
      std::fprintf(out, " %c%c%c%c%s", file_char(it.line_from[i]), rank_char(it.line_from[i]), file_char(to),
                   rank_char(to), it.line_to[i] & LINE_PROMOTION ? "q" : "");
    }
  } else {
    std::fprintf(out, " %c%c%c%c", file_char(it.best_from), rank_char(it.best_from), file_char(it.best_to),
                 rank_char(it.best_to));
  }
  std::fputs("\n", out);
  std::fflush(out);
}

void print_kibitz() {
  std::fputs("tellics kibitz promotion\n", output);
  std::fflush(output);
}

GameEnd announce(GameEnd end) {
  const char* line = nullptr;
  switch (end) {
    case GameEnd::REPETITION:
      line = "1/2-1/2 {Draw by repetition}";
      break;
    case GameEnd::STALEMATE:
      line = "1/2-1/2 {Stalemate}";
      break;
    case GameEnd::MATE:
      line = game.side == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
      break;
    case GameEnd::FIFTY_MOVES:
      line = "1/2-1/2 {Draw by fifty move rule}";
      break;
    case GameEnd::NONE:
      break;
  }
  if (line) std::fprintf(output, "%s\n", line);
  return end;
}

void print_move(int from, int to) {
  std::fprintf(output, "%c%c%c%c", file_char(from), rank_char(from), file_char(to), rank_char(to));
}

void print_hint(int from, int to) {
  std::fputs("Hint: ", output);
  print_move(from, to);
  std::fputs("\n", output);
}

}  // namespace kestrel
