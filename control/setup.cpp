// Set-up positions: a game that begins at a position given in
// Forsyth-Edwards notation, and the codes of the pieces that edit mode and
// the notation place. The castling field decides which kings and rooks count
// as unmoved.
#include <cctype>
#include <cstring>

#include "board/board.h"
#include "control/control.h"
#include "control/words.h"
#include "game/game.h"
#include "search/moves.h"

namespace kestrel {

int placed_code(char letter, int colour, int s) {
  const bool white = colour == WHITE;
  switch (letter) {
    case 'K':
      return colour + KING + (s == (white ? 116 : 4) ? 0 : MOVED);
    case 'Q':
      return colour + QUEEN;
    case 'R': {
      const bool home = white ? (s == 112 || s == 119) : (s == 0 || s == 7);
      return colour + ROOK + (home ? 0 : MOVED);
    }
    case 'B':
      return colour + BISHOP;
    case 'N':
      return colour + KNIGHT;
    case 'P':
      if (white) return (s >> 4) == 6 ? WHITE + UP_PAWN : WHITE + UP_PAWN + MOVED;
      return (s >> 4) == 1 ? BLACK + DOWN_PAWN : BLACK + DOWN_PAWN + MOVED;
    default:
      return 0;
  }
}

void rekey(const uint8_t* before) {
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s) || before[s] == game.board[s]) continue;
    game.hash_key += index_key(game.board[s], s) - index_key(before[s], s);
    game.hash_lock += lock_key(game.board[s], s) - lock_key(before[s], s);
  }
}

namespace {

// A position as the text gives it, before it is put on the board.
struct SetUp {
  uint8_t squares[128] = {};
  int side = WHITE;
  bool rights[4] = {};  // K, Q, k, q
  int ep_square = NO_SQUARE;
  int fifty_count = 0;
};

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool field_end(char c) { return c == 0 || std::isspace(static_cast<unsigned char>(c)); }

// The first field, rank 8 to rank 1, each rank from the a-file.
bool read_placement(const char*& p, SetUp& s) {
  int row = 0, file = 0;
  for (; !field_end(*p); ++p) {
    const char c = *p;
    if (c == '/') {
      if (file != 8 || row == 7) return false;
      ++row;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return false;
    } else {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!std::strchr("KQRBNP", letter) || file == 8) return false;
      const int square = 16 * row + file++;
      s.squares[square] = static_cast<uint8_t>(placed_code(letter, c == letter ? WHITE : BLACK, square));
    }
  }
  return row == 7 && file == 8;
}

bool read_side(const char*& p, SetUp& s) {
  if ((*p != 'w' && *p != 'b') || !field_end(p[1])) return false;
  s.side = *p++ == 'w' ? WHITE : BLACK;
  return true;
}

bool read_castling(const char*& p, SetUp& s) {
  if (*p == '-') return field_end(*++p);
  for (; !field_end(*p); ++p) {
    const char* at = std::strchr("KQkq", *p);
    if (!at || s.rights[at - "KQkq"]) return false;
    s.rights[at - "KQkq"] = true;
  }
  return true;
}

bool read_ep(const char*& p, SetUp& s) {
  if (*p == '-') return field_end(*++p);
  if (p[0] < 'a' || p[0] > 'h' || p[1] < '1' || p[1] > '8' || !field_end(p[2])) return false;
  s.ep_square = square_of(p[0], p[1]);
  p += 2;
  return true;
}

// A count of half-moves or moves; a missing one is left as it is.
bool read_count(const char*& p, int& value) {
  if (field_end(*p)) return true;
  const char* end = p;
  while (!field_end(*end)) ++end;
  if (!std::isdigit(static_cast<unsigned char>(*p)) || !whole_int(std::string_view(p, end - p), value))
    return false;
  p = end;
  return true;
}

bool read_set_up(const char* text, SetUp& s) {
  const char* p = skip_blanks(text);
  int moves = 1;
  if (!read_placement(p, s)) return false;
  p = skip_blanks(p);
  if (!read_side(p, s)) return false;
  p = skip_blanks(p);
  if (!read_castling(p, s)) return false;
  p = skip_blanks(p);
  if (!read_ep(p, s)) return false;
  p = skip_blanks(p);
  if (!read_count(p, s.fifty_count)) return false;
  p = skip_blanks(p);
  return read_count(p, moves);
}

// One king of each colour, no pawn on the first or last rank, at most 16
// pieces of a colour.
bool pieces_can_stand(const uint8_t* squares) {
  int kings[2] = {0, 0}, pieces[2] = {0, 0};
  for (int sq = 0; sq < 128; ++sq) {
    const int code = squares[sq];
    if (!on_board(sq) || !code) continue;
    const int colour = (code & WHITE) ? 0 : 1;
    ++pieces[colour];
    if ((code & 7) == KING) ++kings[colour];
    if ((code & 7) <= DOWN_PAWN && (sq >> 4 == 0 || sq >> 4 == 7)) return false;
  }
  return kings[0] == 1 && kings[1] == 1 && pieces[0] <= 16 && pieces[1] <= 16;
}

// A right needs the king and that rook unmoved on their start squares; the
// king and rooks without one count as moved.
void apply_castling(SetUp& s) {
  struct Wing {
    int colour, king, rook, right;
  };
  constexpr Wing WINGS[4] = {{WHITE, 116, 119, 0}, {WHITE, 116, 112, 1}, {BLACK, 4, 7, 2}, {BLACK, 4, 0, 3}};
  bool king_keeps[2] = {false, false};
  for (const Wing& w : WINGS) {
    const bool kept =
        s.rights[w.right] && s.squares[w.king] == w.colour + KING && s.squares[w.rook] == w.colour + ROOK;
    if (kept) king_keeps[w.colour == WHITE ? 0 : 1] = true;
    if (!kept && s.squares[w.rook] == w.colour + ROOK) s.squares[w.rook] |= MOVED;
  }
  for (const Wing& w : WINGS)
    if (!king_keeps[w.colour == WHITE ? 0 : 1] && s.squares[w.king] == w.colour + KING)
      s.squares[w.king] |= MOVED;
}

// The e.p. square counts only behind a pawn of the side that has just moved,
// on an empty square; any other is no e.p. square.
int ep_square_of(const SetUp& s) {
  const int e = s.ep_square;
  if (e == NO_SQUARE || s.squares[e]) return NO_SQUARE;
  if (s.side == WHITE) return (e >> 4) == 2 && s.squares[e + 16] == BLACK + DOWN_PAWN + MOVED ? e : NO_SQUARE;
  return (e >> 4) == 5 && s.squares[e - 16] == WHITE + UP_PAWN + MOVED ? e : NO_SQUARE;
}

// An empty board is what GUIs send to stop an engine's analysis (PyChess
// does after every move): refused like any text that is no position, but
// without the message, which such a GUI would show to its user each time.
bool empty_board(const uint8_t* squares) {
  for (int sq = 0; sq < 128; ++sq)
    if (on_board(sq) && squares[sq]) return false;
  return true;
}

// What is wrong with the pieces as they stand, if anything.
FenResult fault_of(const uint8_t* squares) {
  if (pieces_can_stand(squares)) return FenResult::SET_UP;
  return empty_board(squares) ? FenResult::EMPTY_BOARD : FenResult::REFUSED;
}

FenResult refuse(FenResult result) {
  new_game();
  control.position_illegal = true;
  return result;
}

}  // namespace

FenResult set_up_fen(const char* fen) {
  SetUp s;
  if (!read_set_up(fen, s)) return refuse(FenResult::REFUSED);
  if (const FenResult fault = fault_of(s.squares); fault != FenResult::SET_UP) return refuse(fault);
  apply_castling(s);
  // A fresh engine's game, begun at this position.
  new_game();
  uint8_t before[128];
  std::memcpy(before, game.board, sizeof before);
  for (int sq = 0; sq < 128; ++sq)
    if (on_board(sq)) game.board[sq] = s.squares[sq];
  game.side = s.side;
  if (in_check(opponent(game.side))) return refuse(FenResult::OTHER_SIDE_IN_CHECK);
  rekey(before);
  game.ep_square = ep_square_of(s);
  // Any count past the draw is the draw: the counter then cannot overflow.
  game.fifty_count = s.fifty_count < FIFTY_MOVE_PLIES ? s.fifty_count : FIFTY_MOVE_PLIES;
  start_record_here();
  return FenResult::SET_UP;
}

FenResult accept_board() {
  FenResult fault = fault_of(game.board);
  // The side to move may still change ("white", "black"): only kings that
  // are both in check stand wrong whoever moves.
  if (fault == FenResult::SET_UP && in_check(WHITE) && in_check(BLACK)) fault = FenResult::REFUSED;
  if (fault != FenResult::SET_UP) refuse(fault);
  return fault;
}

}  // namespace kestrel
