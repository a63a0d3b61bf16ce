// Driving the engine the way a GUI would: protocol scripts for positions,
// fed through the real command loop in memory. Shared by kestrel-bench and
// kestrel-perft.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/session.h"

namespace kestrel::bench {

// "new" and "force", then the coordinate moves of `moves` (blank separated).
inline std::string moves_script(const char* moves) {
  std::string s = "new\nforce\n";
  for (const char* p = moves; *p;) {
    const size_t n = std::strcspn(p, " ");
    if (n) s.append(p, n).push_back('\n');
    p += n;
    p += std::strspn(p, " ");
  }
  return s;
}

// "new", "force", the side to move and an edit-mode placement of the board
// of a FEN. Edit mode derives castling rights and double steps from the
// placement and cannot set an e.p. square, so the other fields are ignored.
inline std::string fen_script(const char* fen) {
  std::string pieces[2];  // white, black
  int row = 0, file = 0;
  const char* p = fen;
  for (; *p && *p != ' '; ++p) {
    if (*p == '/') {
      ++row, file = 0;
    } else if (*p >= '1' && *p <= '8') {
      file += *p - '0';
    } else {
      const bool white = *p >= 'A' && *p <= 'Z';
      const char letter = static_cast<char>(white ? *p : *p - 'a' + 'A');
      pieces[white ? 0 : 1] += {letter, static_cast<char>('a' + file), static_cast<char>('8' - row), '\n'};
      ++file;
    }
  }
  while (*p == ' ') ++p;
  // The side to move first: the end of edit mode judges the position with it.
  return std::string("new\nforce\n") + (*p == 'b' ? "black\n" : "white\n") + "edit\n#\n" + pieces[0] + "c\n" +
         pieces[1] + ".\n";
}

// A position given as a FEN (it holds a '/') or as moves from the start.
inline std::string position_script(const char* position) {
  return std::strchr(position, '/') ? fen_script(position) : moves_script(position);
}

// Whether the engine's answers hold a rejected move or command.
inline bool rejected(const std::string& answers) {
  return answers.find("Illegal move") != std::string::npos || answers.find("Error") != std::string::npos;
}

}  // namespace kestrel::bench
