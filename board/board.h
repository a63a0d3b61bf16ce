// The board model: square numbering, the 0x88 board with its centre values,
// piece codes, the fixed and start-up tables, and the one game's state.
#pragma once

#include <cstdint>

namespace kestrel {

// Piece types (bits 0-2 of a PieceCode).
constexpr int UP_PAWN = 1;    // white pawns, moving toward row 0
constexpr int DOWN_PAWN = 2;  // black pawns, moving toward row 7
constexpr int KNIGHT = 3;
constexpr int KING = 4;
constexpr int BISHOP = 5;
constexpr int ROOK = 6;
constexpr int QUEEN = 7;

// Colour and state bits of a PieceCode.
constexpr int WHITE = 8;
constexpr int BLACK = 16;
constexpr int MOVED = 32;
constexpr int VALUE_MARKS = 0xC0;

constexpr int INF = 8000;
constexpr int BOARD_MASK = 0x88;
constexpr int NO_SQUARE = 128;

// One byte per occupied square: type, colour, MOVED and value marks.
using PieceCode = uint8_t;

// A square index: 16 * row + file, row 0 is rank 8.
using Square = int;

// Cells 0-127: the 64 squares and, at square + 8, the centre value of that
// square; cell 128 is a scratch cell that absorbs the rook writes of moves
// that are not castlings.
using Board = PieceCode[129];

inline constexpr int8_t piece_value[8] = {0, 2, 2, 7, -1, 8, 12, 23};
// 0-16: step lists ended by 0 (pawn, rook, king/queen with the bishop's tail,
// knight); 16-23: index before each type's first step; 24-31: back rank.
inline constexpr int8_t step_table[32] = {-16, -15, -17, 0,  1, 16, 0, 1, 16, 15, 17, 0, 14, 18, 31, 33,
                                          0,   7,   -1,  11, 6, 8,  3, 6, 6,  3,  5,  7, 4,  5,  3,  6};
extern uint8_t hash_bytes[1035];

// The one game's state, shared by every subsystem, with the values of a
// freshly started engine. The board's off-board half holds the centre values
// that init_tables writes.
struct GameState {
  Board board = {};
  int side = WHITE;           // side to move
  int eval = 0;               // running score from the side to move's view
  int ep_square = NO_SQUARE;  // passed by the last double step or castling king
  int phase = 0;              // material captured in the game
  int fifty_count = 0;        // half-moves without a pawn move or a capture
  int move_from = -1;         // move requested from or reported by the search; INF: choose
  int8_t move_to = 0;
  int promo_char = 0;     // promotion letter of the move being made
  uint32_t nodes = 0;     // wraps like the 32-bit counter it is
  uint32_t hash_key = 0;  // running keys: only ever changed move by move
  uint32_t hash_lock = 0;
};
// Each thread has its own: the drivers' is the game's, a helper thread of
// the search works on a copy.
extern thread_local constinit GameState game;

// The other colour: 24 - side, the same as side ^ 24.
inline int opponent(int colour) { return colour ^ (WHITE | BLACK); }

inline bool on_board(int s) { return (s & BOARD_MASK) == 0; }
inline int square_of(char file, char rank) { return (file - 'a') + 16 * ('8' - rank); }
inline char file_char(int s) { return static_cast<char>('a' + (s & 7)); }
inline char rank_char(int s) { return static_cast<char>('8' - (s >> 4)); }
inline int centre_value(int s) { return game.board[s + 8]; }

// Fills the centre values and hash_bytes; once, before the first setup_board.
void init_tables();
// Initial position with White to move; resets the per-game variables but
// leaves the keys, the record, the clocks and the table alone.
void setup_board();
// Empties the 64 squares only.
void clear_squares();

}  // namespace kestrel
