// The move run.
#include "database/move_run.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "database/damage_check.h"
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

// What every step of the batch is handed.
struct MoveContext {
  Platform& platform;
  ActivityLog& log;
  const MoveOptions& options;
  Database& database;
  // The directories of the DIR files this run has appended to. One sync per directory and run
  // makes every name in it durable, also those of files an earlier run created and did not
  // get to sync; after that only a file this run creates needs its directory synced again.
  std::set<std::string> synced_directories;
  UnsyncedDirectoryWarnings warnings;
};

// Appends record `index`'s entry to its DIR file, logs it, then marks the record moved.
void MoveEntry(MoveContext& move, std::int32_t index, const FileRecord& record) {
  // Everything the entry needs is read before its DIR file is touched.
  const std::vector<DescriptionRecord> lines = ReadDescriptions(move.database.descriptions, record);
  const Stamp stamp = StampNow(move.platform.clock);
  const std::string block =
      EntryBlock(record, stamp.DateStr.view(), lines, move.options.upload_text);
  const bool first_append =
      move.synced_directories.insert(DirectoryKey(record.DirFile.str())).second;
  const Appended appended = AppendText(
      move.platform.fs, record.DirFile.str(), FileRole::kDirFile, block, {},
      first_append ? DirectorySync::kAlways : DirectorySync::kIfCreated, FileLock::kExclusive);
  move.warnings.Warn(move.platform.console, record.DirFile.str(), appended.directory);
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
    // A Ctrl-C is answered between entries: the one in progress is delivered and marked, and
    // no other is started.
    move.platform.console.CheckBreak();
    if (++moved >= batch_size)
      done = true;
    MoveEntry(move, index, record);
    move.platform.console.SetBreakOutcome(std::to_string(moved) + " file(s) moved");
  }
  return moved;
}

}  // namespace

MoveResult MoveFiles(Platform& platform, ActivityLog& log, const MoveOptions& options,
                     SelectionGenerator& generator) {
  Console& console = platform.console;
  console.WriteLine("-moving files...");
  MoveResult result;
  std::int32_t waiting = 0;
  {
    Database database = OpenDatabase(platform.fs);
    waiting = LiveCount(database.files);
    result.status = FindDamage(platform.fs, database.files, database.descriptions);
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
  if (result.batch_size <= 0 && waiting > 0) {
    // Entries wait, but the configuration allows none a day: saying "empty" would mislead.
    const std::string maximum = std::to_string(options.max_per_day);
    console.WriteLine("-maximum files per day is " + maximum + ", no files moved.");
    log.WriteLog("maximum files per day is " + maximum + " - no files moved");
    return result;
  }
  if (result.batch_size <= 0) {
    console.WriteLine("-database empty, no new files to move.");
    log.WriteLog("database empty - no new files to move");
    return result;
  }
  result.left = PackDatabase(platform.fs, console).left;
  result.batch_done = true;
  // Held: the driver's closing line follows at once and takes them along in its append.
  log.HoldLog("Total " + std::to_string(result.moved) + " file(s) processed");
  log.HoldLog(result.left == 0 ? std::string("Database is now empty.")
                               : "Database contains " + std::to_string(result.left) +
                                     " file(s) left to process.");
  console.WriteLine("-total of " + std::to_string(result.moved) + " file(s) processed");
  return result;
}

}  // namespace veldan
