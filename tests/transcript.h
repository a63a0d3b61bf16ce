// Runs the real engine binary on protocol input and compares what it writes.
//
// A transcript file holds, one per line:
//   # comment
//   @args A B ...     command-line arguments (default: none)
//   @exit N           expected exit status (default 0)
//   > text            an input line: text followed by "\n"
//   >> text           raw input with C escapes (\n \r \t \0 \\ \xHH), no "\n" added
//   < text            an expected output line ("<" alone: an empty line)
//   @await            the input after this waits until the engine has written
//                     the output lines expected before it, as a GUI waits
//                     for a move before it sends the next one
// Thinking lines and stat01 lines have their time column masked on both
// sides, UCI's info lines their time and nps, and the UCI Hash option its
// maximum, which differs between the 64-bit and 32-bit builds.
#pragma once

#include <string>
#include <vector>

namespace transcript {

struct Result {
  std::string output;
  int exit_status = -1;
  bool timed_out = false;
};

// Input that is sent once the engine has written `after_lines` lines and
// `after_text`.
struct Stage {
  size_t after_lines = 0;
  std::string input;
  std::string after_text = {};
};

// Runs `binary` with `args`, feeding the stages on stdin and then closing it.
Result run_engine(const std::string& binary, const std::vector<std::string>& args,
                  const std::vector<Stage>& stages, int timeout_seconds = 120);
// All the input at once.
Result run_engine(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
                  int timeout_seconds = 120);

// An engine run as a GUI runs it: a line at a time, each answer read before
// the next line is written.
class Engine {
 public:
  Engine(const std::string& binary, const std::vector<std::string>& args = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  void send(const std::string& line);  // the line end is added
  // Everything written until a line that begins with `prefix` has been
  // read, that line included; "" when the engine ends or 60 seconds pass.
  std::string read_until(const std::string& prefix) { return read_until(std::vector<std::string>{prefix}); }
  // The same, up to a line that begins with any of `prefixes`.
  std::string read_until(const std::vector<std::string>& prefixes);

 private:
  int pid_ = -1, to_ = -1, from_ = -1;
  std::string pending_;
};

// Replaces the time column of every thinking line by asterisks, that of
// every stat01 line by one, the time and nps of every UCI info line by one
// each, and the maximum of the UCI Hash and Threads options by one; drops
// the line that says how much of the table the machine holds.
std::string mask_times(const std::string& text);

struct Transcript {
  std::vector<std::string> args;
  std::string input;          // all of it
  std::vector<Stage> stages;  // the same, split at each @await
  std::string expected;
  int exit_status = 0;
};

Transcript parse(const std::string& text);
std::string unescape(const std::string& text);

}  // namespace transcript
