// Packing the file database.
#include "database/packing.h"

#include <string>

#include "database/record_file.h"

namespace veldan {

void PackDatabase(RunContext& run) {
  FileSystem& fs = run.platform.fs;
  Console& console = run.platform.console;
  console.WriteLine("-packing database");

  FileDatabase database =
      FileDatabase::Open(fs, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadOnly);
  if (fs.Probe(kPackFileName) != EntryKind::kNone) {
    DeleteFile(fs, kPackFileName, FileRole::kPackFile);
  }
  FileDatabase packed = FileDatabase::CreateNew(fs, kPackFileName, FileRole::kPackFile);
  packed.file().CopyPermissionsFrom(kDatabaseFileName);

  std::int32_t removed = 0;
  for (std::int32_t i = 0; i < database.Count(); ++i) {
    const FileRecord record = database.Read(i);
    if (IsMoved(record)) {
      ++removed;
    } else {
      packed.Write(packed.Count(), record);
    }
  }
  console.WriteLine("-packed out " + std::to_string(removed) + " files");
  console.WriteLine("-total of " + std::to_string(LiveCount(packed)) + " files left to move");

  packed.Sync();
  packed.Close();
  database.Close();
  RenameFile(fs, kPackFileName, kDatabaseFileName, FileRole::kPackFile);
  SyncDirectoryOf(fs, kDatabaseFileName, FileRole::kDatabase);
}

}  // namespace veldan
