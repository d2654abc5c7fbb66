// Line normaliser, space trimmers and the 255-space layout line used to lay out DIR entries.
// Only the space character (32) is trimmed; tabs and other white space stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/bounded_text.h"

namespace veldan {

// Deletes leading spaces.
template <std::size_t N>
void TrimLeading(BoundedText<N>& text) {
  std::size_t count = 0;
  while (count < text.size() && text.CharAt(count + 1) == ' ') ++count;
  text.Delete(1, static_cast<int>(count));
}

// Deletes trailing spaces.
template <std::size_t N>
void TrimTrailing(BoundedText<N>& text) {
  std::size_t keep = text.size();
  while (keep > 0 && text.CharAt(keep) == ' ') --keep;
  text.Delete(static_cast<int>(keep) + 1, static_cast<int>(text.size() - keep));
}

// Columns `column` (from 1) to `column + width - 1` of `text`, as far as the text reaches: the
// copy rule of a bounded text, without the copy.
inline std::string_view Columns(std::string_view text, std::size_t column,
                                std::size_t width = std::string_view::npos) {
  return column > text.size() ? std::string_view() : text.substr(column - 1, width);
}

// `text` without its leading and trailing spaces (character 32 only).
inline std::string_view TrimSpaces(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && *begin == ' ') ++begin;
  while (end != begin && end[-1] == ' ') --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The Ctrl-Z that ends a DOS text file.
inline constexpr char kCtrlZ = 26;

// The position of the first CR, LF or Ctrl-Z among the `size` bytes at `bytes`, or `size`:
// where a line of a DOS text file stops.
std::size_t FindLineStop(const char* bytes, std::size_t size);

// Whether any of the `size` bytes at `bytes` is a CR, LF or Ctrl-Z: FindLineStop's question
// when only yes or no counts, cheap for short texts. At least sixteen bytes must be readable at
// `bytes` whatever `size` is (a text in a record); bytes past `size` never count.
bool HoldsLineStopPadded(const char* bytes, std::size_t size);

// The two answers above eight bytes at a time, as every machine computes them: what they give
// where the processor has no sixteen-byte compares, and, in part, where it has them (the bytes
// after the last sixteen). HoldsLineStopByWords needs eight readable bytes at `bytes`.
std::size_t FindLineStopByWords(const char* bytes, std::size_t size);
bool HoldsLineStopByWords(const char* bytes, std::size_t size);

// ASCII case folding, the only one the program knows: the letters a to z and A to Z change,
// every other byte stays.
inline constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether `a` and `b` are the same but for the case of ASCII letters.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  }
  return true;
}

// The directory part of the name `name` as written ("\" or "/" between parts): "" when it has
// none (the current directory), the separator itself for a name right under the root.
std::string DirectoryPartOf(const std::string& name);

// Upper-cases the letters a to z (no other character changes), then trims both ends.
void NormalizeLine(Line& line);

// 255 spaces.
const Line& Blanks();

}  // namespace veldan
