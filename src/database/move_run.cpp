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
std::int16_t FindDamage(FileSystem& fs, Database& database) {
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
      if (IsOwnFile(fs, record.DirFile.str(), FileRole::kDirFile))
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

// What every step of the batch is handed.
struct MoveContext {
  Platform& platform;
  ActivityLog& log;
  const MoveOptions& options;
  Database& database;
  // The DIR files this run has appended to: one directory sync per DIR file and run is enough
  // to make its name durable.
  std::set<std::string> appended;
  UnsyncedDirectoryWarnings warnings;
};

// Appends record `index`'s entry to its DIR file, logs it, then marks the record moved.
void MoveEntry(MoveContext& move, std::int32_t index, const FileRecord& record) {
  // Everything the entry needs is read before its DIR file is touched.
  const std::vector<DescriptionRecord> lines = ReadDescriptions(move.database.descriptions, record);
  const Stamp stamp = StampNow(move.platform.clock);
  const std::string block =
      EntryBlock(record, stamp.DateStr.view(), lines, move.options.upload_text);
  const bool first_append = move.appended.insert(record.DirFile.str()).second;
  const Appended appended =
      AppendText(move.platform.fs, record.DirFile.str(), FileRole::kDirFile, block, {},
                 first_append ? DirectorySync::kAlways : DirectorySync::kIfCreated);
  if (appended.directory_unreadable)
    move.warnings.Warn(move.platform.console, record.DirFile.str());
  move.log.WriteLog("\"" + record.FileName.str() + "\" moved to " + record.DirFile.str());
  MarkMoved(move.database.files, index);
}

// Draws and moves entries until `batch_size` are moved or too many draws hit moved records;
// answers the number moved.
std::int32_t MoveBatch(MoveContext& move, std::int16_t batch_size, SelectionGenerator& generator) {
  const auto live = static_cast<std::uint16_t>(LiveCount(move.database.files));
  std::int32_t moved = 0;
  int deleted_hits = 0;
  bool done = false;
  while (!done) {
    const std::int32_t index = generator.Draw(live);
    const FileRecord record = move.database.files.Read(index);
    if (IsMoved(record)) {
      if (++deleted_hits > kMaxDeletedHits)
        done = true;
      continue;
    }
    if (++moved >= batch_size)
      done = true;
    MoveEntry(move, index, record);
  }
  return moved;
}

}  // namespace

MoveResult MoveFiles(Platform& platform, ActivityLog& log, const MoveOptions& options,
                     SelectionGenerator& generator) {
  Console& console = platform.console;
  console.WriteLine("-moving files...");
  MoveResult result;
  {
    Database database = OpenDatabase(platform.fs);
    result.status = FindDamage(platform.fs, database);
    result.batch_size = static_cast<std::int16_t>(
        std::min<std::int32_t>(options.max_per_day, LiveCount(database.files)));
    if (result.status == 0 && result.batch_size > 0) {
      MoveContext move{platform, log, options, database, {}, {}};
      result.moved = MoveBatch(move, result.batch_size, generator);
    }
    database.files.Close();
    database.descriptions.Close();
  }
  if (result.status != 0) {
    ReportError(console, log, static_cast<std::int16_t>(result.status));
    return result;
  }
  if (result.batch_size <= 0) {
    console.WriteLine("-database empty, no new files to move.");
    log.WriteLog("database empty - no new files to move");
    return result;
  }
  result.left = PackDatabase(platform.fs, console).left;
  result.batch_done = true;
  log.WriteLog("Total " + std::to_string(result.moved) + " file(s) processed");
  log.WriteLog(result.left == 0 ? std::string("Database is now empty.")
                                : "Database contains " + std::to_string(result.left) +
                                      " file(s) left to process.");
  console.WriteLine("-total of " + std::to_string(result.moved) + " file(s) processed");
  return result;
}

}  // namespace veldan
