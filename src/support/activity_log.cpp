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

const std::string& Title() {
  static const std::string title = "NEW VELDAN LOG CREATED." + std::string(kLineEnd);
  return title;
}

}  // namespace

void ActivityLog::Append(std::string_view text, NewFileHeader header) {
  const Appended appended =
      AppendText(fs_, kLogFileName, FileRole::kLog, text, header,
                 directory_synced_ ? DirectorySync::kIfCreated : DirectorySync::kAlways);
  directory_synced_ = true;
  if (console_ != nullptr)
    warnings_.Warn(*console_, kLogFileName, appended.directory);
}

void ActivityLog::WriteLog(std::string_view message) {
  const BoundedText<80> cut(message);
  if (!enabled_)
    return;
  const Stamp stamp = StampNow(clock_);
  Append(
      stamp.DateStr.str() + " @ " + stamp.TimeStr.str() + "  " + cut.str() + std::string(kLineEnd),
      NewFileHeader(Title() + Stars() + std::string(kLineEnd)));
}

// A log that turns out to be new or empty gets the title alone in front: the header's line of
// asterisks is the separator.
void ActivityLog::WriteLogSeparator() {
  Append(Stars() + std::string(kLineEnd), NewFileHeader(Title()));
}

}  // namespace veldan
