// The activity log.
#include "support/activity_log.h"

#include <string>

#include "support/bounded_text.h"
#include "support/clock_text.h"
#include "support/text_file.h"

namespace veldan {
namespace {

const std::string& Stars() {
  static const std::string stars(78, '*');
  return stars;
}

}  // namespace

void ActivityLog::Append(std::string_view line) {
  const std::string header =
      "NEW VELDAN LOG CREATED." + std::string(kLineEnd) + Stars() + std::string(kLineEnd);
  std::string text(line);
  text += kLineEnd;
  AppendText(fs_, kLogFileName, FileRole::kLog, text, header,
             directory_synced_ ? DirectorySync::kIfCreated : DirectorySync::kAlways);
  directory_synced_ = true;
}

void ActivityLog::WriteLog(std::string_view message) {
  const BoundedText<80> cut(message);
  if (!enabled_)
    return;
  const Stamp stamp = StampNow(clock_);
  Append(stamp.DateStr.str() + " @ " + stamp.TimeStr.str() + "  " + cut.str());
}

void ActivityLog::WriteLogSeparator() { Append(Stars()); }

}  // namespace veldan
