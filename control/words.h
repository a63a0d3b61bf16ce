// Reading protocol text: words and numbers, the same way in both protocols.
// Numbers beyond the 32-bit range saturate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

constexpr std::string_view BLANKS = " \t\n\v\f\r";

// The blank-separated words of `line`.
std::vector<std::string_view> split_words(std::string_view line);
// The first word of `line` and where it ends; false when it has none.
bool first_word(std::string_view line, std::string_view& word, size_t& end);

// Reads an optionally signed decimal at *p after blanks, as C's %d does,
// and moves p past it; false, with p unmoved, when there is none.
bool read_int(const char*& p, int& value);
// Whether `word` is all one such number.
bool whole_int(std::string_view word, int& value);
// Scans `text` like sscanf with a format of literal text, white space and
// %d conversions. Returns the number of conversions made.
int scan_numbers(const char* text, const char* format, int* values);
// v clamped to the int range.
int saturate(long long v);
// Whether `word` is all one number that fits an int.
bool exact_int(std::string_view word, int& value);

// Input written back in an answer (an unknown word, an illegal move): its
// control bytes as '?', and no more than ECHO_LIMIT bytes, cut between
// characters and marked with "...".
constexpr size_t ECHO_LIMIT = 64;
std::string echoed(std::string_view text);

}  // namespace kestrel
