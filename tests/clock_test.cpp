#include "board/clock.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "board/board.h"
#include "control/words.h"
#include "game/game.h"
#include "search/search.h"
#include "xboard/driver.h"

using namespace kestrel;

namespace {

void command(const char* text) { run_command(parse_line(std::string(text) + "\n")); }

int budget_now() { return time_budget(engine_clock()); }
int hard_limit_now() { return hard_limit(engine_clock()); }

// The x87 build rounds whole quotients one millisecond toward zero.
int budget(int exact, bool whole) {
  // For example 1200 becomes 1199 and -60 becomes -59, while 0 stays 0.
  return (FLT_EVAL_METHOD == 2 && whole && exact != 0) ? exact - (exact > 0 ? 1 : -1) : exact;
}

class ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    xboard = XboardDriver{};
    control = Control{};
  }
};

TEST_F(ClockTest, LevelWithMinutes) {
  command("level 40 5 0");
  EXPECT_EQ(40, xboard.control_moves);
  EXPECT_EQ(300000, xboard.control_time);
  EXPECT_EQ(0, xboard.increment);
  EXPECT_EQ(40, xboard.moves_left);
  EXPECT_EQ(300000, xboard.time_left);
  EXPECT_EQ(4090, budget_now());
}

TEST_F(ClockTest, LevelWithSecondsAndIncrement) {
  command("level 40 0:30 0");
  EXPECT_EQ(30000, xboard.control_time);
  command("level 0 2 12");
  EXPECT_EQ(0, xboard.control_moves);
  EXPECT_EQ(120000, xboard.control_time);
  EXPECT_EQ(12000, xboard.increment);
  EXPECT_EQ(0, xboard.moves_left);
  EXPECT_EQ(120000, xboard.time_left);
  EXPECT_EQ(8018, budget_now());
}

TEST_F(ClockTest, FixedTimePerMove) {
  command("st 10");
  EXPECT_EQ(10000, xboard.control_time);
  EXPECT_EQ(1, xboard.control_moves);
  EXPECT_EQ(1, xboard.moves_left);
  EXPECT_EQ(0, xboard.increment);
  EXPECT_EQ(10000, xboard.time_left);
  EXPECT_EQ(budget(1200, true), budget_now());
  charge_clock(now_ms() - 2500);
  EXPECT_EQ(1, xboard.moves_left);
  EXPECT_EQ(10000, xboard.time_left);
}

TEST_F(ClockTest, TimeAndDepth) {
  command("time 6000");
  EXPECT_EQ(60000, xboard.time_left);
  command("sd 4");
  EXPECT_EQ(6, control.max_depth);
  command("sd 200");
  EXPECT_EQ(97, control.max_depth);
  command("sd 2147483647");
  EXPECT_EQ(97, control.max_depth);
}

TEST_F(ClockTest, UnreadableOrPartialLinesChangeNothing) {
  command("level 40 5 0");
  for (const char* line : {"level", "level 40", "level 40 5", "level x 5 0", "level 40 0:30", "st", "st x",
                           "sd", "sd -", "time", "time abc"}) {
    command(line);
    EXPECT_EQ(40, xboard.control_moves) << line;
    EXPECT_EQ(300000, xboard.control_time) << line;
    EXPECT_EQ(0, xboard.increment) << line;
    EXPECT_EQ(40, xboard.moves_left) << line;
    EXPECT_EQ(300000, xboard.time_left) << line;
    EXPECT_EQ(97, control.max_depth) << line;
  }
}

TEST_F(ClockTest, HugeNumbersSaturate) {
  command("level 1 99999999 99999999999");
  EXPECT_EQ(INT_MAX, xboard.control_time);
  EXPECT_EQ(INT_MAX, xboard.increment);
  EXPECT_GT(budget_now(), 0);
  command("time -99999999999");
  EXPECT_EQ(INT_MIN, xboard.time_left);
  EXPECT_LT(budget_now(), 0);
  command("st 3000000");
  EXPECT_EQ(INT_MAX, xboard.control_time);
}

TEST_F(ClockTest, ChargeStartsANewPeriod) {
  xboard.control_moves = 40;
  xboard.control_time = 300000;
  xboard.increment = 1000;
  xboard.time_left = 60000;
  xboard.moves_left = 5;
  charge_clock(now_ms() - 2500);
  EXPECT_NEAR(58500, xboard.time_left, 50);
  EXPECT_EQ(4, xboard.moves_left);
  xboard.moves_left = 1;
  xboard.time_left = 60000;
  charge_clock(now_ms() - 2500);
  EXPECT_EQ(40, xboard.moves_left);
  EXPECT_NEAR(358500, xboard.time_left, 50);
  // With no move count the charge only counts down.
  xboard.control_moves = 0;
  xboard.moves_left = 0;
  charge_clock(now_ms());
  EXPECT_EQ(-1, xboard.moves_left);
}

TEST_F(ClockTest, BudgetWithNoMovesLeftUsesForty) {
  xboard.time_left = 44000;
  for (int m : {0, -3}) {
    xboard.moves_left = m;
    EXPECT_EQ(budget(600, true), budget_now());
  }
  xboard.time_left = 0;
  EXPECT_EQ(0, budget_now());
  xboard.time_left = -4400;
  EXPECT_EQ(budget(-60, true), budget_now());
}

// The hard limit of a turn: a few budgets' worth of the clock, never closer
// to the flag than the reserve, and at least 1 ms whatever the clock says.
TEST_F(ClockTest, HardLimitFollowsTheClock) {
  struct Case {
    const char* what;
    int time_left, moves_left, increment, expected;
  };
  const Case cases[] = {
      {"st 1", 1000, 1, 0, 900},
      {"st 10", 10000, 1, 0, 9900},
      {"40 moves in 5 min, first move", 300000, 40, 0, 3 * 300000 / 42},
      {"last move before the control", 5000, 1, 0, 4900},
      {"2 min + 12 s, sudden death", 120000, 0, 12000, 3 * (120000 + 39 * 12000) / 42},
      {"little left, a big increment", 500, 0, 100000, 400},
      {"the move still due needs its first iterations", 400, 2, 0, 400 - 100 - 10},
      {"the share binds long before the flag", 400, 25, 0, 3 * 400 / 27},
      {"less than the reserve", 90, 1, 0, 1},
      {"the flag has fallen", 0, 10, 0, 1},
      {"a negative clock", -500, 0, 1000, 1},
  };
  for (const Case& c : cases) {
    xboard.time_left = c.time_left;
    xboard.moves_left = c.moves_left;
    xboard.increment = c.increment;
    EXPECT_EQ(c.expected, hard_limit_now()) << c.what;
  }
  // Over a grid of clocks: positive, and never past the clock.
  for (int t : {INT_MIN, -1, 1, 50, 101, 999, 60000, INT_MAX})
    for (int m : {INT_MIN, -5, 0, 1, 2, 39, 40, 1000000, INT_MAX})
      for (int inc : {INT_MIN, -1000, 0, 5, 100, INT_MAX}) {
        xboard.time_left = t, xboard.moves_left = m, xboard.increment = inc;
        EXPECT_GE(hard_limit_now(), 1) << t << " " << m << " " << inc;
        if (t > 101) {
          EXPECT_LE(hard_limit_now(), t - 100) << t << " " << m << " " << inc;
        }
      }
}

TEST_F(ClockTest, GoRecountsMovesLeft) {
  struct Case {
    int control, count, side_to_move, expected;
  };
  const Case cases[] = {{40, 0, WHITE, 40}, {40, 3, BLACK, 39}, {40, 80, WHITE, 40},
                        {0, 10, WHITE, -5}, {40, 1, BLACK, 40}, {1, 7, WHITE, 1}};
  for (const Case& c : cases) {
    xboard.control_moves = c.control;
    record.move_count = c.count;
    game.side = c.side_to_move;
    recount_moves_left();
    EXPECT_EQ(c.expected, xboard.moves_left) << c.control << " " << c.count;
  }
  record.move_count = 0;
  game.side = WHITE;
}

TEST(Clock, NowWrapsAndDifferencesStayRight) {
  const int a = now_ms();
  EXPECT_GE(ms_since(a), 0);
  EXPECT_LT(ms_since(a), 1000);
  // Signed subtraction would overflow here. Unsigned arithmetic wraps, and 0x80000002 - 0x7FFFFFFD
  // gives 5.
  EXPECT_EQ(5, static_cast<int32_t>(static_cast<uint32_t>(INT_MIN + 2) - static_cast<uint32_t>(INT_MAX - 2)));
}

TEST(Scan, LikeScanfButSaturating) {
  int v[4] = {};
  EXPECT_EQ(3, scan_numbers("level 40 5 0\n", "level %d %d %d", v));
  EXPECT_EQ(2, scan_numbers("level 40 0:30 0\n", "level %d %d %d", v));
  EXPECT_EQ(4, scan_numbers("level 40 0:30 0\n", "level %d %d:%d %d", v));
  EXPECT_EQ(30, v[2]);
  EXPECT_EQ(0, scan_numbers(" level 1 2 3", "level %d %d %d", v));  // literal text must match at once
  EXPECT_EQ(1, scan_numbers("  +17xyz", "%d", v));
  EXPECT_EQ(17, v[0]);
  EXPECT_EQ(1, scan_numbers("-2147483649", "%d", v));
  EXPECT_EQ(INT_MIN, v[0]);
  EXPECT_EQ(1, scan_numbers("99999999999999999999999", "%d", v));
  EXPECT_EQ(INT_MAX, v[0]);
  EXPECT_EQ(0, scan_numbers("abc", "%d", v));
  EXPECT_EQ(0, scan_numbers("", "%d", v));
}

}  // namespace
