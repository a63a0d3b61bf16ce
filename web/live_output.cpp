// open_memstream for the browser build: the same growing memory buffer that
// the embedding entry point collects the engine's answer in, whose writes are
// also handed to JavaScript as they happen. The search flushes after every
// thinking line, so the page's worker can pass each line on while the engine
// is still thinking, where the answer itself only comes with the move.
//
// Linked into the WebAssembly module only; it takes the place of the C
// library's own open_memstream there (an archive member is only pulled in
// for a symbol nothing else defines).
#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Calls Module.onOutput(bytes) if the embedder set it.
EM_JS(void, kestrel_on_output, (const char* data, size_t size), {
  if (Module['onOutput']) Module['onOutput'](HEAPU8.slice(data, data + size));
});

namespace {

struct Buffer {
  char** text;
  size_t* size;
  size_t capacity;
};

ssize_t write_buffer(void* cookie, const char* data, size_t size) {
  Buffer& b = *static_cast<Buffer*>(cookie);
  if (*b.size + size + 1 > b.capacity) {
    size_t capacity = b.capacity * 2;
    while (capacity < *b.size + size + 1) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(*b.text, capacity));
    if (!grown) return 0;
    *b.text = grown;
    b.capacity = capacity;
  }
  std::memcpy(*b.text + *b.size, data, size);
  *b.size += size;
  (*b.text)[*b.size] = 0;
  kestrel_on_output(data, size);
  return static_cast<ssize_t>(size);
}

int close_buffer(void* cookie) {
  delete static_cast<Buffer*>(cookie);  // the text belongs to the caller
  return 0;
}

}  // namespace

extern "C" FILE* open_memstream(char** text, size_t* size) {
  *text = static_cast<char*>(std::malloc(64));
  if (!*text) return nullptr;
  **text = 0;
  *size = 0;
  Buffer* b = new Buffer{text, size, 64};
  FILE* f = fopencookie(b, "w", {nullptr, write_buffer, nullptr, close_buffer});
  if (!f) {
    delete b;
    std::free(*text);
  }
  return f;
}
