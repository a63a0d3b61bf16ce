#include "app/session.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "control/control.h"
#include "control/input.h"

namespace kestrel {

namespace {

// Swaps the engine's output for a memory stream while it lives, collected
// in a string and handed to the sink at every flush.
class MemoryOutput {
 public:
  // Without `keep` the output goes to the sink only.
  explicit MemoryOutput(const OutputSink* sink, bool keep = true) : sink_(sink), keep_(keep) {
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
    if (self->keep_) self->written_.append(data, size);
    if (self->sink_ && *self->sink_) (*self->sink_)(std::string_view(data, size));
    return static_cast<ssize_t>(size);
  }

  const OutputSink* sink_;
  bool keep_;
  std::string written_;
  std::FILE* out_ = nullptr;
  std::FILE* saved_ = nullptr;
};

SessionResult run_passes(const std::function<void()>& before_pass, const std::function<void()>& after_pass,
                         const OutputSink* sink, bool keep = true) {
  MemoryOutput streams(sink, keep);
  SessionResult result;
  begin_loop();
  for (;;) {
    if (before_pass) before_pass();
    const bool more = loop_pass();
    if (after_pass) after_pass();
    if (!more) break;
  }
  result.quit = quit_read();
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
  start_up(table_arg);
  return streams.written();
}

std::string engine_command(std::string_view line, const OutputSink& on_output, InputPoll poll) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  if (poll)
    input_from_embedder(text, poll, false);
  else
    input_from_text(text);
  return run_passes({}, {}, &on_output).output;
}

bool engine_quit() { return quit_read_ever(); }

int engine_max_threads() { return max_search_threads(); }

int engine_run(InputPoll poll, const OutputSink& on_output) {
  input_from_embedder("", poll, true);
  run_passes({}, {}, &on_output, false);
  return 0;
}

}  // namespace kestrel
