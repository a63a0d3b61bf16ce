#include "board/clock.h"

#include <sys/time.h>

#include <cstdint>

namespace kestrel {

int now_ms() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  const uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
  return static_cast<int32_t>(ms);
}

int ms_since(int start) {
  return static_cast<int32_t>(static_cast<uint32_t>(now_ms()) - static_cast<uint32_t>(start));
}

}  // namespace kestrel
