// Line normaliser, space trimmers and the 255-space layout line used to lay out DIR entries.
// Only the space character (32) is trimmed; tabs and other white space stay.
#pragma once

#include <cstddef>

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

// Upper-cases the letters a to z (no other character changes), then trims both ends.
void NormalizeLine(Line& line);

// 255 spaces.
const Line& Blanks();

}  // namespace veldan
