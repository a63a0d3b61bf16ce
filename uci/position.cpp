// The game as the interface gives it: "position" and "ucinewgame", and the
// moves the engine holds.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "board/board.h"
#include "game/game.h"
#include "search/moves.h"
#include "uci/driver.h"

namespace kestrel {

namespace {

// A move of the position's list, played as a typed move is.
bool play_listed_move(std::string_view word) {
  char text[6] = {};
  if (control.position_illegal || !read_move(word, text)) {
    info_string("illegal move: ", word);
    return false;
  }
  const UciMove m = mark_move(text);
  if (!play_given_move(square_of(text[0], text[1]), square_of(text[2], text[3]), text[4]).played) {
    info_string("illegal move: ", word);
    return false;
  }
  uci.moves.push_back(m);
  return true;
}

void set_up_base(const std::string& base) {
  uci.base = base;
  uci.moves.clear();
  if (base == "startpos") {
    new_game();
    return;
  }
  if (set_up_fen(base.c_str() + 3) != FenResult::SET_UP) info_string("illegal position: ", base);
}

}  // namespace

bool is_pawn(int code) { return (code & 7) == UP_PAWN || (code & 7) == DOWN_PAWN; }
bool last_row(int s) { return (s >> 4) == 0 || (s >> 4) == 7; }

void move_text(int code, int from, int to, char* text) {
  text[0] = file_char(from);
  text[1] = rank_char(from);
  text[2] = file_char(to);
  text[3] = rank_char(to);
  // A pawn that reaches its last row becomes a queen on kestrel's board,
  // and the text says so.
  text[4] = is_pawn(code) && last_row(to) ? 'q' : 0;
  text[5] = 0;
}

bool read_move(std::string_view word, char* text) {
  if (word.size() != 4 && word.size() != 5) return false;
  for (size_t i = 0; i < word.size(); ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  text[word.size()] = 0;
  const auto in = [](char c, char low, char high) { return c >= low && c <= high; };
  return in(text[0], 'a', 'h') && in(text[1], '1', '8') && in(text[2], 'a', 'h') && in(text[3], '1', '8') &&
         (word.size() == 4 || std::strchr("qrbn", text[4]));
}

UciMove mark_move(const char* text) {
  UciMove m;
  std::snprintf(m.text, sizeof m.text, "%s", text);
  m.before = mark_game();
  return m;
}

void go_back_to(size_t n) {
  for (size_t j = uci.moves.size(); j-- > n;) back_to(uci.moves[j].before);
  uci.moves.resize(n);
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
    for (size_t k = first; k < i; ++k) {
      if (k > first) base += ' ';
      base += words[k];
    }
  } else {
    info_string("position: startpos or fen expected");
    return;
  }
  while (i < words.size() && words[i] != "moves") ++i;
  if (i < words.size()) ++i;
  uci.own_move_on_board = false;
  if (base != uci.base || control.position_illegal) set_up_base(base);
  uci.cut_short = false;
  if (control.position_illegal) return;
  size_t common = 0;
  while (common < uci.moves.size() && i + common < words.size() &&
         same_text(uci.moves[common].text, words[i + common]))
    ++common;
  if (common < uci.moves.size()) go_back_to(common);
  for (size_t k = i + common; k < words.size() && !uci.cut_short; ++k)
    uci.cut_short = !play_listed_move(words[k]);
}

void new_uci_game() {
  new_game();
  uci.base = "startpos";
  uci.moves.clear();
  uci.cut_short = false;
  uci.own_move_on_board = false;
}

}  // namespace kestrel
