// kestrel-perft: counts the leaf positions of the legal move tree, with the
// engine's own walk and its own legality rule: a move is legal when no reply
// captures the king, and a castling when no reply reaches the king's start
// square, the rook's new square or the king's new square.
//
// Usage: kestrel-perft [-d] DEPTH [FEN | MOVE...]
//   The position is set up through the engine's protocol: a FEN through edit
//   mode (castling rights and double steps follow from the placement, no e.p.
//   square), or coordinate moves from the start; none: the start position.
//   -d prints the count below each root move.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/setup.h"
#include "search/moves.h"

namespace kestrel {
namespace {

template <class Visit>
void legal_moves(int mover, int special, Visit&& visit) {
  bool no_hash = false;
  walk(
      mover, special, 0, no_hash, 0, [] {},
      [&](const Move& m) {
        make_move(m);
        if (!refutes(opponent(mover), m.child_special)) visit(m);
        unmake_move(m, mover);
        return true;
      });
}

uint64_t perft(int mover, int special, int depth) {
  uint64_t count = 0;
  legal_moves(mover, special, [&](const Move& m) {
    count += depth > 1 ? perft(opponent(mover), m.child_special, depth - 1) : 1;
  });
  return count;
}

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
  using namespace kestrel;
  int arg = 1;
  const bool divide = arg < argc && std::strcmp(argv[arg], "-d") == 0;
  if (divide) ++arg;
  if (arg >= argc) {
    std::fprintf(stderr, "usage: kestrel-perft [-d] DEPTH [FEN | MOVE...]\n");
    return 2;
  }
  const int depth = std::atoi(argv[arg++]);
  std::string position;
  for (; arg < argc; ++arg) position += std::string(argv[arg]) + " ";
  engine_start("0");
  const std::string answers = run_session(bench::position_script(position.c_str())).output;
  if (bench::rejected(answers)) {
    std::fprintf(stderr, "the engine rejected the position:\n%s", answers.c_str());
    return 1;
  }
  const uint8_t scratch = game.board[NO_SQUARE];
  uint64_t total = 0;
  if (depth <= 0) {
    total = 1;
  } else if (divide) {
    legal_moves(game.side, game.ep_square, [&](const Move& m) {
      const uint64_t n = depth > 1 ? perft(opponent(game.side), m.child_special, depth - 1) : 1;
      std::printf("%c%c%c%c %llu\n", file_char(m.from), rank_char(m.from), file_char(m.to), rank_char(m.to),
                  static_cast<unsigned long long>(n));
      total += n;
    });
  } else {
    total = perft(game.side, game.ep_square, depth);
  }
  game.board[NO_SQUARE] = scratch;
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
