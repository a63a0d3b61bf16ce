// The table-size argument: only its leading number counts, out-of-range
// values are clamped, and the engine always starts and plays.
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

}  // namespace
