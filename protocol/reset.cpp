// Puts the whole process back into the state start-up leaves it in, so that
// in-process tests and the fuzzer can run one session after another as if
// each were a fresh program. Not used by the engine itself.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"
#include "search/search.h"

namespace kestrel {

void reset_engine(int log2_entries) {
  // Table: zeroed as calloc left it, or replaced by one of the asked size.
  if (log2_entries >= 0 || !trans_table) {
    std::free(trans_table);
    trans_table = nullptr;
    allocate_table(log2_entries >= 0 ? log2_entries : 23);
  } else {
    std::memset(static_cast<void*>(trans_table), 0,
                (static_cast<size_t>(trans_mask) + 1) * sizeof(TransEntry));
  }

  // Board tables.
  std::memset(board, 0, sizeof board);
  std::memset(hash_bytes, 0, sizeof hash_bytes);
  init_tables();
  setup_board();

  // Game state that setup_board leaves alone.
  move_to = 0;
  promo_char = 0;
  nodes = 0;
  hash_key = 0;
  hash_lock = 0;
  post = 0;
  max_depth = 97;
  time_left = 0;
  moves_left = 0;
  search_start = 0;
  time_budget = 0;
  hard_limit = 0;
  root_played = false;
  stop_armed = false;
  search_abandoned = false;
  stops_fired = 0;

  // Game record.
  move_list.assign(RING_SIZE, 0);
  move_list.shrink_to_fit();
  clear_record();

  // Driver.
  std::memset(input_line, 0, sizeof input_line);
  std::memset(command_word, 0, sizeof command_word);
  engine_side = 0;
  control_moves = 0;
  control_time = 10000;
  increment = 0;
}

}  // namespace kestrel
