#include "protocol/session.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/io.h"
#include "protocol/protocol.h"

namespace kestrel {

namespace {

bool quit_read = false;

// Swaps the engine's streams for memory ones while it lives.
class MemoryStreams {
 public:
  explicit MemoryStreams(std::string_view text) : buffer_(text.begin(), text.end()) {
    // fmemopen wants at least one byte; empty input reads as /dev/null does.
    in_ = buffer_.empty() ? std::fopen("/dev/null", "r") : fmemopen(buffer_.data(), buffer_.size(), "r");
    out_ = open_memstream(&text_, &length_);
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
    std::free(text_);
  }
  std::FILE* in() const { return in_; }
  std::string written() {
    std::fflush(out_);
    return std::string(text_, length_);
  }

 private:
  std::vector<char> buffer_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* saved_in_ = nullptr;
  std::FILE* saved_out_ = nullptr;
  char* text_ = nullptr;
  size_t length_ = 0;
};

}  // namespace

SessionResult run_session(std::string_view input_text, const std::function<void()>& before_pass,
                          const std::function<void()>& after_pass) {
  MemoryStreams streams(input_text);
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

std::string engine_start(const char* table_arg) {
  MemoryStreams streams("");
  quit_read = false;
  start_up(table_arg);
  return streams.written();
}

std::string engine_command(std::string_view line) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  SessionResult r = run_session(text);
  if (r.quit) quit_read = true;
  return r.output;
}

bool engine_quit() { return quit_read; }

}  // namespace kestrel
