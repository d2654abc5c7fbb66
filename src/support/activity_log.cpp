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

const std::string& StampedHeader() {
  static const std::string header = Title() + Stars() + std::string(kLineEnd);
  return header;
}

}  // namespace

std::string ActivityLog::Line(std::string_view message) {
  const BoundedText<80> cut(message);
  const Stamp stamp = StampNow(clock_);
  return stamp.DateStr.str() + " @ " + stamp.TimeStr.str() + "  " + cut.str() +
         std::string(kLineEnd);
}

void ActivityLog::Append(std::string_view text, NewFileHeader header) {
  // Taken out first: lines that failed to go out with this append are never written again.
  std::string block = std::move(held_);
  held_.clear();
  if (!block.empty())
    header = NewFileHeader(StampedHeader());
  block += text;
  const Appended appended =
      AppendText(fs_, kLogFileName, FileRole::kLog, block, header,
                 directory_synced_ ? DirectorySync::kIfCreated : DirectorySync::kAlways);
  directory_synced_ = true;
  if (console_ != nullptr)
    warnings_.Warn(*console_, kLogFileName, appended.directory);
}

void ActivityLog::WriteLog(std::string_view message) {
  if (!enabled_)
    return;
  Append(Line(message), NewFileHeader(StampedHeader()));
}

void ActivityLog::HoldLog(std::string_view message) {
  if (enabled_)
    held_ += Line(message);
}

// A log that turns out to be new or empty gets the title alone in front: the header's line of
// asterisks is the separator.
void ActivityLog::WriteLogSeparator() {
  Append(Stars() + std::string(kLineEnd), NewFileHeader(Title()));
}

// The separator's text with the line behind it, under the separator's header: a new log gets the
// title, the asterisks and the line, as WriteLog would have given it.
void ActivityLog::WriteLogAfterSeparator(std::string_view message) {
  if (!enabled_)
    return;
  Append(Stars() + std::string(kLineEnd) + Line(message), NewFileHeader(Title()));
}

}  // namespace veldan
