#include "protocol/session.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

#include "board/io.h"
#include "protocol/input.h"
#include "protocol/protocol.h"

namespace kestrel {

namespace {

// Outlasts driver.quit, which run_passes clears on every call; only engine_start resets it.
bool quit_read = false;

// Swaps the engine's output for a memory stream while it lives, collected
// in a string and handed to the sink at every flush.
class MemoryOutput {
 public:
  explicit MemoryOutput(const OutputSink* sink) : sink_(sink) {
    out_ = fopencookie(this, "w", {nullptr, &MemoryOutput::write, nullptr, nullptr});
    if (!out_) std::abort();
    saved_ = output;
    output = out_;
  }
  ~MemoryOutput() {
    output = saved_;
    std::fclose(out_);
  }
  std::string written() {
    std::fflush(out_);
    return written_;
  }

 private:
  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<MemoryOutput*>(cookie);
    self->written_.append(data, size);
    if (self->sink_ && *self->sink_) (*self->sink_)(std::string_view(data, size));
    return static_cast<ssize_t>(size);
  }

  const OutputSink* sink_;
  std::string written_;
  std::FILE* out_ = nullptr;
  std::FILE* saved_ = nullptr;
};

SessionResult run_passes(const std::function<void()>& before_pass, const std::function<void()>& after_pass,
                         const OutputSink* sink) {
  MemoryOutput streams(sink);
  SessionResult result;
  driver.quit = false;
  for (;;) {
    if (before_pass) before_pass();
    const bool more = loop_pass();
    if (after_pass) after_pass();
    if (!more) break;
  }
  result.quit = driver.quit;
  result.output = streams.written();
  return result;
}

}  // namespace

SessionResult run_session(std::string_view input_text, const std::function<void()>& before_pass,
                          const std::function<void()>& after_pass, bool listen) {
  input_from_text(input_text, listen);
  return run_passes(before_pass, after_pass, nullptr);
}

std::string engine_start(const char* table_arg) {
  MemoryOutput streams(nullptr);
  quit_read = false;
  start_up(table_arg);
  return streams.written();
}

std::string engine_command(std::string_view line, const OutputSink& on_output) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  input_from_text(text);
  SessionResult r = run_passes({}, {}, &on_output);
  if (r.quit) quit_read = true;
  return r.output;
}

bool engine_quit() { return quit_read; }

}  // namespace kestrel
