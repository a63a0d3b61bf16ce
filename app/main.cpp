#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "control/input.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace {

const char usage[] =
    "Usage: kestrel [n]\n"
    "       kestrel --help | -h | --version\n"
    "\n"
    "A chess engine. A chess interface (xboard, PyChess, ...) starts it and\n"
    "talks with it over standard input and output: in the xboard protocol (the\n"
    "Chess Engine Communication Protocol), or in the Universal Chess Interface\n"
    "when its first command is \"uci\".\n"
    "\n"
    "  n            the transposition table has 2^n entries of 12 bytes:\n"
    "               0 to 30, default 23 (96 MiB), at most half of the machine's memory\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "The manual: man 6 kestrel (once installed), and README.md in the sources.\n";

// A person at a terminal may ask for help or the version; interfaces pass at
// most the table size, which the engine reads itself. Answers those two and
// returns true, or returns false for any other argument.
bool answered_option(const char* arg) {
  if (std::strcmp(arg, "--version") == 0) {
    std::fputs("kestrel " KESTREL_VERSION "\n", stdout);
  } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    std::fputs(usage, stdout);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && answered_option(argv[1])) return std::fflush(stdout) == 0 ? 0 : 1;
  // Read straight from the descriptor, so that the search hears the GUI.
  kestrel::input_from_descriptor(0);
  kestrel::start_up(argc > 1 ? argv[1] : nullptr);
  return kestrel::command_loop();
}
