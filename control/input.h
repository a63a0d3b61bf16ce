// Input lines. The loop takes them one at a time; a search that listens
// looks at the complete lines that have arrived without taking them, so
// that whatever it does not act on is read afterwards, in order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

// Reads the program's standard input straight from its descriptor, so that
// a search can see what has arrived without waiting for more.
void input_from_descriptor(int fd);
// Reads `text` and nothing more: the in-process drivers, whose input is all
// there before the loop starts. Listened to, it is met by a search as a
// program meets input that waits in its pipe.
void input_from_text(std::string_view text, bool listened = false);
// An embedder's input: `text` now, then what `poll` returns. poll(false)
// returns the bytes that have arrived since its last call ("" for none);
// poll(true), asked only of an embedder that `waits`, waits for more and
// returns "" only at the end of the input. An embedder that cannot wait
// hands over whole lines, and the loop stops reading (for now) when it has
// taken them all.
using InputPoll = std::string (*)(bool wait);
void input_from_embedder(std::string_view text, InputPoll poll, bool waits);

// Whether lines can arrive while a search runs, so that it listens.
bool input_listened();
// Whether the input is a terminal: a person types the commands rather than
// a GUI writing them into a pipe.
bool input_is_terminal();

// Takes the next line, however long, its line end included (a last line
// may have none). False at the end of input.
bool next_whole_line(std::string& line);

// Looks at the next complete line that has not been looked at since a line
// was last taken, without waiting: false when none has arrived yet.
bool peek_whole_line(std::string& line);
// Whether every line has been looked at and the input has ended.
bool input_ended();

// Whether the input can be waited for: nothing arrives from it unasked,
// or it can wait for what comes.
bool input_can_wait();
// Waits until a line that has not been looked at has arrived, or the input
// has ended; at once for input that cannot wait.
void wait_for_input();

// The lines looked at so far are to be taken before anything else happens
// (a search abandoned for one of them has to let it run first).
void hold_input_looked_at();
bool input_held();

// No input at all, as before the program's first read.
void reset_input();

}  // namespace kestrel
