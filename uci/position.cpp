// The game as the interface gives it: "position" and "ucinewgame", the moves
// the engine holds, and the real pieces of under-promotions, which the
// board holds as queens.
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

// A move word as it may stand in a position's list: e2e4, e7e8q; the text
// in lower case.
bool read_move(std::string_view word, char* text) {
  if (word.size() != 4 && word.size() != 5) return false;
  for (size_t i = 0; i < word.size(); ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  text[word.size()] = 0;
  const auto in = [](char c, char low, char high) { return c >= low && c <= high; };
  return in(text[0], 'a', 'h') && in(text[1], '1', '8') && in(text[2], 'a', 'h') && in(text[3], '1', '8') &&
         (word.size() == 4 || std::strchr("qrbn", text[4]));
}

// While it lives the board holds the game's real pieces where kestrel's
// board holds queens for under-promoted ones.
class RealBoard {
 public:
  RealBoard() {
    std::memcpy(saved_, game.board, sizeof saved_);
    for (int s = 0; s < 128; ++s)
      if (on_board(s) && uci.promoted[s] && (game.board[s] & 7) == QUEEN)
        game.board[s] = static_cast<uint8_t>((game.board[s] & ~7) | uci.promoted[s]);
  }
  ~RealBoard() { std::memcpy(game.board, saved_, sizeof saved_); }
  RealBoard(const RealBoard&) = delete;
  RealBoard& operator=(const RealBoard&) = delete;

 private:
  uint8_t saved_[128];
};

// The under-promoted pieces follow the move from `from` to `to`; a capture
// ends one. `promoted_type` is the piece a pawn became, 0 for a queen.
void follow_promoted(int from, int to, int promoted_type) {
  uint8_t* p = uci.promoted;
  p[to] = promoted_type ? static_cast<uint8_t>(promoted_type) : p[from];
  p[from] = 0;
}

constexpr const char* PIECE_NAMES[8] = {"", "", "", "knight", "", "bishop", "rook", ""};

// A move of the position's list, played as a typed move is.
bool play_listed_move(std::string_view word) {
  char text[6] = {};
  if (control.position_illegal || !read_move(word, text)) {
    info_string("illegal move: ", word);
    return false;
  }
  UciMove m = mark_move(text);
  const int from = square_of(text[0], text[1]);
  const int to = square_of(text[2], text[3]);
  const bool promotion = is_pawn(game.board[from]) && last_row(to);
  if (!play_given_move(from, to, text[4]).played) {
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
  uci.base = base;
  uci.moves.clear();
  std::memset(uci.promoted, 0, sizeof uci.promoted);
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

bool any_promoted() {
  const uint8_t* p = uci.promoted;
  return std::any_of(p, p + 128, [](uint8_t t) { return t != 0; });
}

std::vector<Move> real_legal_moves() {
  const RealBoard real;
  return legal_moves(game.side, game.ep_square);
}

bool real_in_check() {
  const RealBoard real;
  return in_check(game.side);
}

bool among(const std::vector<Move>& moves, int from, int to) {
  return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.from == from && m.to == to; });
}

UciMove mark_move(const char* text) {
  UciMove m;
  std::snprintf(m.text, sizeof m.text, "%s", text);
  m.before = mark_game();
  std::memcpy(m.promoted_before, uci.promoted, sizeof m.promoted_before);
  return m;
}

void go_back_to(size_t n) {
  for (size_t j = uci.moves.size(); j-- > n;) back_to(uci.moves[j].before);
  std::memcpy(uci.promoted, uci.moves[n].promoted_before, sizeof uci.promoted);
  uci.moves.resize(n);
}

void record_played(UciMove& m, int from, int to, int promoted_type) {
  game.knight_promo_square = -1;  // the under-promoted pieces are followed here
  follow_promoted(from, to, promoted_type);
  uci.moves.push_back(m);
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
  std::memset(uci.promoted, 0, sizeof uci.promoted);
}

}  // namespace kestrel
