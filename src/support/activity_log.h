// The activity log "veldan.log": one timestamped line per event, appended and synced before
// WriteLog returns (a held line: with the next one). Existing lines are never removed: the header
// is written only when the file does not exist, and a log that exists but cannot be opened stops
// the run.
#pragma once

#include <string>
#include <string_view>

#include "support/clock.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/platform.h"
#include "support/text_file.h"

namespace veldan {

inline constexpr const char* kLogFileName = "veldan.log";

class ActivityLog {
 public:
  ActivityLog(FileSystem& fs, Clock& clock, bool enabled)
      : fs_(fs), clock_(clock), enabled_(enabled) {}
  // The same, with the console for the warning about a directory that cannot be synced.
  ActivityLog(Platform& platform, bool enabled)
      : fs_(platform.fs), clock_(platform.clock), console_(&platform.console), enabled_(enabled) {}

  // Appends "MM-DD-YY @ HH:MM:SS  message", the message cut to its first 80 characters.
  // Does nothing when logging is off. A failing file operation is the I/O failure stop.
  void WriteLog(std::string_view message);
  // Appends a line of 78 asterisks, with no timestamp; a missing or empty log gets the header
  // instead, whose last line is the same.
  void WriteLogSeparator();
  // The separator and then the line of WriteLog(message), in one append and one sync: the same
  // bytes as the two calls, whether the log exists or not. Does nothing when logging is off.
  void WriteLogAfterSeparator(std::string_view message);
  // Stamps the line of WriteLog(message) now and keeps it for the next append, which writes it
  // in front of its own text in the same write and sync: for lines that another always
  // follows at once (the move run's totals, then the run's closing line). A held line is not
  // in the file until that append; a stop still logs its reason through WriteLog, which takes
  // the held lines along.
  void HoldLog(std::string_view message);

 private:
  // "MM-DD-YY @ HH:MM:SS  message" and the line end, the message cut to 80 characters.
  std::string Line(std::string_view message);
  // Appends the held lines and `text` (whole lines); `header` goes in front when the log is
  // missing or empty (with held lines in front: the header of a stamped line).
  void Append(std::string_view text, NewFileHeader header);

  FileSystem& fs_;
  Clock& clock_;
  Console* console_ = nullptr;  // none: the warning is not written
  bool enabled_;
  std::string held_;  // stamped lines of HoldLog, not yet in the file
  // The log's directory entry is durable once the run's first append has synced it.
  bool directory_synced_ = false;
  UnsyncedDirectoryWarnings warnings_;
};

}  // namespace veldan
