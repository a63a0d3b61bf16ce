// The millisecond wall clock that the search and the drivers read.
#pragma once

namespace kestrel {

// Wall clock in milliseconds, wrapping in 32 bits; only differences count.
int now_ms();
// Milliseconds since an earlier now_ms reading, modulo 2^32.
int ms_since(int start);

}  // namespace kestrel
