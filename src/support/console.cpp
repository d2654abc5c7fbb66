// Console output with the user-break check in one place.
#include "support/console.h"

#include <string>

namespace veldan {

void Console::CheckBreak() {
  if (break_holds_ == 0 && BreakPending())
    throw UserBreak{break_outcome_};
}

void Console::Write(std::string_view text) {
  CheckBreak();
  Put(text, foreground_, background_);
  if (!text.empty())
    line_open_ = text.back() != '\n';
}

void Console::WriteLine(std::string_view text) {
  CheckBreak();
  // One piece, so that the line reaches the terminal in one write.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  Put(line, foreground_, background_);
  line_open_ = false;
}

void Console::WriteFinalLine(std::string_view text) {
  if (line_open_)
    Put("\n", foreground_, background_);
  Put(text, foreground_, background_);
  Put("\n", foreground_, background_);
  line_open_ = false;
}

void Console::WriteDiagnostic(std::string_view text) {
  std::string line(text);
  line += '\n';
  PutError(line);
}

}  // namespace veldan
