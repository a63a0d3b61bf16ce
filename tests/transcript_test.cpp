// Every file under tests/transcripts is a protocol session against the real
// binary; its output must match exactly (time columns masked). KESTREL_ENGINE
// names another program to run instead, such as the WebAssembly engine's node
// command, which must print exactly what the native one prints.
#include "tests/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string& engine() {
  static const std::string path = [] {
    const char* e = std::getenv("KESTREL_ENGINE");
    return std::string(e && *e ? e : KESTREL_BINARY);
  }();
  return path;
}

std::vector<std::string> transcript_files() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(KESTREL_TRANSCRIPTS))
    if (entry.path().extension() == ".txt") files.push_back(entry.path().stem().string());
  std::sort(files.begin(), files.end());
  return files;
}

class TranscriptTest : public testing::TestWithParam<std::string> {};

TEST_P(TranscriptTest, OutputMatches) {
  std::ifstream file(std::string(KESTREL_TRANSCRIPTS) + "/" + GetParam() + ".txt");
  std::stringstream text;
  text << file.rdbuf();
  const transcript::Transcript t = transcript::parse(text.str());
  const transcript::Result r = transcript::run_engine(engine(), t.args, t.stages);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(transcript::mask_times(t.expected), transcript::mask_times(r.output));
  EXPECT_EQ(t.exit_status, r.exit_status);
}

INSTANTIATE_TEST_SUITE_P(Sessions, TranscriptTest, testing::ValuesIn(transcript_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

std::string read_transcript_input(const std::string& name) {
  std::ifstream file(std::string(KESTREL_TRANSCRIPTS) + "/" + name + ".txt");
  std::stringstream text;
  text << file.rdbuf();
  return transcript::parse(text.str()).input;
}

// After "new" the engine plays as a freshly started one, whatever the game
// before left in its table and keys: the second game's output is exactly a
// fresh engine's for the same input, node counts included.
TEST(NewGame, PlaysLikeAFreshEngine) {
  const std::string second = "new\npost\nsd 6\nlevel 40 5 0\ngo\ne7e5\nhint\ng1f3\n";
  const std::string selfplay = read_transcript_input("selfplay_depth2");
  struct Case {
    const char* name;
    std::string first, second;
  };
  const Case cases[] = {
      {"a whole game against itself, then the same game", selfplay, selfplay},
      {"the fool's mate", "new\nforce\nf2f3\ne7e5\ng2g4\nd8h4\n", second},
      {"a search of a set-up position",
       "new\nforce\nedit\n#\nKg1\nRa1\nc\nKg8\nPf7\nPg7\nPh7\n.\nsd 6\nlevel 40 5 0\ngo\n", second},
  };
  for (const Case& c : cases) {
    const auto run = [](const std::string& input) {
      return transcript::mask_times(transcript::run_engine(engine(), {}, input).output);
    };
    const std::string first = run(c.first);
    const std::string fresh = run(c.second);
    const std::string both = run(c.first + c.second);
    ASSERT_EQ(both.substr(0, first.size()), first) << c.name;
    EXPECT_EQ(both.substr(first.size()), fresh.substr(1)) << c.name;  // one start-up line
  }
}

// A game set up from the initial position's FEN is the game "new" begins:
// the same keys, table and node counts, so the same search.
TEST(SetBoard, TheInitialPositionPlaysAsNew) {
  const auto game = [](const std::string& setup) {
    const std::string moves = "force\ne2e4\ne7e5\npost\nsd 5\nlevel 40 5 0\ngo\n";
    return transcript::mask_times(
        transcript::run_engine(engine(), {}, {{0, setup + moves}, {0, "quit\n", "move "}}).output);
  };
  const std::string from_new = game("new\n");
  EXPECT_NE(from_new.find("move "), std::string::npos) << from_new;
  EXPECT_EQ(from_new, game("new\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"));
  EXPECT_EQ(from_new, game("new\ne2e4\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"));
}

// Only the engine's own search thinks aloud: typed and replayed moves print
// no thinking lines, and the time column (centiseconds) of the engine's
// counts from the start of its search: never negative, never absurd.
TEST(ThinkingLines, OnlyTheEnginesOwnSearchAndItsTimes) {
  const transcript::Result r = transcript::run_engine(
      engine(), {},
      {{0, "new\nforce\npost\ne2e4\ne7e5\ng1f3\nundo\nremove\nsd 3\ngo\n"}, {0, "quit\n", "move "}});
  std::istringstream lines(r.output);
  int thinking = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string depth, score, move;
    long long centiseconds = -1, nodes = -1;
    if (!(words >> depth >> score >> centiseconds >> nodes >> move)) continue;
    ++thinking;
    EXPECT_GE(centiseconds, 0) << line;
    EXPECT_LT(centiseconds, 6000) << line;
  }
  EXPECT_EQ(thinking, 5) << r.output;  // the engine's iterations 1 to 5, and no other
  EXPECT_NE(r.output.find("\nmove "), std::string::npos) << r.output;
}

}  // namespace
