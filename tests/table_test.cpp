#include "search/table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "search/moves.h"
#include "search/search.h"

using namespace kestrel;

namespace {

class TableTest : public testing::Test {
 protected:
  // A table of its own, 1024 entries; the other tests keep theirs.
  static void SetUpTestSuite() {
    saved_table = trans_table;
    saved_mask = trans_mask;
    saved_generation = table_generation;
    allocate_table(10);
  }
  static void TearDownTestSuite() {
    free_table();
    trans_table = saved_table;
    trans_mask = saved_mask;
    table_generation = saved_generation;
  }
  static inline Slot* saved_table = nullptr;
  static inline int saved_mask = 0;
  static inline uint8_t saved_generation = 0;
  void SetUp() override {
    game.hash_key = 0x1234;
    game.hash_lock = 0xBEEF;
    slot = table_slot(WHITE, NO_SQUARE);
    write_slot(slot, TransEntry{});
  }
  TransEntry entry() const { return read_slot(slot); }
  uint32_t slot = 0;
};

TEST_F(TableTest, SizeIsTwelveBytesAndTheIndexStaysUnderTheMask) {
  EXPECT_EQ(12u, sizeof(Slot));
  EXPECT_EQ(1023, trans_mask);
  for (uint32_t k : {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
    game.hash_key = k;
    for (int special : {0, 37, 119, NO_SQUARE})
      EXPECT_EQ(table_slot(BLACK, special), (k + 16u * special) & 1023u);
  }
}

// An entry that two writers left half each is another position's: its key
// does not match, and it is never trusted.
TEST_F(TableTest, ATornEntryIsNeverTrusted) {
  store(slot, 5, 40, 0x34, 0x44 + PLAIN_MOVE_FLAG, -INF, INF);
  EXPECT_TRUE(trusted(entry(), 129, -INF, INF));
  const uint32_t score = trans_table[slot].score.load();
  game.hash_lock = 0xBEEF;
  store(slot, 6, -300, 0x12, 0x22 + PLAIN_MOVE_FLAG, -INF, INF);
  trans_table[slot].score.store(score);  // the other writer's score
  EXPECT_NE(static_cast<int32_t>(game.hash_lock), entry().key);
  EXPECT_FALSE(trusted(entry(), 129, -INF, INF));
}

TEST_F(TableTest, BoundFlagsDecideTrust) {
  struct Case {
    int h, store_alpha, store_beta, probe_alpha, probe_beta;
    bool trusted;
  };
  const Case cases[] = {
      {50, -100, 100, -100, 100, true},  // exact: trusted in any window
      {50, -100, 100, 60, 70, true},
      {150, -100, 100, -200, 150, true},  // lower bound, probe beta <= h
      {150, -100, 100, -200, 151, false},
      {-150, -100, 100, -149, 200, true},  // upper bound, probe alpha > h
      {-150, -100, 100, -150, 200, false},
  };
  for (const Case& c : cases) {
    write_slot(slot, TransEntry{});
    store(slot, 4, c.h, 0x34, 0x44 + PLAIN_MOVE_FLAG, c.store_alpha, c.store_beta);
    EXPECT_EQ(c.trusted, trusted(entry(), 129, c.probe_alpha, c.probe_beta)) << c.h << " " << c.probe_alpha;
    EXPECT_FALSE(trusted(entry(), PLAY_MODE, c.probe_alpha, c.probe_beta));  // a playing root never trusts
  }
  store(slot, 4, 150, 0x34, 0, -100, 100);
  EXPECT_EQ(0x34 + LOWER_BOUND_FLAG, entry().from_flags);
  store(slot, 4, -150, 0x34, 0, -100, 100);
  EXPECT_EQ(0x34 + UPPER_BOUND_FLAG, entry().from_flags);
  store(slot, 4, 0, 0x34, 0, -100, 100);
  EXPECT_EQ(0x34 + LOWER_BOUND_FLAG + UPPER_BOUND_FLAG, entry().from_flags);
  EXPECT_EQ(0x34, entry().from_flags & ~BOARD_MASK);
}

TEST_F(TableTest, EmptyOrForeignEntriesAreNeverTrusted) {
  game.hash_lock = 0;  // even with a matching key, no flag fits every window
  for (int alpha : {-INF, -1, 0, 1})
    for (int beta : {alpha + 1, INF}) EXPECT_FALSE(trusted(entry(), NO_SQUARE, alpha, beta));
  game.hash_lock = 0xBEEF;
  store(slot, 3, 0, 0, 0, -INF, INF);
  game.hash_lock = 0xBEEE;
  EXPECT_FALSE(trusted(entry(), NO_SQUARE, -INF, INF));
}

TEST_F(TableTest, LastStoreWinsUnlessPinnedOrDeeperThanDecided) {
  store(slot, 9, 10, 1, 2, -INF, INF);
  game.hash_lock = 0xF00D;  // another position in the same slot, shallower: replaces
  store(slot, 1, 20, 3, 4, -INF, INF);
  EXPECT_EQ(1, entry().depth);
  EXPECT_EQ(20, entry().score);
  EXPECT_EQ(static_cast<int32_t>(0xF00D), entry().key);
  store(slot, DECIDED_DEPTH, 7999, 3, 4, -INF, INF);
  store(slot, 2, 5, 5, 6, -INF, INF);  // decided entries are replaced too
  EXPECT_EQ(2, entry().depth);
  for (int deep : {PINNED_DEPTH, 100, 127}) {
    TransEntry e = entry();
    e.depth = static_cast<int8_t>(deep);
    e.score = 0;
    write_slot(slot, e);
    store(slot, 3, 40, 7, 8, -INF, INF);
    EXPECT_EQ(deep, entry().depth);
    EXPECT_EQ(0, entry().score);
    EXPECT_EQ(5, entry().from_flags & ~BOARD_MASK);
  }
}

TEST(TableSize, ClampsTheArgumentAndKeepsAPowerOfTwo) {
  Slot* saved = trans_table;
  const int saved_mask = trans_mask;
  const uint8_t saved_generation = table_generation;
  struct Case {
    int argument;
    uint32_t entries;
  };
  for (const Case& c : {Case{-5, 1}, Case{0, 1}, Case{10, 1024}, Case{20, 1u << 20}}) {
    EXPECT_EQ(c.entries, allocate_table(c.argument));
    EXPECT_EQ(static_cast<int>(c.entries - 1), trans_mask);
    for (uint32_t i = 0; i < c.entries; i += 4097) EXPECT_EQ(0, read_slot(i).depth);
    free_table();
  }
  trans_table = saved;
  trans_mask = saved_mask;
  table_generation = saved_generation;
}

TEST(TableSize, ClearingEmptiesEveryEntryAndKeepsTheSize) {
  Slot* saved = trans_table;
  const int saved_mask = trans_mask;
  const uint8_t saved_generation = table_generation;
  // Clearing starts a new generation, and every 256th clear zeroes the table.
  for (int n : {0, 10, 18}) {
    allocate_table(n);
    const uint32_t last = static_cast<uint32_t>(trans_mask);
    for (int clears : {1, 2, 255, 256, 257, 600}) {
      for (uint32_t i : {0u, last / 2, last}) write_slot(i, TransEntry{-1, 77, 0x99, 0x80, PINNED_DEPTH, 0});
      for (int k = 0; k < clears; ++k) clear_table();
      EXPECT_EQ(static_cast<int>(last), trans_mask);
      for (uint32_t i : {0u, last / 2, last}) {
        const TransEntry e = read_slot(i);
        EXPECT_EQ(0, e.key) << clears;
        EXPECT_EQ(0, e.score);
        EXPECT_EQ(0, e.from_flags);
        EXPECT_EQ(0, e.to_flags);
        EXPECT_EQ(0, e.depth);
      }
    }
    free_table();
  }
  trans_table = saved;
  trans_mask = saved_mask;
  table_generation = saved_generation;
}

}  // namespace
