// The bench's positions: openings and middlegames reached by moves from the
// start, middlegames with tactics and endgames placed through edit mode.
#pragma once

namespace kestrel::bench {

// Supplies the fixed workload of run_positions, which walks the table in order, turns each setup
// into a protocol script, sends it together with the search depth and then times one "go". The
// nodes of each search go into the total that serves as the signature, so changing a setup or a
// depth, or adding or removing an entry, makes new totals incomparable with earlier ones. The name
// is only printed and does not reach the engine.
struct Position {
  const char* name;
  // The quick reduction of 2 comes off either kind, so 0 gives 6 or 4 and an explicit 30 gives 30
  // or 28.
  int depth;          // for "sd"; 0: the bench's depth for openings and middlegames
  // A '/' anywhere selects the FEN reading, which takes just the placement and the side to move:
  // "b" is Black, anything else White. In a first row "r4rk1" the 4 skips files b to e, so the
  // second rook lands on f8. A setup the engine rejects ends the whole run.
  const char* setup;  // a FEN for edit mode, or coordinate moves from the start
};

// A position that needs an e.p. square has to be given as moves: after "e4e5 d7d5" the capture on
// d6 exists because d7d5 was played, which edit mode could not convey.
constexpr Position POSITIONS[] = {
    {"start", 0, ""},
    {"ruy lopez closed", 0,
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8"},
    {"ruy lopez chigorin", 0,
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8 h2h3 c6a5 b3c2 c7c5 "
     "d2d4 d8c7"},
    {"sicilian najdorf", 0, "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6"},
    {"sicilian dragon", 0,
     "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 g7g6 c1e3 f8g7 f2f3 e8g8 d1d2 b8c6 f1c4 c8d7 e1c1 a8c8 "
     "c4b3 c6e5 h2h4 e5c4 b3c4 c8c4"},
    {"queen's gambit declined", 0, "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8 g1f3 b8d7"},
    {"king's indian", 0, "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8 f1e2 e7e5 e1g1 b8c6 d4d5 c6e7"},
    {"french winawer", 0, "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3 g8e7"},
    {"caro-kann", 0, "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 c8f5 e4g3 f5g6 h2h4 h7h6 g1f3 b8d7"},
    {"italian", 0, "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4 c1d2 b4d2 b1d2 d7d5"},
    {"english", 0, "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6 g2g3 d7d5 c4d5 f6d5 f1g2 d5b6 e1g1 f8e7"},
    {"scotch", 0, "e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4 g8f6 d4c6 b7c6 e4e5 d8e7 d1e2 f6d5 c2c4 c8a6"},
    {"dutch", 0, "d2d4 f7f5 g2g3 g8f6 f1g2 e7e6 g1f3 f8e7 e1g1 e8g8 c2c4 d7d6"},
    {"slav", 0, "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6 b1c3 d5c4 a2a4 c8f5 e2e3 e7e6 f1c4 f8b4 e1g1 e8g8"},
    {"petroff", 0, "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4 d2d4 d6d5 f1d3 b8c6 e1g1 f8e7"},
    {"king's gambit", 0, "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5 h2h4 g5g4 f3e5 g8f6"},
    {"grunfeld", 0, "d2d4 g8f6 c2c4 g7g6 b1c3 d7d5 c4d5 f6d5 e2e4 d5c3 b2c3 f8g7 f1c4 c7c5 g1e2 b8c6"},
    {"pirc", 0, "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6 c1e3 f8g7 d1d2 c7c6 f2f3 b7b5 g1e2 b8d7"},
    {"nimzo-indian", 0, "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 d1c2 e8g8 a2a3 b4c3 c2c3 b7b6 c1g5 c8b7"},
    {"french advance e.p.", 0, "e2e4 e7e6 e4e5 d7d5"},
    {"legal's mate", 0, "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6 f3e5 g4d1"},
    {"fried liver", 0, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 f3g5 d7d5 e4d5 f6d5"},
    {"scholar's mate", 0, "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6"},
    {"kiwipete", 0, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w"},
    {"italian middlegame", 0, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w"},
    {"kingside attack", 0, "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w"},
    {"rook sacrifice", 0, "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN b"},
    {"open h-file", 0, "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w"},
    {"rook ending with pawns", 12, "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b"},
    {"lucena", 12, "1K1k4/1P6/8/8/8/8/r7/2R5 w"},
    {"king and pawn", 20, "8/8/8/4k3/8/8/4P3/4K3 w"},
    {"blocked pawns", 30, "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w"},
    {"rook and pawns", 16, "8/5pk1/6p1/8/8/6P1/r4PK1/1R6 w"},
    {"bishops", 18, "8/3k4/2p1p3/1pP1P3/1P3B2/8/3K4/5b2 w"},
    {"pawn race", 18, "8/5p2/8/8/8/8/1P6/k6K w"},
    {"queen against rook", 12, "8/8/8/8/3k4/8/3r4/3QK3 w"},
};

}  // namespace kestrel::bench
