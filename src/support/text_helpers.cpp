// Line normaliser and the layout line of spaces.
#include "support/text_helpers.h"

#include <string>

namespace veldan {

void NormalizeLine(Line& line) {
  std::string upper(line.view());
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  line = Line(upper);
  TrimLeading(line);
  TrimTrailing(line);
}

const Line& Blanks() {
  static const Line blanks(std::string(255, ' '));
  return blanks;
}

}  // namespace veldan
