// Small helpers for tests that set up positions and read moves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "control/control.h"
#include "search/moves.h"
#include "search/search.h"
#include "search/table.h"
#include "xboard/driver.h"

namespace testpos {

inline int sq(const char* name) { return kestrel::square_of(name[0], name[1]); }

inline std::string square_name(int s) { return {kestrel::file_char(s), kestrel::rank_char(s)}; }

inline std::string move_name(const kestrel::Move& m) { return square_name(m.from) + square_name(m.to); }

// Tables and an empty board, White to move, the game variables at their start.
inline void empty_board() {
  static bool tables = false;
  if (!tables) kestrel::init_tables(), tables = true;
  if (!kestrel::trans_table) kestrel::allocate_table(16);
  kestrel::setup_board();
  kestrel::clear_squares();
}

inline void put(const char* name, int code) { kestrel::game.board[sq(name)] = static_cast<uint8_t>(code); }

// The walk's moves as text, in order.
inline std::vector<std::string> walk_names(int mover, int special = kestrel::NO_SQUARE, int scan_start = 0) {
  std::vector<std::string> names;
  for (const kestrel::Move& m : kestrel::walk_moves(mover, special, scan_start))
    names.push_back(move_name(m));
  return names;
}

// An empty board and table, with the engine's answers going nowhere.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    empty_board();
    kestrel::clear_table();
    kestrel::output = std::fopen("/dev/null", "w");
    kestrel::xboard.post = 0;
  }
  void TearDown() override {
    std::fclose(kestrel::output);
    kestrel::output = stdout;
  }
};

}  // namespace testpos
