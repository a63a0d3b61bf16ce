// The table-size argument: only its leading number counts, out-of-range
// values are clamped, and the engine always starts and plays. A first
// argument of --help, -h or --version is answered instead, and nothing else.
#include <gtest/gtest.h>

#include "tests/transcript.h"

namespace {

std::string session(const std::vector<std::string>& args) {
  // "quit" once the move is out: sent earlier, it would abandon the search.
  const transcript::Result r = transcript::run_engine(
      KESTREL_BINARY, args, {{0, "new\npost\nsd 4\nlevel 40 5 0\ngo\n"}, {0, "quit\n", "\nmove "}});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ('\n', r.output.empty() ? 0 : r.output[0]);
  EXPECT_NE(std::string::npos, r.output.find("\nmove ")) << r.output;
  return transcript::mask_times(r.output);
}

TEST(Arguments, DefaultSizeForNoNumber) {
  const std::string standard = session({});
  EXPECT_EQ(standard, session({"abc"}));
  EXPECT_EQ(standard, session({"23"}));
  EXPECT_EQ(standard, session({"23", "5"}));  // only the first argument counts
}

TEST(Arguments, ClampedAndReadLikeADecimal) {
  const std::string one_entry = session({"0"});
  EXPECT_EQ(one_entry, session({"-5"}));
  EXPECT_EQ(one_entry, session({"0x20"}));  // the number ends at the x
  EXPECT_NE(one_entry, session({"20"}));    // a one-entry table changes the search
  session({"99"});
  session({"2147483648"});
}

// A table larger than the machine holds is cut to the largest it does, and
// a UCI interface hears of it.
TEST(Arguments, TooLargeATableIsCutAndSaidInUci) {
  for (const char* arg : {"99", "31"}) {
    const transcript::Result r = transcript::run_engine(KESTREL_BINARY, {arg}, "uci\nisready\n");
    const size_t said = r.output.find("\ninfo string the command line's table of ");
    ASSERT_NE(said, std::string::npos) << r.output;
    const std::string hash = "\noption name Hash type spin default 96 min 1 max ";
    const size_t max = r.output.find(hash);
    ASSERT_NE(max, std::string::npos) << r.output;
    const size_t from = max + hash.size();
    const std::string mb = r.output.substr(from, r.output.find('\n', from) - from);
    EXPECT_EQ(r.output.substr(said, r.output.find('\n', said + 1) - said),
              std::string("\ninfo string the command line's table of 2^") + arg +
                  " entries is more than the engine holds here: " + mb + " MB")
        << r.output;
    EXPECT_NE(r.output.find("\nreadyok\n"), std::string::npos) << r.output;
  }
  const transcript::Result r = transcript::run_engine(KESTREL_BINARY, {"16"}, "uci\n");
  EXPECT_EQ(r.output.find("info string the command line"), std::string::npos) << r.output;
}

// What the program writes, and its exit status, when it is to stop at once.
transcript::Result answer(const std::vector<std::string>& args) {
  // Input it must not read: a game it would play.
  return transcript::run_engine(KESTREL_BINARY, args, "new\nsd 2\ngo\n");
}

TEST(Arguments, HelpPrintsTheUsageAndExits) {
  const transcript::Result help = answer({"--help"});
  EXPECT_EQ(0, help.exit_status);
  ASSERT_EQ(0u, help.output.find("Usage: kestrel [n]\n")) << help.output;
  for (const char* part :
       {"2^n entries", "default 23", "xboard protocol", "\"uci\"", "--version", "man 6 kestrel"})
    EXPECT_NE(std::string::npos, help.output.find(part)) << part;
  EXPECT_EQ(std::string::npos, help.output.find("move ")) << help.output;
  EXPECT_EQ('\n', help.output.back());
  const transcript::Result h = answer({"-h"});
  EXPECT_EQ(0, h.exit_status);
  EXPECT_EQ(help.output, h.output);
}

TEST(Arguments, VersionPrintsOneLineAndExits) {
  const transcript::Result r = answer({"--version"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("kestrel " KESTREL_VERSION "\n", r.output);
}

TEST(Arguments, OptionsCountOnlyAsTheWholeFirstArgument) {
  const std::string standard = session({});
  EXPECT_EQ(standard, session({"23", "--help"}));
  EXPECT_EQ(standard, session({"-help"}));
  EXPECT_EQ(standard, session({"--version=1"}));
  EXPECT_EQ(standard, session({"-H"}));
}

}  // namespace
