// The program: start-up, the loop that reads the protocol's commands (the
// first line with a word chooses xboard or UCI), and putting the engine back
// to its start-up state for in-process drivers.
#pragma once

namespace kestrel {

// Start-up with the table-size argument (nullptr for none).
void start_up(const char* table_arg);
// Runs the command loop until "quit" or the end of input; returns the
// program's exit status.
int command_loop();
// One pass of the loop; false when the program is to end.
bool loop_pass();
// Whether the loop ended at "quit" rather than at the end of the input;
// begin_loop forgets it for a loop over new input. quit_read_ever tells
// whether any loop has read "quit" since start-up.
bool quit_read();
void begin_loop();
bool quit_read_ever();
// Whether the session speaks UCI.
bool speaking_uci();
// The start-up state again, without output, with a table of 2^log2_entries
// entries (a negative size keeps the table, emptied).
void reset_engine(int log2_entries = -1);

}  // namespace kestrel
