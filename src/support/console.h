// The console: line-oriented output in the current foreground and background colour, plus the
// user break. A break requested with Ctrl-C ends the run at the next console output or break
// check, unless breaks are held: then at the first check after the hold.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace veldan {

// Colours of the standard 16-colour text palette.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kLightGrey = 7,
  kLightGreen = 10,
  kYellow = 14,
  kWhite = 15,
};

// Thrown by console output once a user break is pending; RunProgram turns it into status 255.
// `outcome` is what the run leaves behind, for the log line that records the break.
struct UserBreak {
  std::string outcome;
};

// What a break leaves behind until a run says otherwise.
inline constexpr std::string_view kNothingChanged = "nothing was changed";

class Console {
 public:
  virtual ~Console() = default;

  // Text without a line end, in the current colours. Throws UserBreak when a break is pending.
  void Write(std::string_view text);
  // Text followed by a line end. Throws UserBreak when a break is pending.
  void WriteLine(std::string_view text = {});
  void SetForeground(int colour) { foreground_ = colour; }
  void SetBackground(int colour) { background_ = colour; }

  // The last words of a run ("Runtime error ...", "^C"): standard output, never interrupted,
  // on a line of their own even when the run stopped in the middle of a line.
  void WriteFinalLine(std::string_view text);
  // One plain diagnostic line on standard error.
  void WriteDiagnostic(std::string_view text);
  // Whether standard input is a terminal, where someone types the lines a run reads from it.
  virtual bool StandardInputIsTerminal() = 0;

  // Throws UserBreak when a break is pending and not held: for work that writes nothing to the
  // console for a while (reading listings, moving entries).
  void CheckBreak();
  // What a break from now on leaves behind ("nothing was changed" until set), for its log line.
  void SetBreakOutcome(std::string outcome) { break_outcome_ = std::move(outcome); }
  // Holds breaks for the life of the object: meanwhile neither output nor CheckBreak throws,
  // so that work which must not be cut short (putting a new database in place) finishes; a
  // break that came meanwhile is answered at the next check.
  class BreakHold {
   public:
    explicit BreakHold(Console& console) : console_(console) { ++console_.break_holds_; }
    ~BreakHold() { --console_.break_holds_; }
    BreakHold(const BreakHold&) = delete;
    BreakHold& operator=(const BreakHold&) = delete;

   private:
    Console& console_;
  };

 protected:
  // `text` in the given colours; a line end is passed as "\n".
  virtual void Put(std::string_view text, int foreground, int background) = 0;
  virtual void PutError(std::string_view text) = 0;
  virtual bool BreakPending() = 0;

 private:
  int foreground_ = kLightGrey;
  int background_ = kBlack;
  bool line_open_ = false;  // the last output did not end its line
  int break_holds_ = 0;
  std::string break_outcome_{kNothingChanged};
};

}  // namespace veldan
