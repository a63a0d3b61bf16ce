#include "tests/transcript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace transcript {

namespace {

// Starts the engine with pipes on its standard input and output; the
// descriptors for writing to it and reading from it come back in to and from.
pid_t spawn(const std::string& binary, const std::vector<std::string>& args, int& to, int& from) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // The copies on 0 and 1 stay open. If the child kept the write end of its own input, it would
    // not see end of file when the parent closes its end.
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    // The pointers borrow from binary and args, which outlive the execv call; the list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 shows up as the exit status.
    _exit(127);
  }
  // With its own copy of the child's write end open, the parent would wait for an end of file that
  // cannot come.
  close(to_child[0]);
  close(from_child[1]);
  // Writing to an engine that has exited then returns an error instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  to = to_child[1];
  from = from_child[0];
  return pid;
}

}  // namespace

Result run_engine(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
                  int timeout_seconds) {
  return run_engine(binary, args, std::vector<Stage>{{0, input}}, timeout_seconds);
}

Result run_engine(const std::string& binary, const std::vector<std::string>& args,
                  const std::vector<Stage>& stages, int timeout_seconds) {
  int in_fd = -1, out_fd = -1;
  const pid_t pid = spawn(binary, args, in_fd, out_fd);
  if (pid < 0) return {};
  // A blocking write of a long input could deadlock: the engine stuck on a full output pipe, this
  // side stuck on a full input pipe.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);

  Result result;
  size_t stage = 0, written = 0;
  // Skips the stages with nothing to send; closes the input after the last.
  const auto next_stage = [&] {
    while (stage < stages.size() && written == stages[stage].input.size()) ++stage, written = 0;
    if (stage == stages.size() && in_fd >= 0) close(in_fd), in_fd = -1;
  };
  const auto lines_read = [&] {
    return static_cast<size_t>(std::count(result.output.begin(), result.output.end(), '\n'));
  };
  // From here on an open in_fd implies stage < stages.size(), which the loop relies on when it
  // indexes stages.
  next_stage();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[65536];
  for (;;) {
    // Both conditions look at all the output since the start, not since the last stage. An empty
    // after_text is found at once and so asks for nothing.
    const bool may_write = in_fd >= 0 && lines_read() >= stages[stage].after_lines &&
                           result.output.find(stages[stage].after_text) != std::string::npos;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The input pipe is polled only when a stage is due; being writable nearly all the time, it
    // would otherwise make the loop spin.
    const int n = may_write ? 2 : 1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // The one-second limit brings the loop back to the deadline check even when the engine is
    // silent.
    if (poll(fds, n, 1000) < 0) continue;
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const std::string& input = stages[stage].input;
      const ssize_t w = write(in_fd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A full pipe is retried later; after another error the rest of the stage counts as sent, so
      // the loop moves on and still collects the output.
      if (w < 0 && errno != EAGAIN) written = input.size();
      next_stage();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t r = read(out_fd, buffer, sizeof buffer);
      // Zero means the engine has closed its output. A hangup also leads here through read, so
      // bytes still in the pipe are collected first.
      if (r <= 0) break;
      result.output.append(buffer, static_cast<size_t>(r));
    }
  }
  // Still open if the loop ended before the last stage. Closing it before waitpid gives an engine
  // waiting for input its end of file.
  if (in_fd >= 0) close(in_fd);
  close(out_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: SIGKILL, also used on a timeout, gives 128 + 9
  // = 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Engine::Engine(const std::string& binary, const std::vector<std::string>& args) {
  pid_ = spawn(binary, args, to_, from_);
}

Engine::~Engine() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  if (pid_ > 0) {
    // Killing first keeps the wait from hanging on an engine that is still thinking; the wait then
    // reaps the process.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Engine::send(const std::string& line) {
  const std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(to_, text.data() + done, text.size() - done);
    // An interrupted write is repeated; after another failure the rest of the line is dropped
    // without a report.
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<size_t>(n);
  }
}

std::string Engine::read_until(const std::vector<std::string>& prefixes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string got;
  for (;;) {
    // Buffered lines are used up before reading again, and what follows the match stays for the
    // next call. With prefix "move", the bytes "a\nmove e2e4\nb" return the first two lines and
    // leave "b" in pending_.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      got += line;
      for (const std::string& prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) return got;
    }
    if (std::chrono::steady_clock::now() > deadline) return "";
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return "";
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

namespace {

bool is_number(const std::string& t, size_t from = 0) {
  if (from < t.size() && t[from] == '-') ++from;
  // Rejects an empty string and a lone minus sign.
  if (from >= t.size()) return false;
  for (size_t i = from; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// Columns of the time field when `line` is a thinking line: depth, score,
// centiseconds, nodes, and the line's coordinate moves, if any.
bool time_field(const std::string& line, size_t& begin, size_t& end) {
  std::istringstream words(line);
  std::vector<std::string> t;
  for (std::string w; words >> w;) t.push_back(w);
  if (t.size() < 4 || !is_number(t[0]) || !is_number(t[1]) || !is_number(t[2]) || !is_number(t[3]))
    return false;
  for (size_t i = 4; i < t.size(); ++i) {
    const std::string& m = t[i];
    if ((m.size() != 4 && (m.size() != 5 || m[4] != 'q')) || m[0] < 'a' || m[0] > 'h' || m[2] < 'a' ||
        m[2] > 'h' || m[1] < '1' || m[1] > '8' || m[3] < '1' || m[3] > '8')
      return false;
  }
  begin = line.find(t[1], line.find(t[0]) + t[0].size()) + t[1].size() + 1;
  end = line.find(t[2], begin) + t[2].size();
  return true;
}

}  // namespace

std::string mask_times(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    // How much memory the machine has is no part of a transcript.
    if (line.rfind("info string Hash: at most ", 0) == 0) continue;
    size_t begin = 0, end = 0;
    if (time_field(line, begin, end)) line.replace(begin, end - begin, end - begin, '*');
    if (line.rfind("info depth ", 0) == 0) {
      // info depth D score ... time T nodes N nps S pv M: the time and nps.
      for (const char* field : {" time ", " nps "}) {
        const size_t at = line.find(field);
        if (at == std::string::npos) continue;
        const size_t from = at + std::strlen(field);
        const size_t end = std::min(line.find(' ', from), line.size());
        line = line.substr(0, from) + "*" + line.substr(end);
      }
    }
    // The table a build can hold depends on its address space and the
    // machine's memory, the threads on its cores.
    for (const char* option : {"option name Hash type spin ", "option name Threads type spin "})
      if (line.rfind(option, 0) == 0 && line.find(" max ") != std::string::npos)
        line = line.substr(0, line.find(" max ") + 5) + "*";
    if (line.rfind("stat01: ", 0) == 0) {
      // stat01: TIME NODES ...
      const size_t time_end = line.find(' ', 8);
      if (time_end != std::string::npos) line = "stat01: *" + line.substr(time_end);
    }
    out += line + "\n";
  }
  if (!text.empty() && text.back() != '\n') out.pop_back();
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'x':
        // Needs two hex digits after the x. The index moves over both, so "\x41B" gives "A" and
        // then "B".
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)), i += 2;
        break;
      default:
        // Covers the escaped backslash; an unknown escape yields the character itself.
        out += c;
    }
  }
  return out;
}

Transcript parse(const std::string& text) {
  Transcript t;
  // Input before the first @await needs a stage to go into, and add_input relies on the list not
  // being empty.
  t.stages.push_back({});
  std::istringstream in(text);
  std::string line;
  size_t expected_lines = 0;
  const auto add_input = [&](const std::string& input) {
    t.input += input;
    t.stages.back().input += input;
  };
  while (std::getline(in, line)) {
    if (line.rfind(">> ", 0) == 0) {
      add_input(unescape(line.substr(3)));
    } else if (line.rfind("> ", 0) == 0 || line == ">") {
      add_input((line.size() > 2 ? line.substr(2) : "") + "\n");
    } else if (line.rfind("< ", 0) == 0 || line == "<") {
      t.expected += (line.size() > 2 ? line.substr(2) : "") + "\n";
      ++expected_lines;
    } else if (line == "@await") {
      // The count runs over the whole transcript, as run_engine counts. Two expected lines,
      // @await, one more and @await give stages waiting for 0, 2 and 3 lines.
      t.stages.push_back({expected_lines, ""});
    } else if (line.rfind("@args", 0) == 0) {
      // Arguments are split at blanks without quoting, and repeated @args lines add up.
      std::istringstream words(line.substr(5));
      std::string w;
      while (words >> w) t.args.push_back(w);
    } else if (line.rfind("@exit", 0) == 0) {
      t.exit_status = std::stoi(line.substr(5));
    }
  }
  return t;
}

}  // namespace transcript
