// Puts the whole process back into the state start-up leaves it in, so that
// in-process tests and the fuzzer can run one session after another as if
// each were a fresh program. Not used by the engine itself.
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "search/table.h"

namespace kestrel {

void reset_engine(int log2_entries) {
  if (log2_entries >= 0 || !trans_table) {
    resize_table(log2_entries >= 0 ? log2_entries : 23);
  } else {
    clear_table();
  }
  // Every record back to the values it starts with.
  game = GameState{};
  limits = SearchLimits{};
  search_run = SearchRun{};
  record = GameRecord{};
  driver = Driver{};
  init_tables();
  setup_board();
}

}  // namespace kestrel
