// The terminal.
#include "support/real_console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace veldan {
namespace {

volatile sig_atomic_t break_requested = 0;
// "/dev/null" for reading, opened before the handler is set.
int null_input = -1;

// The first Ctrl-C requests the break. A read of standard input that waits for a line must end
// too: standard input becomes /dev/null, so the read (restarted after the handler) meets the
// end of the file. Further Ctrl-Cs find the break already requested and change nothing.
void OnInterrupt(int) {
  if (break_requested)
    return;
  break_requested = 1;
  const int saved_errno = errno;
  if (null_input >= 0)
    dup2(null_input, STDIN_FILENO);
  errno = saved_errno;
}

// Palette number to ANSI colour number: the palette orders blue before red.
int AnsiColour(int colour) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}

// Colours go only to a terminal, and not when the environment asks for none: NO_COLOR set to
// anything, or TERM=dumb.
bool ColoursWanted() {
  if (isatty(STDOUT_FILENO) != 1 || std::getenv("NO_COLOR") != nullptr)
    return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

RealConsole::RealConsole() : colour_(ColoursWanted()) {
  if (null_input < 0)
    null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  // A console that has gone away (a pipe whose reader ended, a terminal that hung up) must not
  // end the run between an append and its mark: its output is lost, the run goes on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGHUP, &ignore, nullptr);
}

void RealConsole::Put(std::string_view text, int foreground, int background) {
  if (colour_ && (foreground != shown_foreground_ || background != shown_background_)) {
    const int fg = (foreground >= 8 ? 90 : 30) + AnsiColour(foreground);
    const int bg = (background >= 8 ? 100 : 40) + AnsiColour(background);
    std::printf("\x1b[%d;%dm", fg, bg);
    shown_foreground_ = foreground;
    shown_background_ = background;
  }
  if (!text.empty())  // an empty view may carry no pointer at all
    std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void RealConsole::PutError(std::string_view text) {
  if (!text.empty())
    std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool RealConsole::BreakPending() { return break_requested != 0; }

bool RealConsole::StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void RealConsole::RestoreColours() {
  if (colour_ && shown_foreground_ >= 0)
    std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

}  // namespace veldan
