// The damage check.
#include "database/damage_check.h"

#include <string>
#include <string_view>
#include <vector>

#include "support/error_reporter.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

// A text no build can store: written out, a Ctrl-Z would make the next append cut the DIR file
// or the log there, taking delivered entries and log lines with it; a line end would split
// the entry's lines. Every text checked starts at least sixteen bytes before its record ends.
bool HoldsLineControl(std::string_view text) {
  return HoldsLineStopPadded(text.data(), text.size());
}

// Whether a line of the store that a waiting record uses holds a line end or Ctrl-Z. `edges`
// holds, per line, the number of waiting records whose lines start there less the number
// whose lines ended before it, so that each line is read once.
bool UsedLineHoldsLineControl(DescriptionStore& store, const std::vector<std::int32_t>& edges) {
  std::int32_t using_records = 0;
  std::int32_t i = 0;
  while (i < store.Count()) {
    const std::string_view run = store.ReadRun(i);
    for (std::size_t at = 0; at < run.size(); at += kDescriptionRecordSize, ++i) {
      using_records += edges[static_cast<std::size_t>(i)];
      if (using_records > 0 && HoldsLineControl(DescriptionTextOf(run.data() + at)))
        return true;
    }
  }
  return false;
}

}  // namespace

std::int16_t FindDamage(FileSystem& fs, FileDatabase& files, DescriptionStore& descriptions) {
  const std::int32_t lines = descriptions.Count();
  if (files.StrayBytes() != 0 || descriptions.StrayBytes() != 0 || files.Count() > kMaxRecords ||
      lines > kMaxRecords) {
    return kErrorDamagedSize;
  }
  std::vector<std::int32_t> edges(static_cast<std::size_t>(lines) + 1, 0);
  bool control = false;
  // The records of one listing share their DIR file: each name is checked once in a row.
  std::string checked_dir_file;
  std::int32_t i = 0;
  while (i < files.Count()) {
    // Read in place, a run of records at a time: a pass over every record that only looks.
    const std::string_view run = files.ReadRun(i);
    for (std::size_t at = 0; at < run.size(); at += kFileRecordSize, ++i) {
      const FileRecordFields record = FieldsOf(run.data() + at);
      if (record.moved)
        continue;
      if (record.MsgStart < 0 || record.MsgCount < 1 || record.MsgStart + record.MsgCount > lines) {
        return kErrorDamagedPointer;
      }
      if (record.DirFile.empty())
        return kErrorDamagedDirFile;
      if (record.DirFile != checked_dir_file) {
        const std::string dir_file(record.DirFile);
        if (IsOwnFile(fs, dir_file, FileRole::kDirFile))
          return kErrorDamagedDirFile;
        control = control || HoldsLineControl(record.DirFile);
        checked_dir_file = dir_file;
      }
      control = control || HoldsLineControl(record.FileName) || HoldsLineControl(record.Size);
      ++edges[static_cast<std::size_t>(record.MsgStart)];
      --edges[static_cast<std::size_t>(record.MsgStart + record.MsgCount)];
    }
  }
  if (control || UsedLineHoldsLineControl(descriptions, edges))
    return kErrorDamagedText;
  return 0;
}

}  // namespace veldan
