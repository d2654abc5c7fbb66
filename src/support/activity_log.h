// The activity log "veldan.log": one timestamped line per event, appended and synced before
// WriteLog returns. Existing lines are never removed: the header is written only when the
// file does not exist, and a log that exists but cannot be opened stops the run.
#pragma once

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

 private:
  // Appends whole lines; `header` goes in front when the log is missing or empty.
  void Append(std::string_view text, NewFileHeader header);

  FileSystem& fs_;
  Clock& clock_;
  Console* console_ = nullptr;  // none: the warning is not written
  bool enabled_;
  // The log's directory entry is durable once the run's first append has synced it.
  bool directory_synced_ = false;
  UnsyncedDirectoryWarnings warnings_;
};

}  // namespace veldan
