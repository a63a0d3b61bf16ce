// Checks of the engine's state and output between passes of the command
// loop, for the soak tests and the fuzzer.
#pragma once

#include <string>

namespace checks {

// What is wrong with the engine's state between two passes ("" if nothing):
// colours, record indices, e.p. square, piece codes and the centre values
// that share the board array.
std::string state_error();

// The first line of `output` that has none of the forms the engine writes
// in an xboard session, or with `uci` in a UCI session; "" if every line
// has one.
std::string output_error(const std::string& output, bool uci = false);

}  // namespace checks
