// The UCI driver: the Universal Chess Interface over the shared game and
// search control. A session whose first line with a word is "uci" speaks it
// to its end.
#pragma once

namespace kestrel {

// Begins the session: the handshake's answer.
void start_uci();
// Reads and runs the next line; false at "quit" (`quit` set) or the end of
// the input.
bool uci_pass(bool& quit);
// The driver's state back to start-up's.
void reset_uci();

}  // namespace kestrel
