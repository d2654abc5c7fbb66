// The captured console.
#include "fakes/captured_console.h"

#include <cstddef>

namespace veldan {

namespace {

// Tests the half-open range [from, to). An empty or reversed range fails, so a report with no
// number before its word is rejected.
bool IsDigits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to)
    return false;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
  }
  return true;
}

// "veldan: LISTING: N entries, N description lines, for DIR" (or "1 entry", "1 ... line").
bool IsListingReport(const std::string& line) {
  // LISTING may itself contain ": ", so each one is tried as the start of the entry count. For
  // "veldan: a.lst: 3 entries, 1 description line, for src" the first try tests "a.lst: 3" and
  // fails; the second tests "3" and goes on to match.
  for (std::size_t at = line.find(": "); at != std::string::npos; at = line.find(": ", at + 1)) {
    const std::size_t entries = line.find(" entr", at + 2);
    const std::size_t comma = line.find(", ", entries == std::string::npos ? at : entries);
    const std::size_t lines =
        line.find(" description line", comma == std::string::npos ? at : comma);
    if (entries != std::string::npos && comma != std::string::npos && lines != std::string::npos &&
        IsDigits(line, at + 2, entries) && IsDigits(line, comma + 2, lines) &&
        line.find(", for ", lines) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool TellsWhatWasRead(const std::string& line) {
  return line.rfind("veldan: ", 0) == 0 &&
         (line.find(": warning: ") != std::string::npos ||
          line.find(": note: ") != std::string::npos || IsListingReport(line));
}

}  // namespace

std::string WithoutWarnings(const std::string& errors) {
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    // The newline stays part of the line, so kept lines are copied unchanged and an unfinished
    // last line gains no line end.
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(start, end - start);
    if (!TellsWhatWasRead(line.back() == '\n' ? line.substr(0, line.size() - 1) : line))
      kept += line;
    start = end;
  }
  return kept;
}

void CapturedConsole::Put(std::string_view text, int foreground, int background) {
  pieces_.push_back({std::string(text), foreground, background});
  // A line comes as one piece with its line end, or as its text alone before a "\n" piece.
  std::string_view line = text;
  if (!line.empty() && line.back() == '\n')
    line.remove_suffix(1);
  // An empty break_after_line_ means no such break is set; without that test a lone "\n" piece,
  // stripped to nothing, would match it.
  if (!break_after_line_.empty() && line == break_after_line_)
    line_written_ = true;
}

// Counts its own calls, not the pieces: with BreakAtOutput(3) alone, the first two calls answer
// false, the third and later ones true.
bool CapturedConsole::BreakPending() {
  ++outputs_;
  return (break_at_ > 0 && outputs_ >= break_at_) || line_written_;
}

std::string CapturedConsole::Text() const {
  std::string text;
  for (const Piece& piece : pieces_) text += piece.text;
  return text;
}

// Joins the pieces first, so a line put in parts comes out whole. "a\n\nb" gives "a", "" and "b",
// but "a\n" gives just "a".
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
