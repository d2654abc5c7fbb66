// The terminal: colours as ANSI sequences when standard output is a terminal, plain text when
// it is redirected or the environment asks for none (NO_COLOR set, or TERM=dumb). Ctrl-C
// (SIGINT) requests a user break and ends a wait for standard input (which then reads as
// ended); further Ctrl-Cs change nothing. A console that has gone away
// never stops the run: SIGPIPE and SIGHUP are ignored and failed writes to standard output or
// standard error are dropped.
#pragma once

#include "support/console.h"

namespace veldan {

class RealConsole : public Console {
 public:
  RealConsole();
  // Puts the terminal's own colours back after a run that changed them.
  void RestoreColours();
  bool StandardInputIsTerminal() override;

 protected:
  void Put(std::string_view text, int foreground, int background) override;
  void PutError(std::string_view text) override;
  bool BreakPending() override;

 private:
  bool colour_;
  int shown_foreground_ = -1;
  int shown_background_ = -1;
};

}  // namespace veldan
