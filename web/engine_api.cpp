// The engine's embedding entry point as plain C functions for JavaScript:
// lines go in and answers come out as bytes in the module's memory, so that
// whatever the engine echoes (an illegal move's text, say) reaches the caller
// unchanged, whether or not it is UTF-8.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/session.h"

// Calls Module.onOutput(bytes) if the embedder set it: the worker passes the
// thinking lines on while the engine still thinks.
EM_JS(void, kestrel_on_output, (const char* data, size_t size), {
  if (Module['onOutput']) Module['onOutput'](HEAPU8.slice(data, data + size));
});

namespace {

std::string line;    // the caller writes the next line here
std::string answer;  // what the engine wrote in answer to the last call

}  // namespace

extern "C" {

// Room for a line of `size` bytes; valid until the next call.
EMSCRIPTEN_KEEPALIVE char* kestrel_line_buffer(size_t size) {
  line.resize(size);
  return line.data();
}

// Start-up with the table-size argument as the command line gives it; a null
// pointer for none.
EMSCRIPTEN_KEEPALIVE const char* kestrel_start(const char* table_arg) {
  answer = kestrel::engine_start(table_arg);
  return answer.data();
}

// Runs the line in the buffer; returns the answer's bytes.
EMSCRIPTEN_KEEPALIVE const char* kestrel_command() {
  answer = kestrel::engine_command(
      std::string_view(line), [](std::string_view text) { kestrel_on_output(text.data(), text.size()); });
  return answer.data();
}

EMSCRIPTEN_KEEPALIVE size_t kestrel_answer_size() { return answer.size(); }

EMSCRIPTEN_KEEPALIVE int kestrel_quit() { return kestrel::engine_quit() ? 1 : 0; }

}  // extern "C"
