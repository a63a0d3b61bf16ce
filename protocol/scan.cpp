/*
 * Format and text are walked side by side, and the first mismatch ends the scan: numbers stored
 * before it stay, and later entries of values keep what the caller put there.
 */
#include <cctype>
#include <climits>

#include "protocol/protocol.h"

namespace kestrel {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads an optionally signed decimal at *p, saturating at the int range.
bool read_int(const char*& p, int& value) {
  while (is_space(*p)) ++p;
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  long long magnitude = 0;
  // Digits beyond the range are still consumed but no longer added, so the magnitude cannot
  // overflow: 99999999999 stops growing at 9999999999 and is stored as INT_MAX.
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*q - '0');
  const long long v = negative ? -magnitude : magnitude;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  p = q;
  return true;
}

}  // namespace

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
      // The end of the text matches no literal, so p never passes the terminator.
      ++p;
    } else {
      return count;
    }
  }
  return count;
}

}  // namespace kestrel
