// In-process protocol sessions: the real command loop reading its input from
// a buffer and writing into a string, for the soak tests and the fuzzer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace session {

struct Result {
  std::string output;
  bool quit = false;  // ended by "quit" rather than by the end of input
};

// Runs loop passes on `input` until "quit" or its end. Before every pass
// max_depth is lowered to `depth_cap` if above it; after every pass
// `after_pass` (if set) runs, for checks of the engine's state. The engine's
// state carries over from one call to the next; reset_engine starts afresh.
Result feed(std::string_view input, int depth_cap = 97, const std::function<void()>& after_pass = {});

// What is wrong with the engine's state between two passes ("" if nothing):
// colours, record indices, e.p. square, piece codes and the centre values
// that share the board array.
std::string state_error();

// The first line of `output` that has none of the forms the engine writes,
// or "" if every line has one.
std::string output_error(const std::string& output);

}  // namespace session
