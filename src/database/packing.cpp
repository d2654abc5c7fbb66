// Packing the file database.
#include "database/packing.h"

#include <string>

#include "database/record_file.h"

namespace veldan {

// Copies the waiting records of the database into a fresh pack file, then swaps that file in under
// the database's name and returns both counts.
PackResult PackDatabase(FileSystem& fs, Console& console) {
  console.WriteLine("-packing database");

  FileDatabase database =
      FileDatabase::Open(fs, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadOnly);
  DeleteIfPresent(fs, kPackFileName, FileRole::kPackFile);
  FileDatabase packed = FileDatabase::CreateNew(fs, kPackFileName, FileRole::kPackFile);
  // The pack file takes over the database's name, so without this the database would lose its
  // permissions at every packing.
  packed.file().CopyPermissionsFrom(kDatabaseFileName);

  PackResult result;
  // The survivors are copied byte for byte, never decoded and encoded again.
  result.removed = packed.AppendKeptRecordsOf(
      database, [](const char* bytes) { return !FieldsOf(bytes).moved; });
  // The count includes records still collected in memory, so it is already right before the Sync.
  result.left = LiveCount(packed);
  console.WriteLine("-packed out " + std::to_string(result.removed) + " files");
  console.WriteLine("-total of " + std::to_string(result.left) + " files left to move");

  packed.Sync();
  packed.Close();
  database.Close();
  RenameFile(fs, kPackFileName, kDatabaseFileName, FileRole::kPackFile);
  // Makes the rename itself durable, not just the contents.
  SyncDirectoryOf(fs, kDatabaseFileName, FileRole::kDatabase);
  return result;
}

}  // namespace veldan
