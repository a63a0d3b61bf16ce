// The xboard driver: the Chess Engine Communication Protocol over the
// shared game and search control. A session that does not begin with "uci"
// is an xboard session to its end.
#pragma once

#include <string_view>

namespace kestrel {

// Installs the driver's reports (the promotion's kibitz) for a new session.
void xboard_start();
// What the engine does before it reads its next line: analyse, play its
// move or ponder. True when it did one of them.
bool xboard_turn();
// Reads the next line; false at the end of the input.
bool xboard_read();
// The first word of the line read ("" for none).
std::string_view xboard_first_word();
// Runs the line read; false when it was "quit".
bool xboard_run();
// The driver's state back to start-up's.
void reset_xboard();

}  // namespace kestrel
