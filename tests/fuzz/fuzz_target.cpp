// libFuzzer target: each input is a whole protocol session, xboard or UCI,
// fed to the real command loop of a freshly reset engine. Besides the
// sanitizers, it checks the game state after every pass and the form of
// every line written, by the forms of the session's protocol.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/session.h"
#include "control/control.h"
#include "search/search.h"
#include "search/table.h"
#include "tests/session_checks.h"

namespace {

// A table of 4096 entries keeps the reset cheap. Depth 3 iterations end every
// engine search on the depth limit before the clock is read, so an input
// always behaves the same; hints and end-of-game probes keep their depths.
constexpr int TABLE_LOG2 = 12;
// UCI's Hash option may ask for at most 3 MB (2^18 entries) here: the
// fuzzer would count a table of gigabytes as running out of memory.
constexpr int MAX_TABLE_LOG2 = 18;
constexpr int DEPTH_CAP = 3;
// A hint searches six plies deep whatever the limits, up to a second under
// the sanitizers; inputs with more are left out of the corpus.
constexpr int MAX_HINTS = 2;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The threads every search runs with: KESTREL_FUZZ_THREADS, or one. With
// more the searches are no longer repeatable, but every check still holds.
int fuzz_threads() {
  static const int threads = [] {
    const char* text = std::getenv("KESTREL_FUZZ_THREADS");
    return text ? std::max(1, std::atoi(text)) : 1;
  }();
  return threads;
}

void check_state() {
  const std::string error = checks::state_error();
  if (!error.empty()) fail("state", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int hints = 0;
  for (size_t at = text.find("hint"); at != std::string_view::npos; at = text.find("hint", at + 1))
    if (++hints > MAX_HINTS) return -1;
  // The table keeps its size from one input to the next unless Hash changed it.
  kestrel::reset_engine(kestrel::trans_table && kestrel::trans_mask + 1 == 1 << TABLE_LOG2 ? -1 : TABLE_LOG2);
  kestrel::control.max_table_log2 = MAX_TABLE_LOG2;
  // Listened to: the lines after a search's start wait for it as in a pipe.
  const kestrel::SessionResult r = kestrel::run_session(
      text,
      [] {
        kestrel::control.max_depth = std::min(kestrel::control.max_depth, DEPTH_CAP);
        if (kestrel::search_threads() != fuzz_threads()) kestrel::set_search_threads(fuzz_threads());
      },
      check_state, true);
  const std::string error = checks::output_error(r.output, kestrel::speaking_uci());
  if (!error.empty()) fail("output line", error);
  return 0;
}
