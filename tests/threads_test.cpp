// Searches with helper threads: back at one thread the engine searches
// exactly as a fresh one, several threads find the move a position has to
// give, every thread's nodes count, the options' values are checked, and a
// game with helpers leaves the engine's state and output sound.
#include "search/threads.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/session.h"
#include "control/control.h"
#include "game/game.h"
#include "search/search.h"
#include "tests/session_checks.h"
#include "tests/transcript.h"

namespace {

using transcript::Engine;
using transcript::mask_times;

const std::vector<std::string> UCI_START = {"uci", "isready"};
const std::vector<std::string> XBOARD_START = {"xboard", "protover 2"};

// What the engine writes from `lines` on, each search read up to its move,
// without UCI's current-move lines, which come by the clock.
std::string searches(Engine& engine, const std::vector<std::string>& lines, const std::string& move_prefix) {
  std::string out;
  for (const std::string& line : lines) {
    engine.send(line);
    if (line != "go" && line.rfind("go ", 0) != 0) continue;
    std::istringstream in(engine.read_until(move_prefix));
    for (std::string got; std::getline(in, got);)
      if (got.rfind("info currmove ", 0) != 0) out += got + '\n';
  }
  return out;
}

std::string last_word_after(const std::string& text, const std::string& prefix) {
  const size_t at = text.rfind("\n" + prefix);
  const size_t begin =
      at == std::string::npos ? (text.rfind(prefix, 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (begin == std::string::npos) return "";
  std::istringstream in(text.substr(begin + prefix.size()));
  std::string word;
  in >> word;
  return word;
}

// After searches with four threads, one thread and a new game search the
// same tree, line for line, as an engine that never had helpers.
TEST(Threads, BackAtOneThreadTheSearchIsAFreshEngines) {
  struct Case {
    const char* protocol;
    std::vector<std::string> start, more, back, game;
    std::string ready, move;
  };
  const std::vector<Case> cases = {
      {"uci",
       UCI_START,
       {"setoption name Threads value 4"},
       {"setoption name Threads value 1", "ucinewgame"},
       {"ucinewgame", "position startpos moves e2e4 e7e5 g1f3", "go depth 7", "position startpos moves d2d4",
        "go depth 6"},
       "readyok",
       "bestmove"},
      {"xboard",
       XBOARD_START,
       {"cores 4"},
       {"cores 1", "new"},
       {"new", "post", "st 900", "sd 7", "force", "e2e4", "go", "new", "force", "d2d4", "g8f6", "sd 6", "go"},
       "feature ",
       "move "},
  };
  for (const Case& c : cases) {
    Engine fresh(KESTREL_BINARY);
    for (const std::string& line : c.start) fresh.send(line);
    fresh.read_until(c.ready);
    const std::string expected = searches(fresh, c.game, c.move);

    Engine engine(KESTREL_BINARY);
    for (const std::string& line : c.start) engine.send(line);
    engine.read_until(c.ready);
    for (const std::string& line : c.more) engine.send(line);
    searches(engine, c.game, c.move);
    for (const std::string& line : c.back) engine.send(line);
    EXPECT_EQ(mask_times(searches(engine, c.game, c.move)), mask_times(expected)) << c.protocol;
  }
}

// Positions with one winning move, which four threads find as one does.
TEST(Threads, FourThreadsFindTheOnlyMove) {
  struct Case {
    const char* fen;
    const char* move;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},                               // back-rank mate
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "d5f6"},  // mate in two
      {"4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1", "e3d5"},                                   // the queen hangs
      {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "d8d1"},
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "f8c5"},  // mate in three
  };
  Engine engine(KESTREL_BINARY);
  for (const std::string& line : UCI_START) engine.send(line);
  engine.send("setoption name Threads value 4");
  std::string all;
  for (const Case& c : cases) {
    engine.send("ucinewgame");
    const std::string out =
        searches(engine, {"position fen " + std::string(c.fen), "go depth 8"}, "bestmove");
    EXPECT_EQ(last_word_after(out, "bestmove "), c.move) << c.fen;
    all += out;
  }
  EXPECT_EQ(checks::output_error(all, true), "");
}

// The nodes of a search are every thread's: the helpers' published counts
// are in the total the engine reports.
TEST(Threads, TheNodesAreEveryThreads) {
  kestrel::reset_engine(16);
  const std::string input = "uci\nucinewgame\nposition startpos\ngo depth 7\n";
  kestrel::set_search_threads(4);
  const kestrel::SessionResult r = kestrel::run_session(input);
  EXPECT_EQ(checks::output_error(r.output, true), "");
  EXPECT_GT(kestrel::helper_nodes(), 0u);
  const size_t at = r.output.rfind("info depth ");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(r.output.substr(at));
  long long reported = 0;
  for (std::string word; in >> word;)
    if (word == "nodes" && in >> reported) break;
  // The last report counts the main thread's nodes and what the helpers had
  // published by then.
  EXPECT_GT(reported, static_cast<long long>(kestrel::game.nodes));
  EXPECT_LE(reported, static_cast<long long>(kestrel::game.nodes) + kestrel::helper_nodes());
  EXPECT_EQ(kestrel::search_threads(), 4);
  kestrel::set_search_threads(1);
}

// UCI refuses a Threads value it cannot take and says why; xboard's cores,
// which the interface sends unasked, is capped at the machine's threads.
TEST(Threads, ValuesOutOfRangeAreRefusedOrCapped) {
  const std::string most = std::to_string(kestrel::max_search_threads());
  struct Case {
    std::string value, answer;
  };
  const std::vector<Case> uci = {
      {"0", "info string setoption Threads: 1 to " + most + ", not 0"},
      {std::to_string(kestrel::max_search_threads() + 1),
       "info string setoption Threads: 1 to " + most + ", not " +
           std::to_string(kestrel::max_search_threads() + 1)},
      {"abc", "info string setoption Threads: 1 to " + most + ", not abc"},
      {"-3", "info string setoption Threads: 1 to " + most + ", not -3"},
      {"", "info string setoption Threads: no value"},
  };
  for (const Case& c : uci) {
    kestrel::reset_engine(16);
    kestrel::set_search_threads(2);
    const std::string out =
        kestrel::run_session("uci\nsetoption name Threads value " + c.value + "\n").output;
    EXPECT_NE(out.find("\n" + c.answer + "\n"), std::string::npos) << c.value << '\n' << out;
    EXPECT_EQ(kestrel::search_threads(), 2) << c.value;
  }
  kestrel::reset_engine(16);
  kestrel::run_session("uci\nsetoption name Threads value " + most + "\n");
  EXPECT_EQ(kestrel::search_threads(), kestrel::max_search_threads());

  struct Cores {
    const char* line;
    int threads;
  };
  const Cores xboard[] = {{"cores 0", 2}, {"cores -1", 2}, {"cores x", 2}, {"cores 3", 3}, {"cores 999", -1}};
  for (const Cores& c : xboard) {
    kestrel::reset_engine(16);
    kestrel::set_search_threads(2);
    kestrel::run_session(std::string("xboard\nprotover 2\n") + c.line + "\n");
    EXPECT_EQ(kestrel::search_threads(), c.threads < 0 ? kestrel::max_search_threads() : c.threads) << c.line;
  }
  kestrel::reset_engine(16);
}

// A game played by the engine against itself with four threads, listening
// to its input as in a pipe: the state is sound after every pass and every
// line has one of the engine's forms.
TEST(Threads, AGameWithHelpersKeepsTheEngineSound) {
  kestrel::reset_engine(16);
  std::string input = "xboard\nprotover 2\ncores 4\nnew\npost\nsd 5\n";
  for (int i = 0; i < 40; ++i) input += "go\nforce\n";
  input += "undo\nundo\nremove\nsd 4\ngo\n";
  std::string state;
  const kestrel::SessionResult r = kestrel::run_session(
      input, {},
      [&] {
        if (state.empty()) state = checks::state_error();
      },
      true);
  EXPECT_EQ(state, "");
  EXPECT_EQ(checks::output_error(r.output), "");
  EXPECT_NE(r.output.find("\nmove "), std::string::npos);
  kestrel::reset_engine(16);
}

}  // namespace
