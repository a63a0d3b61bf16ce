// Every file under tests/transcripts is a protocol session against the real
// binary; its output must match exactly (time columns masked).
#include "tests/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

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
  const transcript::Result r = transcript::run_engine(KESTREL_BINARY, t.args, t.input);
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

// The time column (centiseconds) of typed, replayed and chosen moves' searches
// counts from the start of that search: never negative, never absurd.
TEST(ThinkingLines, TimesCountFromTheirOwnSearch) {
  const transcript::Result r = transcript::run_engine(
      KESTREL_BINARY, {}, "new\nforce\npost\ne2e4\ne7e5\ng1f3\nundo\nremove\nsd 3\ngo\nquit\n");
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
  EXPECT_GE(thinking, 10) << r.output;
}

}  // namespace
