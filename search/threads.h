// The helper threads of the engine's own search, inside the search: they
// start with the main thread's search and stop when it has ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/search.h"

namespace kestrel {

// What a helper thread searches: the main thread's game and request.
struct HelperWork {
  GameState game;
  SearchRequest request;
};

// Starts the helpers on `work`; stop_helpers tells them to stop and waits
// until every one has.
void start_helpers(const HelperWork& work);
void stop_helpers();
// The helpers' nodes of the search in progress or the last one.
uint32_t helper_nodes();
// A helper's search (search.cpp): number `index`, until `stop` or its
// deepening ends, publishing its node count in `nodes`.
void helper_search(int index, const HelperWork& work, const std::atomic<bool>& stop,
                   std::atomic<uint32_t>& nodes);
// The number of helpers the pool keeps.
int helper_count();
void set_helper_count(int helpers);

}  // namespace kestrel
