// The move run.
#include "database/move_run.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/packing.h"
#include "database/record_file.h"
#include "support/clock_text.h"
#include "support/error_reporter.h"
#include "support/text_file.h"

namespace veldan {
namespace {

// Draws that land on moved records end the run once there are more than this many.
constexpr int kMaxDeletedHits = 400;
// Record indices are 16-bit signed in the file.
constexpr std::int32_t kMaxRecords = 32768;

struct Database {
  FileDatabase files;
  DescriptionStore descriptions;
};

Database OpenDatabase(FileSystem& fs) {
  return {FileDatabase::Open(fs, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadWrite),
          DescriptionStore::Open(fs, kDescriptionFileName, FileRole::kDescriptions,
                                 RecordAccess::kReadOnly)};
}

std::vector<DescriptionRecord> ReadDescriptions(DescriptionStore& store, const FileRecord& record) {
  std::vector<DescriptionRecord> lines;
  lines.reserve(static_cast<std::size_t>(record.MsgCount));
  for (int i = 0; i < record.MsgCount; ++i) lines.push_back(store.Read(record.MsgStart + i));
  return lines;
}

// A text no build can store: written out, a Ctrl-Z would make the next append cut the DIR file
// or the log there, taking delivered entries and log lines with it; a line end would split
// the entry's lines.
bool HoldsLineControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\r' || c == '\n' || c == '\x1a'; });
}

// Whether a line of the store that a waiting record uses holds a line end or Ctrl-Z. `edges`
// holds, per line, the number of waiting records whose lines start there less the number
// whose lines ended before it, so that each line is read once.
bool UsedLineHoldsLineControl(DescriptionStore& store, const std::vector<std::int32_t>& edges) {
  std::int32_t using_records = 0;
  for (std::int32_t i = 0; i < store.Count(); ++i) {
    using_records += edges[static_cast<std::size_t>(i)];
    if (using_records > 0 && HoldsLineControl(store.Read(i).Text.view()))
      return true;
  }
  return false;
}

// The first damage that would make the run write something wrong, or 0. Marked records are
// never used again, so only waiting ones are checked.
std::int16_t FindDamage(Database& database) {
  const std::int32_t lines = database.descriptions.Count();
  if (database.files.StrayBytes() != 0 || database.descriptions.StrayBytes() != 0 ||
      database.files.Count() > kMaxRecords || lines > kMaxRecords) {
    return kErrorDamagedSize;
  }
  std::vector<std::int32_t> edges(static_cast<std::size_t>(lines) + 1, 0);
  bool control = false;
  // The records of one listing share their DIR file: each name is checked once in a row.
  std::string checked_dir_file;
  for (std::int32_t i = 0; i < database.files.Count(); ++i) {
    const FileRecord record = database.files.Read(i);
    if (IsMoved(record))
      continue;
    if (record.MsgStart < 0 || record.MsgCount < 1 || record.MsgStart + record.MsgCount > lines) {
      return kErrorDamagedPointer;
    }
    if (record.DirFile.empty())
      return kErrorDamagedDirFile;
    if (record.DirFile.view() != checked_dir_file) {
      if (NamesOwnFile(record.DirFile.view()))
        return kErrorDamagedDirFile;
      control = control || HoldsLineControl(record.DirFile.view());
      checked_dir_file = record.DirFile.str();
    }
    control =
        control || HoldsLineControl(record.FileName.view()) || HoldsLineControl(record.Size.view());
    ++edges[static_cast<std::size_t>(record.MsgStart)];
    --edges[static_cast<std::size_t>(record.MsgStart + record.MsgCount)];
  }
  if (control || UsedLineHoldsLineControl(database.descriptions, edges))
    return kErrorDamagedText;
  return 0;
}

// Appends record `index`'s entry to its DIR file, logs it, then marks the record moved.
// `appended` holds the DIR files this run has appended to: one directory sync per DIR file and
// run is enough to make its name durable.
void MoveEntry(RunContext& run, Database& database, std::set<std::string>& appended,
               std::int32_t index, FileRecord record) {
  // Everything the entry needs is read before its DIR file is touched.
  const std::vector<DescriptionRecord> lines = ReadDescriptions(database.descriptions, record);
  const Stamp stamp = StampNow(run.platform.clock);
  const std::string block =
      EntryBlock(record, stamp.DateStr.view(), lines, run.settings.UploadText.view());
  const bool first_append = appended.insert(record.DirFile.str()).second;
  AppendText(run.platform.fs, record.DirFile.str(), FileRole::kDirFile, block, {},
             first_append ? DirectorySync::kAlways : DirectorySync::kIfCreated);
  run.log.WriteLog("\"" + record.FileName.str() + "\" moved to " + record.DirFile.str());
  record.FileName = DELETED_MARK;
  database.files.Write(index, record);
  database.files.Sync();
}

// Draws and moves entries until the batch is done; answers the number moved.
int MoveBatch(RunContext& run, Database& database, SelectionGenerator& generator) {
  const auto live = static_cast<std::uint16_t>(LiveCount(database.files));
  int moved = 0;
  int deleted_hits = 0;
  std::set<std::string> appended;
  bool done = false;
  while (!done) {
    const std::int32_t index = generator.Draw(live);
    const FileRecord record = database.files.Read(index);
    if (IsMoved(record)) {
      if (++deleted_hits > kMaxDeletedHits)
        done = true;
      continue;
    }
    if (++moved >= run.settings.MaxPerDay)
      done = true;
    MoveEntry(run, database, appended, index, record);
  }
  return moved;
}

}  // namespace

int MoveFiles(RunContext& run, SelectionGenerator& generator) {
  RunSettings& settings = run.settings;
  Console& console = run.platform.console;
  console.WriteLine("-moving files...");
  Database database = OpenDatabase(run.platform.fs);
  if (const std::int16_t damage = FindDamage(database)) {
    ReportError(console, run.log, damage);
    return damage;
  }
  const std::int32_t live = LiveCount(database.files);
  if (settings.MaxPerDay > live) {
    settings.MaxPerDay = static_cast<std::int16_t>(live);
    settings.MinPerDay = 1;
  }
  if (settings.MaxPerDay <= 0) {
    console.WriteLine("-database empty, no new files to move.");
    run.log.WriteLog("database empty - no new files to move");
    database.files.Close();
    database.descriptions.Close();
    return 0;
  }

  const int moved = MoveBatch(run, database, generator);
  database.files.Close();
  database.descriptions.Close();
  PackDatabase(run);
  run.log.WriteLog("Total " + std::to_string(moved) + " file(s) processed");

  FileDatabase packed = FileDatabase::Open(run.platform.fs, kDatabaseFileName, FileRole::kDatabase,
                                           RecordAccess::kReadOnly);
  const std::int32_t left = LiveCount(packed);
  packed.Close();
  settings.MaxPerDay = static_cast<std::int16_t>(std::min<std::int32_t>(left, INT16_MAX));
  run.log.WriteLog(left == 0
                       ? std::string("Database is now empty.")
                       : "Database contains " + std::to_string(left) + " file(s) left to process.");
  console.WriteLine("-total of " + std::to_string(moved) + " file(s) processed");
  // Logged first, so that a run whose last log line fails never shows "-program completed.".
  run.log.WriteLog("VELDAN completed");
  console.WriteLine("-program completed.");
  return 0;
}

}  // namespace veldan
