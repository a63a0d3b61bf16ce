/*
 * Answers legality questions by running the walk with callbacks that return false to stop it, and
 * wraps the inline forms. A move counts as legal when, once made, the reply walk in refutes finds
 * no hit. These trials change the shared board but not the hash keys.
 */
#include "search/moves.h"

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

}  // namespace kestrel
