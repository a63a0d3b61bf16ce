// The interrupt signal: Ctrl-C ends an engine that a person started at a
// terminal, while the SIGINT that xboard sends an engine on a pipe changes
// nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "write failed";
    done += static_cast<size_t>(n);
  }
}

// Reads fd until `text` has appeared, the stream ends or 30 seconds pass;
// returns everything read.
std::string read_until(int fd, const std::string& text) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (got.find(text) == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// The child's wait status once it has ended; -1, and the child killed, if it
// is still running after 30 seconds.
int wait_for(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

[[noreturn]] void exec_engine() {
  execl(KESTREL_BINARY, KESTREL_BINARY, "16", static_cast<char*>(nullptr));
  _exit(127);
}

TEST(Interrupt, CtrlCAtATerminalEndsTheEngine) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) exec_engine();
  termios settings{};
  ASSERT_EQ(0, tcgetattr(terminal, &settings));
  ASSERT_TRUE(settings.c_lflag & ISIG);
  // Once the engine answers a ping, start-up is over and it waits for input.
  write_all(terminal, "ping 1\n");
  const std::string before = read_until(terminal, "pong 1");
  EXPECT_NE(std::string::npos, before.find("pong 1")) << before;
  // Ctrl-C: the terminal sends SIGINT to the engine, its foreground process.
  write_all(terminal, std::string(1, static_cast<char>(settings.c_cc[VINTR])));
  const int status = wait_for(pid);
  close(terminal);
  ASSERT_NE(-1, status) << "the engine still ran after Ctrl-C";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(SIGINT, WTERMSIG(status));
}

TEST(Interrupt, AGuisInterruptOnAPipeIsIgnored) {
  signal(SIGPIPE, SIG_IGN);  // a failed write is reported, not fatal
  int to_engine[2], from_engine[2];
  ASSERT_EQ(0, pipe(to_engine));
  ASSERT_EQ(0, pipe(from_engine));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_engine[0], 0);
    dup2(from_engine[1], 1);
    for (int fd : {to_engine[0], to_engine[1], from_engine[0], from_engine[1]}) close(fd);
    exec_engine();
  }
  close(to_engine[0]);
  close(from_engine[1]);
  write_all(to_engine[1], "ping 1\n");
  std::string got = read_until(from_engine[0], "pong 1");
  EXPECT_NE(std::string::npos, got.find("pong 1")) << got;
  // As xboard does when it believes a protocol-1 engine may be thinking. The
  // signal is pending before the next line is written, so an engine that did
  // not ignore it would end without answering.
  ASSERT_EQ(0, kill(pid, SIGINT));
  write_all(to_engine[1], "ping 2\n");
  got = read_until(from_engine[0], "pong 2");
  EXPECT_NE(std::string::npos, got.find("pong 2")) << got;
  write_all(to_engine[1], "quit\n");
  const int status = wait_for(pid);
  close(to_engine[1]);
  close(from_engine[0]);
  ASSERT_NE(-1, status) << "the engine still ran after quit";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

}  // namespace
