// The embedding entry point: one protocol line in, the engine's answer out,
// through the real command loop; edit mode line by line.
#include "app/session.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "tests/position.h"

using namespace kestrel;
using namespace testpos;

namespace {

TEST(Session, OneLineAtATime) {
  EXPECT_EQ("\n", engine_start("16"));
  EXPECT_FALSE(engine_quit());
  for (const char* line : {"xboard", "new", "sd 2", "level 40 5 0\n"})
    EXPECT_EQ("", engine_command(line)) << line;
  // The engine plays Black: its move comes back with the answer to White's.
  const std::string answer = engine_command("e2e4");
  ASSERT_EQ(0u, answer.rfind("move ", 0)) << answer;
  EXPECT_EQ(10u, answer.size()) << answer;  // "move " and four characters
  EXPECT_EQ("Illegal move:e2e5\n\n", engine_command("e2e5"));
  EXPECT_EQ("Error (unknown command): bogus\n", engine_command("bogus"));

  // Each edit line its own call, as a GUI sends them.
  for (const char* line : {"force", "edit", "#", "Ke1", "Ra1", "c", "Ke8", "."})
    EXPECT_EQ("", engine_command(line)) << line;
  for (int s = 0; s < 128; ++s) {
    if (!on_board(s)) continue;
    const int expected = s == sq("e1") ? 12 : s == sq("a1") ? 14 : s == sq("e8") ? 20 : 0;
    EXPECT_EQ(expected, game.board[s]) << square_name(s);
  }
  EXPECT_EQ("pong 3\n", engine_command("ping 3"));

  // Thinking lines reach the sink as they are written, before the move.
  for (const char* line : {"new", "post", "sd 3", "go"}) {
    std::string seen;
    int calls = 0;
    const std::string answer = engine_command(line, [&](std::string_view text) {
      seen += text;
      ++calls;
    });
    EXPECT_EQ(answer, seen) << line;
    if (std::string(line) == "go") {
      EXPECT_GE(calls, 4) << answer;  // a flush per thinking line, then the move
      EXPECT_NE(std::string::npos, answer.find("\nmove ")) << answer;
    }
  }
  EXPECT_EQ("", engine_command("quit"));
  EXPECT_TRUE(engine_quit());
  reset_engine(16);
}

}  // namespace
