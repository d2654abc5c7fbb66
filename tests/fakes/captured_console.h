// A console that records every piece of text with its colours, and can be told to raise a
// user break at a chosen output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/console.h"

namespace veldan {

// `errors` (lines of standard error) without the lines "veldan: ...: warning: ...",
// "veldan: ...: note: ..." and "veldan: LISTING: N entries, N description lines, for DIR".
std::string WithoutWarnings(const std::string& errors);

class CapturedConsole : public Console {
 public:
  struct Piece {
    std::string text;
    int foreground;
    int background;
  };

  // Everything written to standard output, line ends as "\n".
  std::string Text() const;
  // Standard output split into lines (a last unfinished line included).
  std::vector<std::string> Lines() const;
  const std::vector<Piece>& pieces() const { return pieces_; }
  const std::string& errors() const { return errors_; }
  // Standard error without the warnings, notes and reports of listings read, which tell what
  // the run read: the diagnostics of failures only.
  std::string Diagnostics() const { return WithoutWarnings(errors_); }
  // The user break becomes pending before output number `n` (1 = the first).
  void BreakAtOutput(int n) { break_at_ = n; }
  // The user break becomes pending once the line `line` has been written.
  void BreakAfterLine(std::string line) { break_after_line_ = std::move(line); }
  // What StandardInputIsTerminal answers; false unless set.
  void SetStandardInputIsTerminal(bool terminal) { terminal_ = terminal; }
  bool StandardInputIsTerminal() override { return terminal_; }

 protected:
  void Put(std::string_view text, int foreground, int background) override;
  void PutError(std::string_view text) override { errors_.append(text); }
  bool BreakPending() override;

 private:
  std::vector<Piece> pieces_;
  std::string errors_;
  int outputs_ = 0;
  int break_at_ = 0;
  std::string break_after_line_;
  bool line_written_ = false;  // break_after_line_ has been written
  bool terminal_ = false;
};

}  // namespace veldan
