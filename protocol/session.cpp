#include "protocol/session.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/io.h"
#include "protocol/protocol.h"

namespace kestrel {

namespace {

bool quit_read = false;

// Swaps the engine's streams for memory ones while it lives: the input read
// from a copy of the text, the output collected in a string and handed to
// the sink at every flush.
class MemoryStreams {
 public:
  MemoryStreams(std::string_view text, const OutputSink* sink)
      : buffer_(text.begin(), text.end()), sink_(sink) {
    // fmemopen wants at least one byte; empty input reads as /dev/null does.
    in_ = buffer_.empty() ? std::fopen("/dev/null", "r") : fmemopen(buffer_.data(), buffer_.size(), "r");
    out_ = fopencookie(this, "w", {nullptr, &MemoryStreams::write, nullptr, nullptr});
    if (!in_ || !out_) std::abort();
    saved_in_ = input;
    saved_out_ = output;
    input = in_;
    output = out_;
  }
  ~MemoryStreams() {
    input = saved_in_;
    output = saved_out_;
    std::fclose(in_);
    std::fclose(out_);
  }
  std::FILE* in() const { return in_; }
  std::string written() {
    std::fflush(out_);
    return written_;
  }

 private:
  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<MemoryStreams*>(cookie);
    self->written_.append(data, size);
    if (self->sink_ && *self->sink_) (*self->sink_)(std::string_view(data, size));
    return static_cast<ssize_t>(size);
  }

  std::vector<char> buffer_;
  const OutputSink* sink_;
  std::string written_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* saved_in_ = nullptr;
  std::FILE* saved_out_ = nullptr;
};

SessionResult run_passes(std::string_view input_text, const std::function<void()>& before_pass,
                         const std::function<void()>& after_pass, const OutputSink* sink) {
  MemoryStreams streams(input_text, sink);
  SessionResult result;
  for (;;) {
    if (before_pass) before_pass();
    const long before = std::ftell(streams.in());
    const bool more = loop_pass();
    if (after_pass) after_pass();
    if (!more) {
      // The pass that meets the end of the input reads nothing; "quit" is read.
      result.quit = std::ftell(streams.in()) != before;
      break;
    }
  }
  result.output = streams.written();
  return result;
}

}  // namespace

SessionResult run_session(std::string_view input_text, const std::function<void()>& before_pass,
                          const std::function<void()>& after_pass) {
  return run_passes(input_text, before_pass, after_pass, nullptr);
}

std::string engine_start(const char* table_arg) {
  MemoryStreams streams("", nullptr);
  quit_read = false;
  start_up(table_arg);
  return streams.written();
}

std::string engine_command(std::string_view line, const OutputSink& on_output) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  SessionResult r = run_passes(text, {}, {}, &on_output);
  if (r.quit) quit_read = true;
  return r.output;
}

bool engine_quit() { return quit_read; }

}  // namespace kestrel
