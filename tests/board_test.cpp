#include "board/board.h"

#include <gtest/gtest.h>

using namespace kestrel;

TEST(Board, Placeholder) { EXPECT_EQ(1, 1); }
