// Line normaliser and the layout line of spaces.
#include "support/text_helpers.h"

#include <algorithm>
#include <array>
#include <string>

namespace veldan {

void NormalizeLine(Line& line) {
  std::array<char, Line::kCapacity> upper{};
  const std::string_view text = line.view();
  std::transform(text.begin(), text.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  line = Line(std::string_view(upper.data(), text.size()));
  TrimLeading(line);
  TrimTrailing(line);
}

const Line& Blanks() {
  static const Line blanks(std::string(255, ' '));
  return blanks;
}

}  // namespace veldan
