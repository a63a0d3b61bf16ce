/*
 * Runs the engine's command loop inside the test process and checks what it leaves behind. feed()
 * points the engine's global input and output at memory streams, makes passes until the loop
 * reports its end, then restores the standard streams and returns the captured text. The two
 * checks each return a description of the first problem they meet, or an empty string. Because the
 * streams are global, only one feed() can run at a time.
 */
#include "tests/fuzz/session.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "protocol/protocol.h"

namespace session {

Result feed(std::string_view input, int depth_cap, const std::function<void()>& after_pass) {
  // fmemopen wants a writable buffer of at least one byte; an empty input
  // reads as /dev/null does.
  std::vector<char> buffer(input.begin(), input.end());
  // The stream reads from buffer itself, so buffer must stay alive until the stream is closed.
  std::FILE* in = buffer.empty() ? std::fopen("/dev/null", "r") : fmemopen(buffer.data(), buffer.size(), "r");
  char* text = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (!in || !out) std::abort();
  kestrel::input = in;
  kestrel::output = out;

  Result result;
  for (;;) {
    // Applied again before each pass, since a command in the previous one may have raised the
    // depth.
    if (kestrel::max_depth > depth_cap) kestrel::max_depth = depth_cap;
    const bool more = kestrel::loop_pass();
    if (after_pass) after_pass();
    if (!more) break;
  }
  // The end-of-file flag has to be read before fclose, which ends the stream's life.
  result.quit = !std::feof(in);

  std::fclose(in);
  // Closing flushes the stream and brings text and length up to date, so the copy must come after
  // it. The memory then belongs to this function, which frees it.
  std::fclose(out);
  kestrel::input = stdin;
  kestrel::output = stdout;
  result.output.assign(text, length);
  std::free(text);
  return result;
}

std::string state_error() {
  using namespace kestrel;
  if (side != WHITE && side != BLACK) return "side " + std::to_string(side);
  if (engine_side != 0 && engine_side != WHITE && engine_side != BLACK)
    return "engine_side " + std::to_string(engine_side);
  if (ring_index < 0 || ring_index >= RING_SIZE) return "ring_index " + std::to_string(ring_index);
  if (move_count < 0 || move_count > static_cast<int>(move_list.size()))
    return "move_count " + std::to_string(move_count);
  if (ep_square != NO_SQUARE && !on_board(ep_square)) return "ep_square " + std::to_string(ep_square);
  if (knight_promo_square != -1 && !on_board(knight_promo_square))
    return "knight_promo_square " + std::to_string(knight_promo_square);
  for (int s = 0; s < 128; ++s) {
    // Dropping bit 3 gives an off-board cell the file of the square 8 below it: cell 26 has row 1
    // and file 2, so it must hold 4 + 6 = 10.
    const int row = s >> 4, file = s & 7;
    if (!on_board(s)) {
      // The centre value of square s - 8, as the start-up tables fill it.
      static constexpr int by_row[8] = {12, 6, 2, 0, 0, 2, 6, 12};
      if (board[s] != (file - 4) * (file - 4) + by_row[row]) return "centre value at " + std::to_string(s);
      continue;
    }
    if (board[s] == 0) continue;
    const int colour = board[s] & (WHITE | BLACK);
    // A piece needs a nonzero kind in its low three bits and exactly one colour; both colour bits
    // together equal neither constant and fail.
    if ((board[s] & 7) == 0 || (colour != WHITE && colour != BLACK))
      return "piece code " + std::to_string(board[s]) + " at " + std::to_string(s);
  }
  return "";
}

std::string output_error(const std::string& output) {
  // Static, so the costly pattern is compiled once. Its first alternative is empty and accepts
  // blank lines.
  static const std::regex forms(
      "|move [a-h][1-8][a-h][1-8]|Hint: [a-h][1-8][a-h][1-8]|resign|tellics kibitz promotion"
      "|tellics I hate under-promotions!|1-0 \\{White mates\\}|0-1 \\{Black mates\\}"
      "|1/2-1/2 \\{(Stalemate|Draw by repetition|Draw by fifty move rule)\\}"
      "|Error \\(unknown command\\): [^ \\t\\n\\v\\f\\r]+"
      "|[ 0-9]\\d (    M\\d+ |   M-?\\d+ | *-?\\d+ ) *-?\\d+ +-?\\d+ [a-h][1-8][a-h][1-8]",
      std::regex::nosubs | std::regex::optimize);
  // Checked first because getline would accept an unfinished last line without a sign.
  if (!output.empty() && output.back() != '\n') return "no line end at the end";
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The rest of an illegal move's line is echoed as it came.
    if (line.rfind("Illegal move:", 0) == 0) continue;
    if (!std::regex_match(line, forms)) return line.empty() ? "(empty)" : line;
  }
  return "";
}

}  // namespace session
