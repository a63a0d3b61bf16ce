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
// sides.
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

// Replaces the time column of every thinking line by asterisks, and that of
// every stat01 line by one.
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
