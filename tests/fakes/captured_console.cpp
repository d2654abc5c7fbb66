// The captured console.
#include "fakes/captured_console.h"

#include <regex>

namespace veldan {

std::string WithoutWarnings(const std::string& errors) {
  static const std::regex kTold(
      "veldan: .*(: warning: |: note: ).*|"
      "veldan: .*: [0-9]+ entr(y|ies), [0-9]+ description lines?, for .*");
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(start, end - start);
    const std::string text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (!std::regex_match(text, kTold))
      kept += line;
    start = end;
  }
  return kept;
}

void CapturedConsole::Put(std::string_view text, int foreground, int background) {
  pieces_.push_back({std::string(text), foreground, background});
}

bool CapturedConsole::BreakPending() {
  ++outputs_;
  return break_at_ > 0 && outputs_ >= break_at_;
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
