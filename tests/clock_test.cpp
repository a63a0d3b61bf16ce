/*
 * Checks how the level, st, sd and time commands set the clock, and how that clock turns into a
 * time budget and a hard limit for a search. A test either sends a line through command() or
 * writes the fields of the global driver itself, then calls a clock function and reads the result
 * from driver or limits. The fixture replaces both globals before each of its tests, so no setting
 * leaks into the next one. Clock values are in milliseconds. The last two tests use no fixture and
 * cover the wrapping time counter and the number scanner.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/search.h"

using namespace kestrel;

namespace {

// The handlers take no argument, so the line must be in driver.input_line before they run. No
// prefix tested here begins another, so at most one handler runs; a bare "st" still reaches its
// handler, which has to reject it.
void command(const char* line) {
  std::snprintf(driver.input_line, sizeof driver.input_line, "%s\n", line);
  if (std::strncmp(line, "level", 5) == 0) level_command();
  if (std::strncmp(line, "st", 2) == 0) st_command();
  if (std::strncmp(line, "sd", 2) == 0) sd_command();
  if (std::strncmp(line, "time", 4) == 0) time_command();
}

// The x87 build rounds whole quotients one millisecond toward zero.
int budget(int exact, bool whole) {
  // For example 1200 becomes 1199 and -60 becomes -59, while 0 stays 0.
  return (FLT_EVAL_METHOD == 2 && whole && exact != 0) ? exact - (exact > 0 ? 1 : -1) : exact;
}

class ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    driver = Driver{};
    limits = SearchLimits{};
  }
};

TEST_F(ClockTest, LevelWithMinutes) {
  command("level 40 5 0");
  EXPECT_EQ(40, driver.control_moves);
  EXPECT_EQ(300000, driver.control_time);
  EXPECT_EQ(0, driver.increment);
  EXPECT_EQ(40, driver.moves_left);
  EXPECT_EQ(300000, driver.time_left);
  set_time_budget();
  // Fits 0.6 * 300000 / (40 + 4) = 4090.9 with the fraction dropped; the quotient is not whole, so
  // budget() is not needed.
  EXPECT_EQ(4090, limits.time_budget);
}

TEST_F(ClockTest, LevelWithSecondsAndIncrement) {
  command("level 40 0:30 0");
  EXPECT_EQ(30000, driver.control_time);
  command("level 0 2 12");
  EXPECT_EQ(0, driver.control_moves);
  EXPECT_EQ(120000, driver.control_time);
  EXPECT_EQ(12000, driver.increment);
  EXPECT_EQ(0, driver.moves_left);
  EXPECT_EQ(120000, driver.time_left);
  set_time_budget();
  // A move count of 0 is treated as 40 moves, which adds 39 increments: 0.6 * (120000 + 39 *
  // 12000) / 44 = 8018.18.
  EXPECT_EQ(8018, limits.time_budget);
}

TEST_F(ClockTest, FixedTimePerMove) {
  command("st 10");
  EXPECT_EQ(10000, driver.control_time);
  EXPECT_EQ(1, driver.control_moves);
  EXPECT_EQ(1, driver.moves_left);
  EXPECT_EQ(0, driver.increment);
  EXPECT_EQ(10000, driver.time_left);
  set_time_budget();
  EXPECT_EQ(budget(1200, true), limits.time_budget);
  limits.search_start = now_ms() - 2500;
  charge_clock();
  EXPECT_EQ(1, driver.moves_left);
  // The clock is refilled rather than topped up: the 2500 ms spent leave no trace, so the
  // comparison can be exact.
  EXPECT_EQ(10000, driver.time_left);
}

TEST_F(ClockTest, TimeAndDepth) {
  command("time 6000");
  // The time command counts in hundredths of a second, hence the factor of 10.
  EXPECT_EQ(60000, driver.time_left);
  command("sd 4");
  EXPECT_EQ(6, limits.max_depth);
  command("sd 200");
  EXPECT_EQ(97, limits.max_depth);
  // The depth is stored as the number plus 2, capped at 97. Adding 2 to this number would overflow
  // an int, so the cap has to hold for it as well.
  command("sd 2147483647");
  EXPECT_EQ(97, limits.max_depth);
}

TEST_F(ClockTest, UnreadableOrPartialLinesChangeNothing) {
  command("level 40 5 0");
  for (const char* line : {"level", "level 40", "level 40 5", "level x 5 0", "level 40 0:30", "st", "st x",
                           "sd", "sd -", "time", "time abc"}) {
    command(line);
    EXPECT_EQ(40, driver.control_moves) << line;
    EXPECT_EQ(300000, driver.control_time) << line;
    EXPECT_EQ(0, driver.increment) << line;
    EXPECT_EQ(40, driver.moves_left) << line;
    EXPECT_EQ(300000, driver.time_left) << line;
    EXPECT_EQ(97, limits.max_depth) << line;
  }
}

TEST_F(ClockTest, HugeNumbersSaturate) {
  // The minutes fit in an int but their product with 60000 does not, while the increment is
  // already too large as written.
  command("level 1 99999999 99999999999");
  EXPECT_EQ(INT_MAX, driver.control_time);
  EXPECT_EQ(INT_MAX, driver.increment);
  set_time_budget();
  EXPECT_GT(limits.time_budget, 0);
  command("time -99999999999");
  EXPECT_EQ(INT_MIN, driver.time_left);
  set_time_budget();
  EXPECT_LT(limits.time_budget, 0);
  // 3000000 seconds are 3000000000 ms, above INT_MAX.
  command("st 3000000");
  EXPECT_EQ(INT_MAX, driver.control_time);
}

TEST_F(ClockTest, ChargeStartsANewPeriod) {
  driver.control_moves = 40;
  driver.control_time = 300000;
  driver.increment = 1000;
  driver.time_left = 60000;
  driver.moves_left = 5;
  limits.search_start = now_ms() - 2500;
  charge_clock();
  // 60000 - 2500 + 1000 = 58500. The tolerance covers the time that passes between setting
  // search_start and the charge.
  EXPECT_NEAR(58500, driver.time_left, 50);
  EXPECT_EQ(4, driver.moves_left);
  driver.moves_left = 1;
  driver.time_left = 60000;
  limits.search_start = now_ms() - 2500;
  charge_clock();
  EXPECT_EQ(40, driver.moves_left);
  // The last move of a period adds the next period's time to what is left: 60000 - 2500 + 1000 +
  // 300000 = 358500.
  EXPECT_NEAR(358500, driver.time_left, 50);
  // With no move count the charge only counts down.
  driver.control_moves = 0;
  driver.moves_left = 0;
  charge_clock();
  EXPECT_EQ(-1, driver.moves_left);
}

TEST_F(ClockTest, BudgetWithNoMovesLeftUsesForty) {
  driver.time_left = 44000;
  for (int m : {0, -3}) {
    driver.moves_left = m;
    set_time_budget();
    // With no increment, 0.6 * 44000 / 44 = 600 for a count of zero and for a negative one.
    EXPECT_EQ(budget(600, true), limits.time_budget);
  }
  driver.time_left = 0;
  set_time_budget();
  EXPECT_EQ(0, limits.time_budget);
  driver.time_left = -4400;
  set_time_budget();
  EXPECT_EQ(budget(-60, true), limits.time_budget);
}

// The hard limit of a turn: a few budgets' worth of the clock, never closer
// to the flag than the reserve, and at least 1 ms whatever the clock says.
TEST_F(ClockTest, HardLimitFollowsTheClock) {
  struct Case {
    const char* what;
    int time_left, moves_left, increment, expected;
  };
  // The smallest bound wins. With 400 ms and 2 moves the share is 3 * 400 / 4 = 300, so the 290
  // left after the reserve binds; with 25 moves the share is only 1200 / 27 = 44.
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
    driver.time_left = c.time_left;
    driver.moves_left = c.moves_left;
    driver.increment = c.increment;
    set_hard_limit();
    EXPECT_EQ(c.expected, limits.hard_limit) << c.what;
  }
  // Over a grid of clocks: positive, and never past the clock.
  for (int t : {INT_MIN, -1, 1, 50, 101, 999, 60000, INT_MAX})
    for (int m : {INT_MIN, -5, 0, 1, 2, 39, 40, 1000000, INT_MAX})
      for (int inc : {INT_MIN, -1000, 0, 5, 100, INT_MAX}) {
        driver.time_left = t, driver.moves_left = m, driver.increment = inc;
        set_hard_limit();
        EXPECT_GE(limits.hard_limit, 1) << t << " " << m << " " << inc;
        // On smaller clocks the 1 ms minimum may exceed t - 100, and for INT_MIN that subtraction
        // would overflow.
        if (t > 101) {
          EXPECT_LE(limits.hard_limit, t - 100) << t << " " << m << " " << inc;
        }
      }
}

TEST_F(ClockTest, GoRecountsMovesLeft) {
  struct Case {
    int control, count, side_to_move, expected;
  };
  // The count is in single moves of both sides: after 3, Black has made 3 / 2 = 1, leaving 39.
  // After 80, White has made 40 and starts a new period. Without a control the result goes
  // negative, -5 after 10.
  const Case cases[] = {{40, 0, WHITE, 40}, {40, 3, BLACK, 39}, {40, 80, WHITE, 40},
                        {0, 10, WHITE, -5}, {40, 1, BLACK, 40}, {1, 7, WHITE, 1}};
  for (const Case& c : cases) {
    driver.control_moves = c.control;
    record.move_count = c.count;
    game.side = c.side_to_move;
    recount_moves_left();
    EXPECT_EQ(c.expected, driver.moves_left) << c.control << " " << c.count;
  }
  // The fixture resets neither record nor game, so the test puts them back for whatever runs next.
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
  // Scanning stops at the colon after 40 and 0, so the count tells the two forms of the level
  // command apart.
  EXPECT_EQ(2, scan_numbers("level 40 0:30 0\n", "level %d %d %d", v));
  EXPECT_EQ(4, scan_numbers("level 40 0:30 0\n", "level %d %d:%d %d", v));
  EXPECT_EQ(30, v[2]);
  EXPECT_EQ(0, scan_numbers(" level 1 2 3", "level %d %d %d", v));  // the word must start the line
  // As in scanf, leading blanks and a plus sign are accepted and the number ends at the first
  // non-digit.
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
