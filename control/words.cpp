#include "control/words.h"

#include <cctype>
#include <climits>
#include <string>

namespace kestrel {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t at = line.find_first_not_of(BLANKS); at != std::string_view::npos;
       at = line.find_first_not_of(BLANKS, at)) {
    const size_t end = std::min(line.find_first_of(BLANKS, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool first_word(std::string_view line, std::string_view& word, size_t& end) {
  const size_t at = line.find_first_not_of(BLANKS);
  if (at == std::string_view::npos) return false;
  end = std::min(line.find_first_of(BLANKS, at), line.size());
  word = line.substr(at, end - at);
  return true;
}

int saturate(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

bool read_int(const char*& p, int& value) {
  const char* q = p;
  while (is_space(*q)) ++q;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  if (!is_digit(*q)) return false;
  long long magnitude = 0;
  for (; is_digit(*q); ++q)
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*q - '0');
  value = saturate(negative ? -magnitude : magnitude);
  p = q;
  return true;
}

bool whole_int(std::string_view word, int& value) {
  if (word.empty() || is_space(word[0])) return false;
  const std::string text(word);
  const char* p = text.c_str();
  return read_int(p, value) && static_cast<size_t>(p - text.c_str()) == text.size();
}

bool exact_int(std::string_view word, int& value) {
  size_t i = word.size() > 1 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (i == word.size()) return false;
  long long v = 0;
  for (; i < word.size(); ++i) {
    if (!is_digit(word[i])) return false;
    v = v * 10 + (word[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (word[0] == '-') v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

std::string echoed(std::string_view text) {
  size_t n = text.size();
  const bool cut = n > ECHO_LIMIT;
  if (cut) {
    n = ECHO_LIMIT;
    // Not inside a UTF-8 sequence: back to the byte that begins one.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::string out(text.substr(0, n));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return cut ? out + "..." : out;
}

int scan_numbers(const char* text, const char* format, int* values) {
  int count = 0;
  const char* p = text;
  for (const char* f = format; *f; ++f) {
    if (is_space(*f)) {
      while (is_space(*p)) ++p;
    } else if (f[0] == '%' && f[1] == 'd') {
      if (!read_int(p, values[count])) return count;
      ++count;
      ++f;
    } else if (*p == *f) {
      ++p;
    } else {
      return count;
    }
  }
  return count;
}

}  // namespace kestrel
