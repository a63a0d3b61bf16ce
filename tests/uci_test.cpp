// UCI sessions: the same trees as the same game under xboard, the game
// restored exactly when a position goes back, the Hash option's table
// sizes, and hostile sessions in which every go ends in one bestmove.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/session.h"
#include "board/board.h"
#include "control/control.h"
#include "game/game.h"
#include "search/moves.h"
#include "search/table.h"
#include "tests/session_checks.h"
#include "tests/transcript.h"

namespace {

std::string square_name(int s) { return {kestrel::file_char(s), kestrel::rank_char(s)}; }

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The node counts of the engine's own search from its third iteration on,
// and its move.
struct Search {
  std::vector<long long> nodes;
  std::string move;
  bool operator==(const Search&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Search& s) {
  out << s.move << ':';
  for (const long long n : s.nodes) out << ' ' << n;
  return out;
}

// From an xboard engine's output up to its "move" line: the thinking lines
// after the last one of a first iteration (depth column 0) are its own
// search's, those before belong to the typed move's.
Search xboard_search(const std::string& output) {
  Search s;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() == 2 && w[0] == "move") s.move = w[1];
    if (w.size() != 5 || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
    if (w[0] == "0") s.nodes.clear();
    if (std::stoi(w[0]) >= 2) s.nodes.push_back(std::stoll(w[3]));
  }
  return s;
}

Search uci_search(const std::string& output) {
  Search s;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 2 && w[0] == "bestmove") s.move = w[1];
    if (w.size() >= 2 && w[0] == "info" && w[1] == "depth")
      for (size_t i = 2; i + 1 < w.size(); ++i)
        if (w[i] == "nodes") s.nodes.push_back(std::stoll(w[i + 1]));
  }
  return s;
}

// After ucinewgame a position and go depth N search what new, the same
// moves or set-up and sd N search under xboard: the same node counts,
// iteration by iteration, and the same move.
TEST(Uci, SearchesWhatXboardSearches) {
  struct Case {
    const char* name;
    std::string xboard;  // after new, post and a generous clock; ends where the engine moves
    std::string uci;     // after ucinewgame
  };
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const Case cases[] = {
      {"a reply to e2e4", "sd 5\ne2e4", "position startpos moves e2e4\ngo depth 5"},
      {"a set-up position", "force\nsetboard " + kiwipete + "\nsd 4\ngo",
       "position fen " + kiwipete + "\ngo depth 4"},
      {"after three moves", "force\nd2d4\ng8f6\nc2c4\nsd 4\ngo",
       "position startpos moves d2d4 g8f6 c2c4\ngo depth 4"},
  };
  for (const Case& c : cases) {
    transcript::Engine xboard(KESTREL_BINARY), uci(KESTREL_BINARY);
    xboard.send("new\npost\nlevel 40 600 0\n" + c.xboard);
    uci.send("uci\nucinewgame\n" + c.uci);
    const Search x = xboard_search(xboard.read_until("move "));
    const Search u = uci_search(uci.read_until("bestmove "));
    EXPECT_FALSE(x.move.empty()) << c.name;
    EXPECT_GE(x.nodes.size(), 3u) << c.name;
    EXPECT_EQ(x, u) << c.name;
  }
}

// A game of 30 moves against an opponent, the engine at depth 4 playing
// Black: under xboard it gets the opponent's moves one at a time, under UCI
// the whole game before every go. Every search is the same.
TEST(Uci, AWholeGameSearchesTheSameTrees) {
  transcript::Engine xboard(KESTREL_BINARY), uci(KESTREL_BINARY), opponent(KESTREL_BINARY);
  xboard.send("new\npost\nsd 4\nlevel 40 600 0");
  uci.send("uci\nucinewgame\nisready");
  ASSERT_NE(uci.read_until("readyok"), "");
  opponent.send("new\nsd 2\nlevel 40 600 0\ngo");
  const std::vector<std::string> ends = {"move ", "1-0", "0-1", "1/2-1/2", "resign"};
  std::string game;
  int compared = 0;
  for (std::string answer = opponent.read_until(ends); answer.rfind("move ") != std::string::npos;
       answer = opponent.read_until(ends)) {
    const std::string white = words_of(answer.substr(answer.rfind("move ")))[1];
    game += " " + white;
    xboard.send(white);
    const std::string thought = xboard.read_until(ends);
    const Search x = xboard_search(thought);
    if (x.move.empty()) break;  // the game has ended
    uci.send("position startpos moves" + game + "\ngo depth 4");
    const Search u = uci_search(uci.read_until("bestmove "));
    ASSERT_EQ(x, u) << "after" << game;
    ++compared;
    game += " " + x.move;
    opponent.send(x.move);
    if (compared == 30) break;
  }
  EXPECT_GE(compared, 20) << game;
}

// The game as a position command leaves it, for comparison with the same
// moves played one by one.
struct GameImage {
  std::vector<uint8_t> squares;
  int side, eval, ep_square, phase, fifty_count;
  uint32_t key, lock;
  std::vector<kestrel::MoveWord> moves;
  int ring_index;
  std::vector<uint8_t> ring;
  bool operator==(const GameImage&) const = default;
};

GameImage image() {
  using namespace kestrel;
  GameImage g{{},
              game.side,
              game.eval,
              game.ep_square,
              game.phase,
              game.fifty_count,
              game.hash_key,
              game.hash_lock,
              {record.move_list.begin(), record.move_list.begin() + record.move_count},
              record.ring_index,
              {}};
  for (int s = 0; s < 128; ++s)
    if (on_board(s)) g.squares.push_back(game.board[s]);
  for (const Snapshot& snap : record.position_ring) g.ring.insert(g.ring.end(), snap.cell, snap.cell + 64);
  return g;
}

GameImage after(const std::string& input) {
  kestrel::reset_engine(16);
  const kestrel::SessionResult r = kestrel::run_session(input, {}, {}, true);
  EXPECT_EQ(checks::output_error(r.output, kestrel::speaking_uci()), "") << r.output;
  return image();
}

// A position that goes back past moves the engine holds restores the game
// at the point where the lists part: board, keys, counters, the record and
// its ring of positions (the repetition history) are those of the same
// moves played one by one under xboard.
TEST(Uci, GoingBackRestoresTheGame) {
  struct Case {
    const char* name;
    std::string uci;    // after "uci"; the last position command gives `moves`
    std::string moves;  // the game, as the xboard session plays it
    std::string base = "new\nforce";
  };
  const std::string promotions = "fen 8/P6k/8/8/8/8/p6K/8 w - - 0 1";
  const Case cases[] = {
      {"two moves taken back",
       "position startpos moves e2e4 e7e5 g1f3 b8c6\nposition startpos moves e2e4 e7e5", "e2e4 e7e5"},
      {"other moves after the common ones",
       "position startpos moves e2e4 e7e5 g1f3 b8c6\nposition startpos moves e2e4 e7e5 f1c4 g8f6",
       "e2e4 e7e5 f1c4 g8f6"},
      {"the engine's move not played",
       "position startpos moves e2e4\ngo depth 2\nposition startpos moves e2e4", "e2e4"},
      {"a ponder miss",
       "position startpos moves e2e4 e7e5 g1f3\ngo ponder depth 2\nstop\n"
       "position startpos moves e2e4 e7e5 d2d4",
       "e2e4 e7e5 d2d4"},
      {"a repetition undone",
       "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3\n"
       "position startpos moves g1f3 g8f6 f3g1 f6g8 b1c3 g8f6 c3b1 f6g8",
       "g1f3 g8f6 f3g1 f6g8 b1c3 g8f6 c3b1 f6g8"},
      {"castlings and e.p. undone",
       "position startpos moves e2e4 g8f6 e4e5 d7d5 e5d6 c7d6 g1f3 b8c6 f1c4 c8e6 e1g1 d8d7 d2d4 e8c8\n"
       "position startpos moves e2e4 g8f6 e4e5 d7d5 e5d6 c7d6 g1f3 b8c6 f1c4 c8e6 d2d3",
       "e2e4 g8f6 e4e5 d7d5 e5d6 c7d6 g1f3 b8c6 f1c4 c8e6 d2d3"},
      {"promotions undone",
       "position " + promotions + " moves a7a8q a2a1q a8b7 a1b2\nposition " + promotions +
           " moves a7a8q h7g6",
       "a7a8q h7g6", "new\nforce\nsetboard " + promotions.substr(4)},
      {"an illegal move in the list", "position startpos moves e2e4 e7e5 e1e3 g1f3", "e2e4 e7e5"},
      {"another base", "position " + promotions + " moves a7a8q\nposition startpos moves e2e4", "e2e4"},
  };
  for (const Case& c : cases) {
    std::string xboard = c.base + "\n";
    for (const std::string& m : words_of(c.moves)) xboard += m + "\n";
    const GameImage expected = after(xboard);
    ASSERT_EQ(expected.moves.size(), words_of(c.moves).size()) << c.name;
    EXPECT_TRUE(after("uci\n" + c.uci + "\n") == expected) << c.name;
  }
}

// Hash: the largest table of 2^n entries that fits in the megabytes given,
// the most the build can hold; Clear Hash empties it.
TEST(Uci, HashGivesTheLargestTableThatFits) {
  const long long max_mb = kestrel::table_mb(kestrel::machine_table_log2());
  EXPECT_LE(max_mb, sizeof(void*) >= 8 ? 12288 : 768);
  kestrel::reset_engine(16);
  const std::string handshake = kestrel::run_session("uci\n").output;
  EXPECT_NE(
      handshake.find("\noption name Hash type spin default 96 min 1 max " + std::to_string(max_mb) + "\n"),
      std::string::npos)
      << handshake;
  // Where the machine holds less than the build could address, it says so.
  EXPECT_EQ(handshake.find("\ninfo string Hash: at most " + std::to_string(max_mb) +
                           " MB, what half of this machine's memory holds\n") != std::string::npos,
            max_mb < (sizeof(void*) >= 8 ? 12288 : 768))
      << handshake;
  const struct {
    int mb, log2_entries;
  } sizes[] = {{1, 16}, {2, 17}, {95, 22}, {96, 23}, {191, 23}, {192, 24}, {3, 18}};
  for (const auto& size : sizes) {
    const std::string out =
        kestrel::run_session("setoption name Hash value " + std::to_string(size.mb) + "\n").output;
    EXPECT_EQ(out, "") << size.mb;
    EXPECT_EQ(kestrel::trans_mask + 1, 1 << size.log2_entries) << size.mb;
  }
  const auto used = [] {
    // Entries of an older generation read as empty.
    int n = 0;
    for (uint32_t i = 0; i <= static_cast<uint32_t>(kestrel::trans_mask); ++i)
      n += kestrel::read_slot(i).depth != 0;
    return n;
  };
  kestrel::run_session("position startpos\ngo depth 3\n");
  EXPECT_GT(used(), 0);
  kestrel::run_session("setoption name Clear Hash\n");
  EXPECT_EQ(used(), 0);
  kestrel::reset_engine(16);
}

// An in-process driver that does not listen to its input gives a search
// that ends by itself the lines after it only when it has ended; an
// infinite search looks at them all the same, or it would never end.
TEST(Uci, AnInfiniteSearchListensToAnyInput) {
  kestrel::reset_engine(16);
  const std::string out =
      kestrel::run_session("uci\nposition startpos\ngo depth 6\nisready\ngo infinite\nisready\nstop\n")
          .output;
  const size_t first = out.find("bestmove ");
  const size_t ready = out.find("readyok\n");
  const size_t again = out.find("readyok\n", ready + 1);
  const size_t second = out.find("bestmove ", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(out.find("info depth 6 "), first) << out;
  EXPECT_LT(first, ready) << out;
  EXPECT_LT(again, second) << out;
  EXPECT_EQ(out.find("bestmove ", second + 1), std::string::npos) << out;
  kestrel::reset_engine(16);
}

// After ponderhit the info lines count the nodes and the time from the
// same moment, the go: nps is their quotient.
TEST(Uci, NodesPerSecondAfterPonderhit) {
  transcript::Engine uci(KESTREL_BINARY);
  uci.send("uci");
  uci.read_until("uciok");
  uci.send("position startpos moves e2e4");
  uci.send("go ponder wtime 30000 btime 30000");
  uci.send("isready");
  uci.read_until("readyok");
  usleep(300000);
  uci.send("ponderhit");
  std::istringstream in(uci.read_until("bestmove "));
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 2 || w[0] != "info" || w[1] != "depth") continue;
    long long ms = -1, nodes = -1, nps = -1;
    for (size_t i = 2; i + 1 < w.size(); ++i) {
      if (w[i] == "time") ms = std::stoll(w[i + 1]);
      if (w[i] == "nodes") nodes = std::stoll(w[i + 1]);
      if (w[i] == "nps") nps = std::stoll(w[i + 1]);
    }
    EXPECT_EQ(nps, nodes * 1000 / std::max(ms, 1LL)) << line;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  uci.send("quit");
}

// Random positions, each searched with several lines: every move of every
// line is a legal move where it stands, and MultiPV 1's best move and score
// are MultiPV 3's first line's.
TEST(Uci, EveryMoveOfEveryLineIsLegal) {
  std::mt19937 random(31);
  int lines = 0;
  for (int position = 0; position < 30; ++position) {
    kestrel::reset_engine(16);
    // A random game from the start, its moves in UCI's form.
    std::string moves;
    kestrel::new_game();
    for (int ply = 0; ply < 10 + static_cast<int>(random() % 50); ++ply) {
      const std::vector<kestrel::Move> legal =
          kestrel::legal_moves(kestrel::game.side, kestrel::game.ep_square);
      if (legal.empty()) break;
      const kestrel::Move& m = legal[random() % legal.size()];
      const bool promotes = m.type < kestrel::KNIGHT && ((m.to >> 4) == 0 || (m.to >> 4) == 7);
      const std::string text = square_name(m.from) + square_name(m.to) + (promotes ? "q" : "");
      if (!kestrel::play_given_move(m.from, m.to, 0).played) break;
      moves += " " + text;
    }
    const std::string game = "position startpos" + (moves.empty() ? "" : " moves" + moves) + "\n";
    auto best_line = [&](int multipv) {
      kestrel::reset_engine(16);
      const std::string out = kestrel::run_session("uci\nsetoption name MultiPV value " +
                                                   std::to_string(multipv) + "\n" + game + "go depth 4\n")
                                  .output;
      std::string first;
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);) {
        const size_t pv = line.find(" pv ");
        if (line.rfind("info depth ", 0) != 0 || pv == std::string::npos) continue;
        // Replay the line from the position: every move must be legal.
        kestrel::reset_engine(16);
        kestrel::run_session("uci\n" + game);
        for (const std::string& word : words_of(line.substr(pv + 4))) {
          const int from = kestrel::square_of(word[0], word[1]), to = kestrel::square_of(word[2], word[3]);
          EXPECT_TRUE(kestrel::is_legal_move(from, to)) << game << line << ": " << word;
          if (!kestrel::play_given_move(from, to, word.size() > 4 ? word[4] : 0).played) break;
        }
        ++lines;
        // The best move and its score; the rest of the line is what the
        // table holds, which the other lines' searches may have overwritten.
        if (line.find("info depth 4 ") == 0 &&
            (multipv == 1 || line.find(" multipv 1 ") != std::string::npos))
          first = line.substr(line.find(" score "), line.find(" time ") - line.find(" score ")) +
                  words_of(line.substr(pv + 4)).at(0);
      }
      return first;
    };
    EXPECT_EQ(best_line(1), best_line(3)) << game;
  }
  EXPECT_GT(lines, 300);
  kestrel::reset_engine(16);
}

// The best line is read as soon as its move's search ends, before the other
// root moves' searches overwrite its entries in a small table, and the
// ponder move is its second move: with Hash 1 at depth 7 every line goes
// past its first move, with one line kept or three.
TEST(Uci, TheLineHoldsAndThePonderMoveIsItsReply) {
  const char* const games[] = {"e2e4 e7e5", "d2d4", "e2e4 c7c5", "g1f3", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"};
  for (const char* moves : games)
    for (const int multipv : {1, 3}) {
      kestrel::reset_engine(16);
      const std::string out =
          kestrel::run_session("uci\nsetoption name Hash value 1\nsetoption name MultiPV value " +
                               std::to_string(multipv) + "\nposition startpos moves " + moves +
                               "\ngo depth 7\n")
              .output;
      std::vector<std::string> line, best;
      std::istringstream in(out);
      for (std::string text; std::getline(in, text);) {
        const std::vector<std::string> w = words_of(text);
        const size_t pv = text.find(" pv ");
        if (text.rfind("info depth 7 ", 0) == 0 && pv != std::string::npos &&
            (multipv == 1 || text.find(" multipv 1 ") != std::string::npos))
          line = words_of(text.substr(pv + 4));
        if (!w.empty() && w[0] == "bestmove") best = w;
      }
      ASSERT_GE(line.size(), 2u) << moves << " MultiPV " << multipv << '\n' << out;
      ASSERT_EQ(best.size(), 4u) << out;
      EXPECT_EQ(best[1], line[0]) << moves;
      EXPECT_EQ(best[3], line[1]) << moves << " MultiPV " << multipv;
    }
  kestrel::reset_engine(16);
}

// Random sessions of every UCI command, the searches held to three
// iterations: the state stays sound, every line has one of the UCI forms,
// no xboard line appears, and every go but one cut short by quit or the end
// of the input ends in exactly one bestmove.
TEST(Uci, EveryGoEndsInOneBestmove) {
  const char* const lines[] = {"isready",
                               "stop",
                               "ponderhit",
                               "ucinewgame",
                               "position startpos",
                               "position startpos moves e2e4 e7e5 g1f3",
                               "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6",
                               "position startpos moves f2f3 e7e5 g2g4 d8h4",
                               "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1",
                               "position fen 8/P6k/8/8/8/8/p6K/8 w - - 0 1 moves a7a8n a2a1r",
                               "position fen 1k6/8/8/8/8/7K/R5p1/8 b - - 0 1 moves g2g1n",
                               "position fen 8/8/8 w",
                               "position startpos moves e2e4 e2e4",
                               "setoption name Hash value 1",
                               "setoption name Clear Hash",
                               "setoption name Ponder value true",
                               "setoption name Hash value -5",
                               "bogus words",
                               "debug on"};
  const char* const gos[] = {"go depth 2",
                             "go infinite",
                             "go",
                             "go ponder wtime 1000 btime 1000",
                             "go nodes 5000",
                             "go movetime 1",
                             "go wtime 100 btime 100 winc 10 binc 10 movestogo 3",
                             "go mate 2 searchmoves e2e4",
                             "go depth -3",
                             "go depth 2147483647 nodes 99999999999",
                             "go movetime abc",
                             "go winc 1000 binc 1000",
                             "go wtime abc btime abc",
                             "go depth 99999999999"};
  std::mt19937 random(20);
  for (int session = 0; session < 40; ++session) {
    std::string input = "uci\n";
    int go_count = 0;
    bool quit = false;
    for (int n = 0; n < 30 && !quit; ++n) {
      const unsigned pick = random() % 44;
      if (pick < std::size(gos)) {
        input += std::string(gos[pick]) + "\n";
        ++go_count;
      } else if (pick == 43 && session % 4 == 0) {
        input += "quit\n";
        quit = true;
      } else {
        input += std::string(lines[pick % std::size(lines)]) + "\n";
      }
    }
    kestrel::reset_engine(12);
    std::string state;
    const kestrel::SessionResult r = kestrel::run_session(
        input, [] { kestrel::control.max_depth = std::min(kestrel::control.max_depth, 3); },
        [&] {
          if (state.empty()) state = checks::state_error();
        },
        true);
    EXPECT_EQ(state, "") << input;
    EXPECT_EQ(checks::output_error(r.output, true), "") << input << r.output;
    size_t bestmoves = 0;
    for (size_t at = r.output.find("bestmove "); at != std::string::npos;
         at = r.output.find("bestmove ", at + 1))
      ++bestmoves;
    EXPECT_LE(bestmoves, static_cast<size_t>(go_count)) << input << r.output;
    EXPECT_GE(bestmoves + 1, static_cast<size_t>(go_count)) << input << r.output;
  }
  kestrel::reset_engine(16);
}

}  // namespace
