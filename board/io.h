// The engine's window on the outside: the streams it reads commands from and
// writes its answers to, and the millisecond wall clock.
#pragma once

#include <cstdio>

namespace kestrel {

// Standard input and output unless an in-process driver swaps them.
extern std::FILE* input;
extern std::FILE* output;

// True when the input stream is a terminal, that is a person types the
// commands rather than a GUI writing them into a pipe.
bool input_is_terminal();

// Wall clock in milliseconds, wrapping in 32 bits; only differences count.
int now_ms();
// Milliseconds since an earlier now_ms reading, modulo 2^32.
int ms_since(int start);

}  // namespace kestrel
