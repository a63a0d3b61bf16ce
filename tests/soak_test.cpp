// Long and hostile sessions run in-process on the real command loop: a game
// of thousands of half-moves with take-back chains, thousands of random
// lines, absurd limits, the end of input inside edit mode, and every command
// in every state. After every pass the engine's state must be sound and every
// line it writes must have one of its forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/session.h"
#include "board/board.h"
#include "control/control.h"
#include "game/game.h"
#include "search/moves.h"
#include "search/search.h"
#include "tests/session_checks.h"
#include "tests/transcript.h"
#include "xboard/driver.h"

namespace {

using namespace std::string_literals;

const std::string MATE_LINE[] = {"0-1 {Black mates}", "1-0 {White mates}"};
const std::string STALEMATE_LINE = "1/2-1/2 {Stalemate}";
const std::string REPETITION_LINE = "1/2-1/2 {Draw by repetition}";
const std::string FIFTY_LINE = "1/2-1/2 {Draw by fifty move rule}";
const std::string PROMOTION_LINE = "tellics kibitz promotion";

// The threads the soak searches with: KESTREL_TEST_THREADS, or one.
int test_threads() {
  static const int threads = [] {
    const char* text = std::getenv("KESTREL_TEST_THREADS");
    return text ? std::max(1, std::atoi(text)) : 1;
  }();
  return threads;
}

// Feeds `input` and checks the state after every pass and the form of the
// output.
kestrel::SessionResult checked_feed(std::string_view input, int depth_cap = 97, bool listen = false) {
  std::string state;
  kestrel::SessionResult r = kestrel::run_session(
      input,
      [&] {
        kestrel::control.max_depth = std::min(kestrel::control.max_depth, depth_cap);
        // A "cores" among the lines or a reset may have changed them.
        if (kestrel::search_threads() != test_threads()) kestrel::set_search_threads(test_threads());
      },
      [&] {
        if (state.empty()) state = checks::state_error();
      },
      listen);
  EXPECT_EQ(state, "") << "after input ending " << input.substr(input.size() > 60 ? input.size() - 60 : 0);
  EXPECT_EQ(checks::output_error(r.output), "");
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Whether `text` fits `pattern`, in which '@' stands for any square name and
// every other character for itself.
bool fits(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  for (const char p : pattern) {
    if (p != '@') {
      if (t >= text.size() || text[t] != p) return false;
      ++t;
    } else if (t + 2 <= text.size() && text[t] >= 'a' && text[t] <= 'h' && text[t + 1] >= '1' &&
               text[t + 1] <= '8') {
      t += 2;
    } else {
      return false;
    }
  }
  return t == text.size();
}

std::string square_name(int s) { return {kestrel::file_char(s), kestrel::rank_char(s)}; }

// The checks the soak tests and the fuzzer rely on tell good output and
// state from bad.
TEST(Checks, OutputFormsAndState) {
  EXPECT_EQ(
      checks::output_error("\nmove e2e4\nHint: g1f3\nresign\nIllegal move:zz\r\n"
                           " 3     12      105       4321 e2e4\n97 100000        0          5 a8a8\n"
                           " 2 -100002       -1 -1688745167 h7h8\npong 3\nError (unknown command): \xff\n"),
      "");
  const char* const bad[] = {"move e9e4\n",
                             "Hint: \n",
                             "move e2e4",
                             "Error (unknown command): \n",
                             " 3     12      105       4321 i2e4\n",
                             "1-0 {Black mates}\n",
                             "resign \n",
                             "97     M1        1        158 a1a8\n",
                             "pong 1 2\n"};
  for (const char* output : bad) EXPECT_NE(checks::output_error(output), "") << output;
  // A UCI session's lines, and none of the xboard session's.
  EXPECT_EQ(checks::output_error(
                "\nid name kestrel 1.0.0\nid author kestrel developers\n"
                "option name Hash type spin default 96 min 1 max 768\nuciok\nreadyok\n"
                "info depth 3 seldepth 7 score cp -15 time 2 nodes 861 nps 430500 hashfull 1 pv "
                "d2d4 d7d5 c1f4\n"
                "info depth 1 seldepth 1 multipv 2 score mate -2 time 0 nodes 3 nps 3000 hashfull 0 "
                "pv e7e8q\ninfo currmove e2e4 currmovenumber 3\n"
                "info string \xff anything\ninfo depth 0 score mate 0\nbestmove 0000\n"
                "bestmove e7e8q ponder a2b3\nbestmove d2d4\n",
                true),
            "");
  const char* const bad_uci[] = {
      "move e2e4\n",
      "\nuciok\n\n",
      "tellics kibitz promotion\n",
      "1-0 {White mates}\n",
      "Error (unknown command): go\n",
      "bestmove e2e4 ponder\n",
      "bestmove e7e8n\n",
      "bestmove e2e4  ponder d7d5\n",
      "info depth 0 seldepth 0 score cp 15 time 2 nodes 861 nps 430500 hashfull 0 pv d2d4\n",
      "info depth 3 seldepth 5 score cp 15 time 2 nodes 861 hashfull 0 pv d2d4\n",
      "info depth 3 seldepth 5 score 15 time 2 nodes 861 nps 430500 hashfull 0 pv d2d4\n",
      "info depth 3 seldepth 5 score cp 15 time 2 nodes 861 nps 430500 hashfull 0 pv\n",
      "info depth 3 seldepth 5 score cp 15 time 2 nodes 861 nps 430500 hashfull 0 pv d2d9\n",
      " 3     12      105       4321 e2e4\n",
      "uciok"};
  for (const char* output : bad_uci) EXPECT_NE(checks::output_error(output, true), "") << output;

  kestrel::reset_engine(12);
  EXPECT_EQ(checks::state_error(), "");
  kestrel::game.board[8] = 0;  // the centre value beside a8
  EXPECT_NE(checks::state_error(), "");
  kestrel::reset_engine();
  kestrel::game.board[20] = kestrel::WHITE | kestrel::BLACK | kestrel::KING;
  EXPECT_NE(checks::state_error(), "");
  kestrel::reset_engine();
  kestrel::record.ring_index = kestrel::RING_SIZE;
  EXPECT_NE(checks::state_error(), "");
}

TEST(Reset, RunsLikeAFreshProcess) {
  // Engine moves, thinking lines with node counts, hints, take-back and edit
  // mode all depend on the keys, the table and the clocks being as at start;
  // the lines that wait meet the searches alike in both.
  const std::string game =
      "post\nnew\nsd 3\ne2e4\nd2d4\nhint\nundo\ng1f3\nremove\nb1c3\nforce\nedit\nPe4\n.\ngo\n"
      "level 40 5 0\ntime 100\nwhite\nblack\nquit\n";
  const transcript::Result fresh = transcript::run_engine(KESTREL_BINARY, {"12"}, game);
  ASSERT_EQ(fresh.output.substr(0, 1), "\n");
  const std::string expected = transcript::mask_times(fresh.output.substr(1));
  ASSERT_NE(expected.find("move "), std::string::npos);
  for (int run = 0; run < 2; ++run) {
    kestrel::reset_engine(run == 0 ? 12 : -1);
    const kestrel::SessionResult r = checked_feed(game, 97, true);
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(transcript::mask_times(r.output), expected) << "run " << run;
  }
}

// Pondering leaves no trace in the game: whether the opponent's move is the
// one expected (the guess stays) or another (the guess is taken back), the
// game after every move is the one the same moves give without pondering.
TEST(Pondering, LeavesNoTraceInTheGame) {
  struct State {
    std::vector<uint8_t> squares;
    int side, eval, ep_square, phase, fifty_count;
    uint32_t key, lock;
    std::vector<kestrel::MoveWord> moves;
    std::vector<uint8_t> ring;
    bool operator==(const State&) const = default;
  };
  // The game after each pass of the loop, by the number of moves played (a
  // pass that pondered may play two).
  const auto game = [](const char* ponder) {
    // d2d4 and g1f3 are the replies kestrel expects, f1c4 is not.
    const std::string input = std::string("new\n") + ponder +
                              "\npost\nsd 3\nlevel 40 600 0\ne2e4\nd2d4\nping 1\ng1f3\ntime 50000\n"
                              "otim 50000\nf1c4\nping 2\nb1c3\nping 3\n?\n";
    std::map<int, State> states;
    kestrel::reset_engine(16);
    const kestrel::SessionResult r = kestrel::run_session(
        input, {},
        [&] {
          const auto& g = kestrel::game;
          const auto& rec = kestrel::record;
          State s{{},          g.side,      g.eval,
                  g.ep_square, g.phase,     g.fifty_count,
                  g.hash_key,  g.hash_lock, {rec.move_list.begin(), rec.move_list.begin() + rec.move_count},
                  {}};
          for (int sq = 0; sq < 128; ++sq)
            if (kestrel::on_board(sq)) s.squares.push_back(g.board[sq]);
          for (int k = 0; k <= rec.move_count; ++k)
            s.ring.insert(s.ring.end(), rec.position_ring[k].cell, rec.position_ring[k].cell + 64);
          states.emplace(rec.move_count, s);
        },
        true);
    EXPECT_EQ(checks::output_error(r.output), "") << r.output;
    return std::make_pair(states, r.output);
  };
  const auto [without, plain_output] = game("easy");
  const auto [with, ponder_output] = game("hard");
  EXPECT_NE(ponder_output.find("Hint: d2d4"), std::string::npos) << ponder_output;
  ASSERT_EQ(without.rbegin()->first, 10) << plain_output;
  ASSERT_EQ(with.rbegin()->first, 10) << ponder_output;
  int compared = 0;
  for (const auto& [moves, state] : with) {
    ASSERT_TRUE(without.count(moves)) << moves;
    EXPECT_TRUE(without.at(moves) == state) << "after " << moves << " moves";
    ++compared;
  }
  EXPECT_GE(compared, 6);
}

// What the test knows of each position of the long game, independently of
// the engine's record: the snapshot bytes and the fifty-move count.
struct Position {
  uint8_t snapshot[64];
  int fifty;
};

Position current_position(int fifty) {
  Position p{};
  for (int i = 0; i < 64; ++i) p.snapshot[i] = kestrel::game.board[16 * (i >> 3) + (i & 7)];
  if (kestrel::on_board(kestrel::game.ep_square))
    p.snapshot[8 * (kestrel::game.ep_square >> 4) + (kestrel::game.ep_square & 7)] |= 0x40;
  p.fifty = fifty;
  return p;
}

bool third_occurrence(const std::vector<Position>& history) {
  const int k = static_cast<int>(history.size()) - 1;
  int seen = 0;
  for (int j = k - 2; j >= 0 && j >= k - 100; j -= 2)
    if (std::memcmp(history[j].snapshot, history[k].snapshot, 64) == 0) ++seen;
  return seen >= 2;
}

// Plays random moves under "force", checked by the engine, until the game
// has `length` half-moves; after every move checks the record and the result
// line against its own count of repetitions and quiet moves. A position
// without legal moves (announced as mate or stalemate) is left by "undo".
void play_long_game(unsigned seed, int length, std::vector<Position>& history) {
  kestrel::reset_engine(16);
  std::mt19937 rng(seed);
  history = {current_position(0)};
  checked_feed("new\nforce\n");
  bool game_over = false;
  int promotions = 0;
  std::map<int, int> ends_at;
  while (kestrel::record.move_count < length) {
    std::vector<kestrel::Move> moves = kestrel::walk_moves(kestrel::game.side, kestrel::game.ep_square, 0);
    for (size_t i = moves.size(); i > 1; --i) std::swap(moves[i - 1], moves[rng() % i]);
    // Mostly quiet moves first, so that the pieces stay on the board for long.
    if (rng() % 2)
      std::stable_partition(moves.begin(), moves.end(), [](const kestrel::Move& m) { return !m.captured; });
    bool played = false;
    for (const kestrel::Move& m : moves) {
      const bool promotes = m.type < kestrel::KNIGHT && ((m.to >> 4) == 0 || (m.to >> 4) == 7);
      std::string text = square_name(m.from) + square_name(m.to);
      if (promotes) text += "qrbn "[promotions++ % 5];
      const bool quiet = m.type >= kestrel::KNIGHT && m.captured == 0;
      const kestrel::SessionResult r = checked_feed(text + "\n");
      if (r.output.rfind("Illegal move:", 0) == 0) continue;
      ASSERT_FALSE(game_over) << "a move was accepted after the game ended at " << kestrel::record.move_count;
      // Two positions that share both keys can make the search take a king
      // move next to the other king; the seeds here meet no such pair.
      ASSERT_FALSE(kestrel::in_check(kestrel::opponent(kestrel::game.side)))
          << "illegal move accepted: " << text;
      history.push_back(current_position(quiet ? history.back().fifty + 1 : 0));
      const int k = static_cast<int>(history.size()) - 1;
      ASSERT_EQ(kestrel::record.move_count, k);
      ASSERT_EQ(kestrel::record.move_list[k - 1], m.to + 256 * m.from);
      ASSERT_EQ(kestrel::record.ring_index, k % kestrel::RING_SIZE);
      ASSERT_EQ(std::memcmp(kestrel::record.position_ring[kestrel::record.ring_index].cell,
                            history[k].snapshot, 64),
                0);
      ASSERT_EQ(kestrel::game.fifty_count, history[k].fifty);

      std::vector<std::string> lines = lines_of(r.output);
      if (promotes) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), PROMOTION_LINE);
        lines.erase(lines.begin());
      }
      ASSERT_LE(lines.size(), 1u) << r.output;
      const std::string result = lines.empty() ? "" : lines[0];
      const int mated = kestrel::game.side == kestrel::WHITE ? 0 : 1;
      if (third_occurrence(history)) {
        EXPECT_EQ(result, REPETITION_LINE) << "move " << k;
      } else if (result == MATE_LINE[mated] || result == STALEMATE_LINE) {
        game_over = true;  // checked by the next round: no move may be accepted
      } else {
        EXPECT_EQ(result, history[k].fifty >= 100 ? FIFTY_LINE : "") << "move " << k;
      }
      played = true;
      break;
    }
    if (!played) {
      EXPECT_TRUE(game_over) << "no legal move and no result line at move " << kestrel::record.move_count;
      // Back out of the end, further each time the game ends at the same length.
      for (int n = ++ends_at[kestrel::record.move_count]; n > 0 && kestrel::record.move_count > 0; --n) {
        checked_feed("undo\n");
        history.pop_back();
      }
      game_over = false;
    }
  }
}

// Takes back n moves with "undo" or "remove" and checks the rebuilt game
// against the history of the long game; too few moves are ignored.
void take_back_and_check(int n, const std::vector<Position>& history) {
  const int count =
      kestrel::record.move_count >= n ? kestrel::record.move_count - n : kestrel::record.move_count;
  const kestrel::SessionResult r = checked_feed(n == 1 ? "undo\n" : "remove\n");
  // Replayed promotions are announced again.
  for (const std::string& line : lines_of(r.output)) EXPECT_EQ(line, PROMOTION_LINE);
  ASSERT_EQ(kestrel::record.move_count, count);
  EXPECT_EQ(kestrel::record.ring_index, count % kestrel::RING_SIZE);
  EXPECT_EQ(kestrel::game.side, count % 2 ? kestrel::BLACK : kestrel::WHITE);
  EXPECT_EQ(std::memcmp(current_position(0).snapshot, history[count].snapshot, 64), 0) << count;
  EXPECT_EQ(kestrel::game.fifty_count, history[count].fifty) << count;
}

TEST(Soak, ThousandsOfForcedMovesThenTakeBackChains) {
  std::vector<Position> history;
  play_long_game(2024, 2500, history);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GE(kestrel::record.move_list.size(), size_t{2500});
  // Each take-back rebuilds the whole game by replay.
  for (const int n : {1, 2, 1}) {
    take_back_and_check(n, history);
    ASSERT_FALSE(HasFatalFailure());
  }
  // The game goes on after the chain and can be cleared by "new".
  const kestrel::SessionResult go = checked_feed("sd 2\ngo\n", 4);
  EXPECT_NE(go.output.find("move "), std::string::npos);
  checked_feed("new\n");
  EXPECT_EQ(kestrel::record.move_count, 0);
}

TEST(Soak, UndoAndRemoveDownToTheStart) {
  std::vector<Position> history;
  play_long_game(7, 40, history);
  ASSERT_FALSE(HasFatalFailure());
  while (kestrel::record.move_count > 0) {
    take_back_and_check(kestrel::record.move_count % 3 == 0 ? 1 : 2, history);
    ASSERT_FALSE(HasFatalFailure());
  }
  // Nothing left to take back: ignored silently.
  EXPECT_EQ(checked_feed("undo\nremove\n").output, "");
  EXPECT_EQ(kestrel::record.move_count, 0);
  EXPECT_EQ(kestrel::record.positions, 1);
  // The game's first position stays; every slot after it is empty again.
  EXPECT_EQ(std::memcmp(kestrel::record.position_ring[0].cell, history[0].snapshot, 64), 0);
  for (int s = 1; s < kestrel::RING_SIZE; ++s)
    for (uint8_t byte : kestrel::record.position_ring[s].cell) ASSERT_EQ(byte, 0) << "slot " << s;
}

// Random lines: command words, moves, numbers at and past the 32-bit limits,
// blanks, CR-LF, NUL bytes, bytes above 127 and lines of 10 kB.
std::string random_line(std::mt19937& rng) {
  static const char* const words[] = {
      "new",    "force", "go",   "white", "black",    "undo",     "remove", "post",     "nopost",
      "xboard", "otim",  "time", "level", "st",       "sd",       "edit",   ".",        "#",
      "c",      "Ke1",   "Pe4",  "Qh5",   "e2e4",     "e7e5",     "g1f3",   "b8c6",     "e7e8q",
      "a2a1n",  "e1g1",  "e9e4", "i2i4",  "New",      "protover", "ping",   "accepted", "rejected",
      "1",      ":",     "5:30", "-",     "\xff\xfe", "\t",       "\r",     " "};
  static const char* const numbers[] = {"0",
                                        "-1",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483648",
                                        "-2147483649",
                                        "99999999999999999999",
                                        "+7",
                                        "-0",
                                        "4294967296",
                                        "-99999999999999999999",
                                        "40"};
  std::string line;
  switch (rng() % 40) {
    case 0:
      return "";
    case 1:
      return "   \t ";
    case 2:
      return std::string(10000, static_cast<char>("xe2 "[rng() % 4]));
    // Rare, and alone on their lines: a hint searches six plies deep, and
    // "quit" ends the session.
    case 3:
      return "hint";
    case 4:
      return "quit";
    default:
      break;
  }
  const int tokens = 1 + rng() % 4;
  for (int t = 0; t < tokens; ++t) {
    if (t) line += rng() % 5 ? " " : "\t";
    switch (rng() % 6) {
      case 0:
      case 1:
        line += numbers[rng() % std::size(numbers)];
        break;
      case 2:
        for (int n = 1 + rng() % 8; n > 0; --n) line += static_cast<char>(rng() % 256);
        break;
      default:
        line += words[rng() % std::size(words)];
        break;
    }
  }
  if (rng() % 8 == 0) line.insert(rng() % (line.size() + 1), 1, '\0');
  return line;
}

TEST(Soak, ThousandsOfRandomLines) {
  kestrel::reset_engine(14);
  std::mt19937 rng(99);
  int quits = 0;
  std::string input;
  for (int i = 0; i < 6000; ++i) {
    const std::string line = random_line(rng);
    input += line + (rng() % 4 ? "\n" : "\r\n");
    // Feed in chunks; "quit" ends a chunk early, the next one carries on.
    if (i % 200 == 199) {
      quits += checked_feed(input, 4).quit;
      input.clear();
    }
  }
  EXPECT_GT(quits, 0);
  EXPECT_FALSE(checked_feed("", 4).quit);
  EXPECT_TRUE(checked_feed("force\nquit", 4).quit);
}

// Lines whose answer is fixed by the protocol, run after "new" and "force".
// A line is one command however long; what it echoes has no control bytes
// and is cut after 64 bytes.
TEST(Soak, HostileLinesGetTheirAnswers) {
  const std::string x64(64, 'x');
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"\r\n", ""},
      {" \t \r\n", ""},
      {"new\r\n", ""},
      {"e2\0e4\n"s, "Error (unknown command): e2?e4\n"},
      {"e2e4\0junk\n"s, "Error (unknown command): e2e4?junk\n"},
      {"e2e4\x1b[2J\n", "Error (unknown command): e2e4?[2J\n"},
      {"ping \0\nping 7\0x\n"s, "pong ?\npong 7?x\n"},
      {"e2e5\r\n", "Illegal move:e2e5\n\n"},
      {"e2e4e\n", "Error (unknown command): e2e4e\n"},
      {"e2e4" + std::string(5000, 'q') + "\n",
       "Error (unknown command): e2e4" + std::string(60, 'q') + "...\n"},
      {"sd 99999999999999999999\nst -99999999999999999999\ntime -2147483649\nlevel 1 2 3 4 5\n", ""},
      {std::string(10000, 'x') + "\n", "Error (unknown command): " + x64 + "...\n"},
      {std::string(255, 'a') + "ping 5\n", "Error (unknown command): " + std::string(64, 'a') + "...\n"},
      // The comment's e2e4 is no move: the one after it is still legal.
      {"result * {" + std::string(250, 'c') + " e2e4 was the usual reply}\ne2e4\n", ""},
      {"e2e4" + std::string(251, ' ') + "\n", ""},
      {"e2e5" + std::string(251, ' ') + "\n", "Illegal move:e2e5" + std::string(60, ' ') + "...\n\n"},
      {"\xff\xfe\n", "Error (unknown command): \xff\xfe\n"},
      // A cut does not split a character.
      {std::string(63, 'x') + "\xc3\xa9\n", "Error (unknown command): " + std::string(63, 'x') + "...\n"},
  };
  for (const auto& c : cases) {
    kestrel::reset_engine(12);
    checked_feed("new\nforce\n");
    EXPECT_EQ(checked_feed(c.input).output, c.output) << c.input;
  }
}

TEST(Soak, AbsurdLimitsSaturateAndTheEngineStillMoves) {
  const struct {
    const char* command;
    int max_depth, control_time, control_moves, time_left, increment;
  } cases[] = {
      {"sd 200", 97, 10000, 0, 10000, 0},
      {"sd 2147483647", 97, 10000, 0, 10000, 0},
      {"sd 99999999999999999999", 97, 10000, 0, 10000, 0},
      {"sd -2147483648", INT_MIN + 2, 10000, 0, 10000, 0},
      {"st 2147483647", 97, INT_MAX, 1, INT_MAX, 0},
      {"st -5", 97, -5000, 1, -5000, 0},
      {"st -99999999999", 97, INT_MIN, 1, INT_MIN, 0},
      {"level 2147483647 2147483647 2147483647", 97, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {"level -1 -1 -1", 97, -60000, -1, -60000, -1000},
      {"level 40 99999999999:99999999999 -99999999999", 97, INT_MAX, 40, INT_MAX, INT_MIN},
      {"level 0 0:-30 0", 97, -30000, 0, -30000, 0},
      {"time -100", 97, 10000, 0, -1000, 0},
      {"time -2147483648", 97, 10000, 0, INT_MIN, 0},
      {"time 2147483647", 97, 10000, 0, INT_MAX, 0},
  };
  for (const auto& c : cases) {
    kestrel::reset_engine(12);
    EXPECT_EQ(checked_feed(std::string(c.command) + "\n").output, "") << c.command;
    EXPECT_EQ(kestrel::control.max_depth, c.max_depth) << c.command;
    EXPECT_EQ(kestrel::xboard.control_time, c.control_time) << c.command;
    EXPECT_EQ(kestrel::xboard.control_moves, c.control_moves) << c.command;
    EXPECT_EQ(kestrel::xboard.time_left, c.time_left) << c.command;
    EXPECT_EQ(kestrel::xboard.increment, c.increment) << c.command;
    // Whatever the clock says, a shallow depth ends the search with a move.
    const kestrel::SessionResult r = checked_feed("sd 1\ngo\nsd 1\nwhite\ngo\n");
    EXPECT_TRUE(fits(r.output, "move @@\nmove @@\n")) << c.command << ": " << r.output;
  }
}

TEST(Soak, EndOfInputInsideEditMode) {
  // "quit" inside edit mode is an edit line like any other.
  const char* const inputs[] = {"new\nedit\n#\nKe1\nc\nKe8\n", "new\nedit\n#\nKe1\nc\nKe8",
                                "new\nedit\n#\nKe1\nc\nKe8\nedit\n", "new\nedit\n#\nKe1\nc\nKe8\nquit"};
  for (const char* input : inputs) {
    kestrel::reset_engine(12);
    const kestrel::SessionResult r = checked_feed(input);
    EXPECT_EQ(r.output, "");
    EXPECT_FALSE(r.quit);
    for (int s = 0; s < 128; ++s) {
      if (!kestrel::on_board(s)) continue;
      const int expected = s == 116 ? kestrel::WHITE + kestrel::KING
                           : s == 4 ? kestrel::BLACK + kestrel::KING
                                    : 0;
      EXPECT_EQ(kestrel::game.board[s], expected) << input << " square " << s;
    }
    // The loop then meets the end of input itself; reading on stays harmless.
    EXPECT_EQ(checked_feed("").output, "");
  }
}

// Every command in every state: the answer is fixed by the protocol, given
// here as a pattern of the whole output (see fits).
TEST(Soak, EveryCommandInEveryState) {
  const std::string move = "move @@\n";
  const std::string hint = "Hint: @@\n";
  const struct {
    const char* name;
    const char* setup;
  } states[] = {
      {"before new", ""},
      {"after new", "new\n"},
      {"after force", "new\nforce\ne2e4\n"},
      {"after mate", "new\nforce\nf2f3\ne7e5\ng2g4\nd8h4\n"},
      {"after edit", "new\nforce\nedit\n#\nKe1\nPe2\nc\nKe8\nPe7\n.\n"},
      {"after take-back", "new\nforce\ne2e4\ne7e5\nremove\n"},
      {"after setboard", "new\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n"},
  };
  // One pattern per state, in the order above.
  const struct {
    const char* command;
    std::vector<std::string> outputs;
  } commands[] = {
      {"xboard", {"", "", "", "", "", "", ""}},
      {"?", {"", "", "", "", "", "", ""}},
      {"result 1-0 {White resigns}", {"", "", "", "", "", "", ""}},
      {"bk", {"", "", "", "", "", "", ""}},
      {"hard", {"", "", "", "", "", "", ""}},
      {"easy", {"", "", "", "", "", "", ""}},
      {"exit", {"", "", "", "", "", "", ""}},
      {".",
       {"Error (unknown command): .\n", "Error (unknown command): .\n", "Error (unknown command): .\n",
        "Error (unknown command): .\n", "Error (unknown command): .\n", "Error (unknown command): .\n",
        "Error (unknown command): .\n"}},
      {"setboard 8/8/8 w - - 0 1",
       {"tellusererror Illegal position\n", "tellusererror Illegal position\n",
        "tellusererror Illegal position\n", "tellusererror Illegal position\n",
        "tellusererror Illegal position\n", "tellusererror Illegal position\n",
        "tellusererror Illegal position\n"}},
      {"new", {"", "", "", "", "", "", ""}},
      {"force", {"", "", "", "", "", "", ""}},
      {"white", {"", "", "", "", "", "", ""}},
      {"black", {"", "", "", "", "", "", ""}},
      {"st 5", {"", "", "", "", "", "", ""}},
      {"sd 2", {"", "", "", "", "", "", ""}},
      {"level 40 5 0", {"", "", "", "", "", "", ""}},
      {"time 100", {"", "", "", "", "", "", ""}},
      {"otim 100", {"", "", "", "", "", "", ""}},
      {"undo", {"", "", "", "", "", "", ""}},
      {"remove", {"", "", "", "", "", "", ""}},
      {"post", {"", "", "", "", "", "", ""}},
      {"nopost", {"", "", "", "", "", "", ""}},
      {"edit\n.", {"", "", "", "", "", "", ""}},
      {"quit", {"", "", "", "", "", "", ""}},
      {"go", {move, move, move, "0-1 {Black mates}\n", move, move, move}},
      {"hint", {hint, hint, hint, "", hint, hint, hint}},
      {"e2e4", {"", move, "Illegal move:e2e4\n\n", "Illegal move:e2e4\n\n", "", "", ""}},
      {"e2e5",
       {"Illegal move:e2e5\n\n", "Illegal move:e2e5\n\n", "Illegal move:e2e5\n\n", "Illegal move:e2e5\n\n",
        "Illegal move:e2e5\n\n", "Illegal move:e2e5\n\n", "Illegal move:e2e5\n\n"}},
      {"bogus 1 2",
       {"Error (unknown command): bogus\n", "Error (unknown command): bogus\n",
        "Error (unknown command): bogus\n", "Error (unknown command): bogus\n",
        "Error (unknown command): bogus\n", "Error (unknown command): bogus\n",
        "Error (unknown command): bogus\n"}},
  };
  for (size_t s = 0; s < std::size(states); ++s) {
    for (const auto& c : commands) {
      kestrel::reset_engine(12);
      checked_feed(states[s].setup);
      const kestrel::SessionResult r = checked_feed(std::string(c.command) + "\n", 4);
      EXPECT_TRUE(fits(r.output, c.outputs[s])) << states[s].name << ", " << c.command << ": " << r.output;
      EXPECT_EQ(r.quit, std::string(c.command) == "quit");
      // Whatever came before, the engine can still play a game from "new".
      const kestrel::SessionResult after = checked_feed("nopost\nnew\ne2e4\n", 4);
      EXPECT_TRUE(fits(after.output, move)) << states[s].name << ", " << c.command;
    }
  }
}

}  // namespace
