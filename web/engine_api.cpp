// The engine's embedding entry point as plain C functions for JavaScript:
// lines go in and answers come out as bytes in the module's memory, so that
// whatever the engine echoes (an illegal move's text, say) reaches the caller
// unchanged, whether or not it is UTF-8.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "app/session.h"

// Calls Module.onOutput(bytes) if the embedder set it: the worker passes the
// thinking lines on while the engine still thinks.
EM_JS(void, kestrel_on_output, (const char* data, size_t size), {
  if (Module['onOutput']) Module['onOutput'](HEAPU8.slice(data, data + size));
});

// Module.pollInput(wait), if the embedder set it, returns the bytes that have
// arrived since its last call (null or empty for none); asked to wait, it
// blocks until more arrive and returns none only at the end of the input.
// The bytes wait in Module.polled until the engine has room for them.
EM_JS(size_t, kestrel_poll_size, (int wait), {
  const bytes = Module['pollInput'] ? Module['pollInput'](wait > 0) : null;
  Module['polled'] = bytes && bytes.length ? bytes : null;
  return Module['polled'] ? Module['polled'].length : 0;
});

EM_JS(void, kestrel_poll_copy, (char* to), {
  HEAPU8.set(Module['polled'], to);
  Module['polled'] = null;
});

namespace {

std::string line;    // the caller writes the next line here
std::string answer;  // what the engine wrote in answer to the last call

std::string poll_input(bool wait) {
  std::string bytes(kestrel_poll_size(wait ? 1 : 0), '\0');
  if (!bytes.empty()) kestrel_poll_copy(bytes.data());
  return bytes;
}

void write_output(std::string_view text) { kestrel_on_output(text.data(), text.size()); }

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

// Runs the line in the buffer, and every line that Module.pollInput hands
// over meanwhile: a search listens to them as the program listens to its
// pipe. Returns the answer's bytes.
EMSCRIPTEN_KEEPALIVE const char* kestrel_command() {
  answer = kestrel::engine_command(std::string_view(line), write_output, poll_input);
  return answer.data();
}

// The program's whole loop on Module.pollInput, which must be able to wait;
// the output goes to Module.onOutput only. Returns the exit status at "quit"
// or the end of the input.
EMSCRIPTEN_KEEPALIVE int kestrel_run() { return kestrel::engine_run(poll_input, write_output); }

EMSCRIPTEN_KEEPALIVE size_t kestrel_answer_size() { return answer.size(); }

EMSCRIPTEN_KEEPALIVE int kestrel_quit() { return kestrel::engine_quit() ? 1 : 0; }

// The most threads a search takes in this module: the machine's cores up to
// the workers it was built with, or 1 without them.
EMSCRIPTEN_KEEPALIVE int kestrel_max_threads() { return kestrel::engine_max_threads(); }

}  // extern "C"
