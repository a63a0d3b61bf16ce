// The strength levels, end to end on the real binary: a limited game
// repeats with its seed and differs with another, in both protocols; the
// weakest level still takes a hanging queen and mates in one; with the limit
// off, or at the top rating, every search is the full-strength one.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/transcript.h"

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The move of the last line of `output` that begins with `word`.
std::string move_after(const std::string& output, const std::string& word) {
  std::istringstream in(output);
  std::string move;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 2 && w[0] == word) move = w[1];
  }
  return move;
}

enum class Protocol { XBOARD, UCI };

// A game of `plies` moves that the engine plays against itself at `elo`
// with `seed`, a new game in a fresh engine: under xboard "go" for every
// move, under UCI the whole game before every go.
std::vector<std::string> self_play(Protocol protocol, int elo, int seed, int plies) {
  transcript::Engine engine(KESTREL_BINARY);
  std::vector<std::string> moves;
  if (protocol == Protocol::XBOARD) {
    engine.send("xboard\nnew\noption Limit Strength=1\noption Elo=" + std::to_string(elo) +
                "\noption Seed=" + std::to_string(seed) + "\nsd 6\nlevel 40 600 0");
    for (int i = 0; i < plies; ++i) {
      engine.send("go");
      const std::string move = move_after(engine.read_until("move "), "move");
      if (move.empty()) break;
      moves.push_back(move);
    }
  } else {
    engine.send("uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
                std::to_string(elo) + "\nsetoption name Seed value " + std::to_string(seed) + "\nucinewgame");
    std::string game = "position startpos moves";
    for (int i = 0; i < plies; ++i) {
      engine.send(game + "\ngo depth 6 wtime 600000 btime 600000");
      const std::string move = move_after(engine.read_until("bestmove "), "bestmove");
      if (move.empty() || move == "0000") break;
      moves.push_back(move);
      game += " " + move;
    }
  }
  return moves;
}

std::string joined(const std::vector<std::string>& moves) {
  std::string text;
  for (const std::string& m : moves) text += m + " ";
  return text;
}

TEST(Strength, AGameRepeatsWithItsSeedAndDiffersWithAnother) {
  struct Case {
    Protocol protocol;
    int elo;
  };
  for (const Case& c :
       {Case{Protocol::XBOARD, 600}, Case{Protocol::UCI, 1000}, Case{Protocol::XBOARD, 1400}}) {
    const std::vector<std::string> first = self_play(c.protocol, c.elo, 11, 24);
    const std::vector<std::string> again = self_play(c.protocol, c.elo, 11, 24);
    const std::vector<std::string> other = self_play(c.protocol, c.elo, 12, 24);
    ASSERT_EQ(first.size(), 24u) << c.elo;
    EXPECT_EQ(joined(first), joined(again)) << c.elo;
    EXPECT_NE(joined(first), joined(other)) << c.elo;
  }
}

// Seed 0 draws each game's seed anew: two games in one engine differ, and
// so do the first games of two engines.
TEST(Strength, WithoutASeedEveryGameIsAnother) {
  transcript::Engine engine(KESTREL_BINARY);
  engine.send("xboard\noption Limit Strength=1\noption Elo=800\nsd 4\nlevel 40 600 0");
  std::string games[2];
  for (std::string& game : games) {
    engine.send("new");
    for (int i = 0; i < 12; ++i) {
      engine.send("go");
      game += move_after(engine.read_until("move "), "move") + " ";
    }
  }
  EXPECT_NE(games[0], games[1]);
  EXPECT_NE(joined(self_play(Protocol::UCI, 800, 0, 12)), joined(self_play(Protocol::UCI, 800, 0, 12)));
}

// At the weakest level, over many seeds: a hanging queen is taken and a
// mate in one is played nearly every time (the choice never passes over a
// mate the search sees, nor a move far better than the others).
TEST(Strength, TheWeakestLevelTakesAQueenAndMates) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
  };
  const Case cases[] = {
      {"a knight takes the queen", "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3", "f3h4"},
      {"the queen taken instead of a mate suffered",
       "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 5 4", "f6h5"},
      {"a rook takes the queen", "3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8"},
      {"the back-rank mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8"},
      {"the scholar's mate", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "f3f7"},
      {"the fool's mate", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4"},
  };
  constexpr int SEEDS = 40;
  for (const Case& c : cases) {
    transcript::Engine engine(KESTREL_BINARY);
    engine.send("uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 600");
    int found = 0;
    for (int seed = 1; seed <= SEEDS; ++seed) {
      engine.send("setoption name Seed value " + std::to_string(seed) + "\nucinewgame\nposition fen " +
                  c.fen + "\ngo wtime 60000 btime 60000");
      if (move_after(engine.read_until("bestmove "), "bestmove") == c.move) ++found;
    }
    EXPECT_GE(found, SEEDS * 9 / 10) << c.name;
  }
}

// The weakest level varies its moves where several are about as good: from
// the initial position it does not always play one move.
TEST(Strength, TheWeakestLevelVaries) {
  transcript::Engine engine(KESTREL_BINARY);
  engine.send("uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 600");
  std::vector<std::string> seen;
  for (int seed = 1; seed <= 20; ++seed) {
    engine.send("setoption name Seed value " + std::to_string(seed) +
                "\nucinewgame\nposition startpos\ngo wtime 60000 btime 60000");
    const std::string move = move_after(engine.read_until("bestmove "), "bestmove");
    if (std::find(seen.begin(), seen.end(), move) == seen.end()) seen.push_back(move);
  }
  EXPECT_GE(seen.size(), 4u);
}

// The engine's thinking at full strength: the same lines, node counts
// included, in a fresh engine as after the strength options were set at
// the top rating, or set at a level and the limit turned off again.
TEST(Strength, FullStrengthIsUnchanged) {
  const auto thinking = [&](const std::string& options) {
    transcript::Engine engine(KESTREL_BINARY);
    engine.send("xboard\n" + options + "new\npost\nsd 6\nlevel 40 600 0\ne2e4");
    std::string lines = engine.read_until("move ");
    engine.send("force\nsetboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\ngo");
    lines += engine.read_until("move ");
    // Times masked: the node counts and moves stand.
    std::istringstream in(lines);
    std::string masked;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> w = words_of(line);
      if (w.size() == 5)
        masked += w[0] + " " + w[1] + " " + w[3] + " " + w[4] + "\n";
      else
        masked += line + "\n";
    }
    return masked;
  };
  const std::string fresh = thinking("");
  // Both searches played, with their thinking lines.
  EXPECT_NE(fresh.rfind("\nmove "), fresh.find("\nmove "));
  EXPECT_NE(fresh.find("\n5 "), std::string::npos);
  EXPECT_EQ(thinking("option Limit Strength=1\noption Elo=1850\noption Seed=5\n"), fresh);
  EXPECT_EQ(thinking("option Elo=600\noption Seed=5\n"), fresh);
  EXPECT_EQ(thinking("option Limit Strength=1\noption Elo=600\noption Limit Strength=0\n"), fresh);
}

}  // namespace
