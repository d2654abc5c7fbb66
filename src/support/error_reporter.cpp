// The error reporter.
#include "support/error_reporter.h"

#include <string>

namespace veldan {

// Joins a code and its ErrorText into one console line; logging comes last, so a UserBreak thrown
// by the console skips it. Code 2 logs " - (2) file not found".
void ReportError(Console& console, ActivityLog& log, std::int16_t code) {
  const std::string text = " - (" + std::to_string(code) + ") " + std::string(ErrorText(code));
  console.Write("-ERROR: ");
  console.WriteLine(text);
  log.WriteLog(text);
}

void ReportErrorOnConsole(Console& console, std::int16_t code, std::string_view detail) {
  console.Write("-ERROR: ");
  console.WriteLine(" - (" + std::to_string(code) + ") " + std::string(ErrorText(code)) + ": " +
                    std::string(detail));
}

}  // namespace veldan
