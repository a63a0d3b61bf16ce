// The protocol driver: start-up, the command loop, the clocks and time
// control, playing moves (typed moves, the engine's turn, go, hint) and
// edit mode.
#pragma once

#include <cstdio>

#include "board/io.h"

namespace kestrel {

extern char input_line[256];
extern char command_word[256];
extern int engine_side;
extern int control_moves;
extern int control_time;
extern int increment;

// Scans `text` like sscanf with a format of literal text, white space and
// %d conversions, but numbers beyond the 32-bit range saturate. Returns the
// number of conversions made.
int scan_numbers(const char* text, const char* format, int* values);

// Time control commands; each reads input_line.
void level_command();
void st_command();
void sd_command();
void time_command();
void recount_moves_left();
void set_time_budget();
void set_hard_limit();
void charge_clock();

void play_input_move();
void engine_turn();
void give_hint();
void go_command();
void edit_board();
void new_game();

// Start-up with the table-size argument (nullptr for none).
void start_up(const char* table_arg);
void reset_engine(int log2_entries = -1);  // start-up state again, without output (reset.cpp)
// Runs the command loop until "quit" or the end of input; returns the
// program's exit status.
int command_loop();
// One pass of the loop; false when the program is to end.
bool loop_pass();

}  // namespace kestrel
