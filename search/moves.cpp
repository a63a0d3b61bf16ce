#include "search/moves.h"

#include "search/table.h"

namespace kestrel {

std::vector<Move> walk_moves(int mover, int special, int scan_start, int* castle_hits) {
  std::vector<Move> out;
  bool no_hash = false;
  int hits = 0;
  walk(
      mover, special, scan_start, no_hash, 0, [&] { ++hits; },
      [&](const Move& m) {
        out.push_back(m);
        return true;
      });
  if (castle_hits) *castle_hits = hits;
  return out;
}

void make_move(const Move& m) { make_move_inline(m, m.code & (WHITE | BLACK)); }
void unmake_move(const Move& m, int mover) { unmake_move_inline(m, mover); }
int capture_value(const Move& m) { return victim_value(m.captured) + code_increment(m); }
int positional(const Move& m, int mover) { return positional_inline(m, mover); }
// Reads the piece's new code from its target square, so it belongs after make_move and before
// unmake_move, which leaves the keys alone.
void update_keys(const Move& m) { update_keys_inline(m); }

bool refutes(int mover, int special) {
  bool hit = false;
  bool no_hash = false;
  walk(
      mover, special, 0, no_hash, 0, [&] { hit = true; },
      [&](const Move& m) {
        // Only sets hit, so an earlier castling hit survives and ends the walk here.
        if (victim_value(m.captured) < 0) hit = true;
        return !hit;
      });
  return hit;
}

bool has_legal_move(int mover, int special) {
  // Making and unmaking can overwrite the NO_SQUARE cell, so its value is put back after the walk.
  const uint8_t scratch = game.board[NO_SQUARE];
  bool legal = false;
  bool no_hash = false;
  walk(
      mover, special, 0, no_hash, 0, [] {},
      [&](const Move& m) {
        make_move_inline(m, mover);
        legal = !refutes(opponent(mover), m.child_special);
        unmake_move_inline(m, mover);
        return !legal;
      });
  game.board[NO_SQUARE] = scratch;
  return legal;
}

std::vector<Move> legal_moves(int mover, int special) {
  const uint8_t scratch = game.board[NO_SQUARE];
  std::vector<Move> out;
  bool no_hash = false;
  walk(
      mover, special, 0, no_hash, 0, [] {},
      [&](const Move& m) {
        make_move_inline(m, mover);
        if (!refutes(opponent(mover), m.child_special)) out.push_back(m);
        unmake_move_inline(m, mover);
        return true;
      });
  game.board[NO_SQUARE] = scratch;
  return out;
}

bool in_check(int mover) {
  bool no_hash = false;
  bool check = false;
  walk(
      opponent(mover), NO_SQUARE, 0, no_hash, 0, [] {},
      [&](const Move& m) {
        // Plain assignment suffices: the walk ends at the first king capture, before another
        // target could overwrite it.
        check = victim_value(m.captured) < 0;
        return !check;
      });
  return check;
}

int follow_line(int from, int to, int max, uint8_t* from_out, uint8_t* to_out) {
  struct Step {
    Move move;
    int mover;
    uint32_t key, lock;
  };
  Step steps[64];
  if (max > 64) max = 64;
  const uint8_t scratch = game.board[NO_SQUARE];
  int mover = game.side, special = game.ep_square, n = 0;
  while (n < max) {
    bool found = false, no_hash = false;
    Move move{};
    walk(
        mover, special, 0, no_hash, 0, [] {},
        [&](const Move& m) {
          found = m.from == from && m.to == to;
          if (found) move = m;
          return !found;
        });
    if (!found) break;
    make_move_inline(move, mover);
    if (refutes(opponent(mover), move.child_special)) {
      unmake_move_inline(move, mover);
      break;
    }
    steps[n] = {move, mover, game.hash_key, game.hash_lock};
    update_keys_inline(move);
    from_out[n] = static_cast<uint8_t>(from);
    to_out[n] = static_cast<uint8_t>(to + ((game.board[to] & 7) != move.type ? LINE_PROMOTION : 0));
    ++n;
    mover = opponent(mover);
    special = move.child_special;
    bool again = false;
    for (int i = n - 2; i >= 0 && !again; i -= 2)
      again = steps[i].key == game.hash_key && steps[i].lock == game.hash_lock;
    // A position in which the game has moved is pinned: the line has come
    // back to the game.
    const TransEntry e = read_slot(table_slot(mover, special));
    if (again || e.key != static_cast<int32_t>(game.hash_lock) || e.depth == PINNED_DEPTH) break;
    from = e.from_flags & ~BOARD_MASK;
    to = e.to_flags & ~PLAIN_MOVE_FLAG;
  }
  for (int i = n - 1; i >= 0; --i) {
    unmake_move_inline(steps[i].move, steps[i].mover);
    game.hash_key = steps[i].key;
    game.hash_lock = steps[i].lock;
  }
  game.board[NO_SQUARE] = scratch;
  return n;
}

}  // namespace kestrel
