// The captured console.
#include "fakes/captured_console.h"

namespace veldan {

void CapturedConsole::Put(std::string_view text, int foreground, int background) {
  pieces_.push_back({std::string(text), foreground, background});
  // A line comes as one piece with its line end, or as its text alone before a "\n" piece.
  std::string_view line = text;
  if (!line.empty() && line.back() == '\n')
    line.remove_suffix(1);
  if (!break_after_line_.empty() && line == break_after_line_)
    line_written_ = true;
}

bool CapturedConsole::BreakPending() {
  ++outputs_;
  return (break_at_ > 0 && outputs_ >= break_at_) || line_written_;
}

std::string CapturedConsole::Text() const {
  std::string text;
  for (const Piece& piece : pieces_) text += piece.text;
  return text;
}

std::vector<std::string> CapturedConsole::Lines() const {
  std::vector<std::string> lines;
  const std::string text = Text();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace veldan
