#include "control/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

namespace {

enum class Source { TEXT, DESCRIPTOR, EMBEDDER };

// What has been read and not yet taken, and how far a search has looked.
struct Reader {
  Source source = Source::TEXT;
  int fd = -1;
  InputPoll poll = nullptr;
  std::string data;
  size_t taken = 0;   // the bytes before this have been taken by the loop
  size_t looked = 0;  // the bytes before this have been looked at (>= taken)
  size_t held = 0;    // the bytes before this are to be taken before a search
  bool ended = true;  // no byte will follow data
  bool listened = false;
  bool waits = false;     // the embedder can wait for more input
  bool hold_end = false;  // the end of input is to be met before a search
};
Reader reader;

// Adds what has arrived; with `wait`, blocks until something has or the
// input ends. Returns whether bytes were added.
bool fill(bool wait) {
  if (reader.source == Source::TEXT) return false;
  if (reader.source == Source::EMBEDDER) {
    if (reader.ended) return false;
    const bool waiting = wait && reader.waits;
    const std::string more = reader.poll(waiting);
    if (more.empty() && waiting) reader.ended = true;
    reader.data += more;
    return !more.empty();
  }
  if (reader.ended) return false;
  if (!wait) {
    pollfd p{reader.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
  }
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(reader.fd, chunk, sizeof chunk);
    if (n > 0) {
      reader.data.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) {
      if (wait) continue;
      return false;
    }
    reader.ended = true;
    return false;
  }
}

// The length of the line that starts at `at`, its line end included, or 0
// when it is not complete yet.
size_t line_length(size_t at, bool final) {
  const size_t available = reader.data.size() - at;
  const void* end = std::memchr(reader.data.data() + at, '\n', available);
  if (end) return static_cast<size_t>(static_cast<const char*>(end) - (reader.data.data() + at)) + 1;
  return final ? available : 0;
}

// Whether the bytes that are there are all there will be for now: so a last
// line without its end counts too. An embedder that cannot wait hands over
// whole lines.
bool complete_for_taking() {
  return reader.source == Source::TEXT || reader.ended ||
         (reader.source == Source::EMBEDDER && !reader.waits);
}
bool complete_for_looking() { return reader.source == Source::TEXT || reader.ended; }
bool can_wait() {
  return reader.source == Source::DESCRIPTOR || (reader.source == Source::EMBEDDER && reader.waits);
}

// The next line to take, reading more as the source allows.
size_t line_to_take() {
  for (;;) {
    const size_t n = line_length(reader.taken, complete_for_taking());
    if (n) return n;
    if (reader.source == Source::TEXT || reader.ended) return 0;
    if (!fill(can_wait()) && !can_wait()) return 0;
  }
}

void take(size_t n) {
  reader.taken += n;
  reader.looked = reader.taken;
  if (reader.taken == reader.data.size() || reader.taken >= 65536) {
    reader.data.erase(0, reader.taken);
    reader.looked -= reader.taken;
    reader.held = reader.held > reader.taken ? reader.held - reader.taken : 0;
    reader.taken = 0;
  }
}

// The next line to look at, reading what has arrived without waiting.
size_t line_to_look_at() {
  for (;;) {
    const bool final = complete_for_looking();
    const size_t n = line_length(reader.looked, final);
    if (n) return n;
    // The end of the input, once seen, may complete a last line.
    if (!fill(false) && (final || !complete_for_looking())) return 0;
  }
}

void start(Source source, std::string_view text) {
  reader.source = source;
  reader.data.assign(text.data(), text.size());
  reader.taken = reader.looked = reader.held = 0;
  reader.hold_end = false;
  reader.ended = source == Source::TEXT;
}

}  // namespace

void input_from_descriptor(int fd) {
  start(Source::DESCRIPTOR, {});
  reader.fd = fd;
}

void input_from_text(std::string_view text, bool listened) {
  start(Source::TEXT, text);
  reader.listened = listened;
}

void input_from_embedder(std::string_view text, InputPoll poll, bool waits) {
  start(Source::EMBEDDER, text);
  reader.poll = poll;
  reader.waits = waits;
  reader.ended = false;
}

bool input_is_terminal() { return reader.source == Source::DESCRIPTOR && isatty(reader.fd); }

bool input_listened() { return reader.source != Source::TEXT || reader.listened; }

bool next_whole_line(std::string& line) {
  const size_t n = line_to_take();
  if (!n) return false;
  line.assign(reader.data, reader.taken, n);
  take(n);
  return true;
}

bool peek_whole_line(std::string& line) {
  const size_t n = line_to_look_at();
  if (!n) return false;
  line.assign(reader.data, reader.looked, n);
  reader.looked += n;
  return true;
}

bool input_ended() { return complete_for_looking() && reader.looked >= reader.data.size(); }

}  // namespace kestrel

namespace kestrel {

bool input_can_wait() { return reader.source == Source::TEXT || can_wait(); }

void wait_for_input() {
  if (!can_wait()) return;
  while (!reader.ended && !line_length(reader.looked, false)) fill(true);
}

void hold_input_looked_at() {
  reader.held = reader.looked;
  reader.hold_end = input_ended();
}

bool input_held() { return reader.taken < reader.held || reader.hold_end; }

void reset_input() { reader = Reader{}; }

}  // namespace kestrel
