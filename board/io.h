// The engine's window on the outside: the stream it writes its answers to,
// and the millisecond wall clock. (Input lines: protocol/input.h.)
#pragma once

#include <cstdio>

namespace kestrel {

// Standard output unless an in-process driver swaps it.
extern std::FILE* output;

// Wall clock in milliseconds, wrapping in 32 bits; only differences count.
int now_ms();
// Milliseconds since an earlier now_ms reading, modulo 2^32.
int ms_since(int start);

}  // namespace kestrel
