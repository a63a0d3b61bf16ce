#include "tests/session_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "search/search.h"
#include "xboard/driver.h"

namespace checks {

std::string state_error() {
  using namespace kestrel;
  if (game.side != WHITE && game.side != BLACK) return "side " + std::to_string(game.side);
  if (xboard.engine_side != 0 && xboard.engine_side != WHITE && xboard.engine_side != BLACK)
    return "engine_side " + std::to_string(xboard.engine_side);
  if (record.ring_index < 0 || record.ring_index >= RING_SIZE)
    return "ring_index " + std::to_string(record.ring_index);
  if (record.move_count < 0 || record.move_count > static_cast<int>(record.move_list.size()))
    return "move_count " + std::to_string(record.move_count);
  if (game.ep_square != NO_SQUARE && !on_board(game.ep_square))
    return "ep_square " + std::to_string(game.ep_square);
  for (int s = 0; s < 128; ++s) {
    const int row = s >> 4, file = s & 7;
    if (!on_board(s)) {
      // The centre value of square s - 8, as the start-up tables fill it.
      static constexpr int by_row[8] = {12, 6, 2, 0, 0, 2, 6, 12};
      if (game.board[s] != (file - 4) * (file - 4) + by_row[row])
        return "centre value at " + std::to_string(s);
      continue;
    }
    if (game.board[s] == 0) continue;
    const int colour = game.board[s] & (WHITE | BLACK);
    if ((game.board[s] & 7) == 0 || (colour != WHITE && colour != BLACK))
      return "piece code " + std::to_string(game.board[s]) + " at " + std::to_string(s);
  }
  return "";
}

namespace {

bool is_square(std::string_view s) {
  return s.size() == 2 && s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8';
}

// One leading minus is allowed, but a minus alone or a plus sign is refused. The text is never
// converted, so a number of any length passes without overflow.
bool is_number(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_move(std::string_view s) {
  // The length is tested first, because substr(2) throws on a text shorter than two characters.
  return s.size() == 4 && is_square(s.substr(0, 2)) && is_square(s.substr(2));
}

// depth, score, centiseconds, nodes and the best move, separated by spaces.
bool is_thinking_line(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; at < line.size();) {
    const size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  // The line may hold no move (a position without a legal move, or a first
  // iteration's move that is not legal) or several, a promotion with its q.
  if (fields.size() < 4 || fields.size() > 4 + 64 || line.back() == ' ') return false;
  for (size_t i = 4; i < fields.size(); ++i)
    if (!is_move(fields[i].substr(0, 4)) ||
        (fields[i].size() != 4 && fields[i] != std::string(fields[i].substr(0, 4)) + "q"))
      return false;
  return fields[0].find_first_not_of("0123456789") == std::string_view::npos && is_number(fields[1]) &&
         is_number(fields[2]) && is_number(fields[3]);
}

bool is_engine_line(std::string_view line) {
  static const char* const fixed[] = {
      "",
      "resign",
      "tellics kibitz promotion",
      "1-0 {White mates}",
      "0-1 {Black mates}",
      "1/2-1/2 {Stalemate}",
      "1/2-1/2 {Draw by repetition}",
      "1/2-1/2 {Draw by fifty move rule}",
      "tellusererror Illegal position",
      ("feature myname=\"kestrel\" ping=1 setboard=1 usermove=0 san=0 time=1 draw=0 sigint=0 analyze=1 nps=0 "
       "memory=1 smp=1 exclude=1 option=\"Clear Hash -button\" option=\"MultiPV -spin 1 1 16\" option=\"Show "
       "PV -check 0\" option=\"Limit Strength -check 0\" option=\"Elo -spin 1850 600 1850\" option=\"Seed "
       "-spin 0 0 "
       "2147483647\" done=1")};
  for (const char* f : fixed)
    if (line == f) return true;
  auto after = [&](std::string_view prefix, std::string_view& rest) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    rest = line.substr(prefix.size());
    return true;
  };
  std::string_view rest;
  // The rest of an illegal move's line is echoed as it came.
  if (after("Illegal move:", rest)) return true;
  if (line == "pong") return true;
  if (after("pong ", rest))
    return !rest.empty() && rest.find_first_of(" \t\n\v\f\r") == std::string_view::npos;
  if (after("move ", rest) || after("Hint: ", rest)) return is_move(rest);
  if (after("stat01: ", rest)) {
    // Time, nodes, depth, moves left, moves in all, and while the search
    // runs the move it searches.
    int numbers = 0;
    for (size_t at = 0; at <= rest.size(); ++numbers) {
      const size_t end = std::min(rest.find(' ', at), rest.size());
      if (!is_number(rest.substr(at, end - at)))
        return numbers == 5 && end == rest.size() && is_move(rest.substr(at));
      at = end + 1;
    }
    return numbers == 5;
  }
  // A strength option's value refused: the range, and the option as given.
  for (const char* refused :
       {"Error (Limit Strength: 0 to 1): option Limit Strength=", "Error (Elo: 600 to 1850): option Elo=",
        "Error (Seed: 0 to 2147483647): option Seed="})
    if (after(refused, rest)) return true;
  if (after("Error (unknown command): ", rest))
    return !rest.empty() && rest.find_first_of(" \t\n\v\f\r") == std::string_view::npos;
  return is_thinking_line(line);
}

// Unlike the thinking line's splitter, this one keeps an empty word between two blanks, so
// "bestmove e2e4  ponder d7d5" has five words and fails the count.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool is_uci_move(std::string_view s) {
  // substr(0, 4) is cut at the end of a shorter text, which is_move then refuses by its length. Of
  // the promotion letters only q passes.
  return is_move(s.substr(0, 4)) && (s.size() == 4 || (s.size() == 5 && s[4] == 'q'));
}

// The lines of a UCI session, words separated by single spaces.
bool is_uci_line(std::string_view line) {
  static const char* const fixed[] = {"id author kestrel developers",
                                      "option name Ponder type check default false",
                                      "option name Clear Hash type button",
                                      "option name MultiPV type spin default 1 min 1 max 16",
                                      "option name UCI_LimitStrength type check default false",
                                      "option name UCI_Elo type spin default 1850 min 600 max 1850",
                                      "option name Seed type spin default 0 min 0 max 2147483647",
                                      "uciok",
                                      "readyok",
                                      "bestmove 0000",
                                      "info depth 0 score mate 0",
                                      "info depth 0 score cp 0"};
  for (const char* f : fixed)
    if (line == f) return true;
  if (line.rfind("id name kestrel ", 0) == 0 || line.rfind("info string ", 0) == 0) return true;
  const std::vector<std::string_view> w = words_of(line);
  if (w.empty()) return false;
  const auto number = [&](size_t i) { return i < w.size() && is_number(w[i]); };
  // Hash's default is 96 MB, or the most a smaller machine holds.
  if (w.size() == 11 && line.rfind("option name Hash type spin default ", 0) == 0 && number(6) &&
      w[7] == "min" && w[8] == "1" && w[9] == "max")
    return number(10) && w[6][0] != '-' && w[6].size() <= 2 && std::stoi(std::string(w[6])) <= 96;
  if (w.size() == 11 && line.rfind("option name Threads type spin default 1 min 1 max ", 0) == 0)
    return number(10);
  if (w[0] == "bestmove")
    return (w.size() == 2 || (w.size() == 4 && w[2] == "ponder" && is_uci_move(w[3]))) && is_uci_move(w[1]);
  if (w.size() == 5 && w[0] == "info" && w[1] == "currmove" && is_uci_move(w[2]) && w[3] == "currmovenumber")
    return number(4);
  // info depth D seldepth S [multipv K] score cp|mate X time T nodes N nps P
  // hashfull H [pv M...]
  if (w.size() < 16 || w[0] != "info" || w[1] != "depth" || !number(2) || w[2][0] == '-' || w[2] == "0" ||
      w[3] != "seldepth" || !number(4))
    return false;
  size_t i = 5;
  if (w[i] == "multipv") {
    if (!number(i + 1)) return false;
    i += 2;
  }
  if (w.size() < i + 11 || w[i] != "score" || (w[i + 1] != "cp" && w[i + 1] != "mate") || !number(i + 2) ||
      w[i + 3] != "time" || !number(i + 4) || w[i + 5] != "nodes" || !number(i + 6) || w[i + 7] != "nps" ||
      !number(i + 8) || w[i + 9] != "hashfull" || !number(i + 10))
    return false;
  i += 11;
  if (i == w.size()) return true;
  if (w[i] != "pv" || i + 1 == w.size()) return false;
  for (++i; i < w.size(); ++i)
    if (!is_uci_move(w[i])) return false;
  return true;
}

}  // namespace

std::string output_error(const std::string& output, bool uci) {
  // The loop below sees only lines closed by a line end, so an unfinished last line has to be
  // caught here.
  if (!output.empty() && output.back() != '\n') return "no line end at the end";
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    // A UCI session's only empty line is the one written at start-up.
    const bool known = uci ? (start == 0 && line.empty()) || is_uci_line(line) : is_engine_line(line);
    // An empty line at fault is reported as "(empty)", since an empty result would mean that all
    // is well.
    if (!known) return line.empty() ? "(empty)" : line;
  }
  return "";
}

}  // namespace checks
