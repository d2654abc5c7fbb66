// Putting the new database in place.
#include "database/new_files.h"

#include <optional>

#include "database/records.h"
#include "support/disk_file.h"
#include "support/io_failure.h"

namespace veldan {

void NewFiles::PutInPlace() {
  DeleteIfPresent(fs_, kDatabaseFileName, FileRole::kDatabase);
  // The new files are now the only database there is: they are never discarded. A failing step
  // is answered by finishing what can still be done, then the stop with the first failure's
  // code. A failed rename ends it there: the next one would put new records beside the old
  // description lines.
  settled_ = true;
  std::optional<IoFailure> failure;
  const auto sync = [&](const char* name, FileRole role) {
    try {
      SyncDirectoryOf(fs_, name, role);
    } catch (const IoFailure& stop) {
      if (!failure)
        failure = stop;
    }
  };
  const auto rename = [&](const char* from, const char* to, FileRole role) {
    try {
      RenameFile(fs_, from, to, role);
    } catch (const IoFailure& stop) {
      throw failure.value_or(stop);
    }
  };
  sync(kDatabaseFileName, FileRole::kDatabase);
  rename(kNewDescriptionFileName, kDescriptionFileName, FileRole::kDescriptions);
  sync(kDescriptionFileName, FileRole::kDescriptions);
  rename(kNewDatabaseFileName, kDatabaseFileName, FileRole::kDatabase);
  sync(kDatabaseFileName, FileRole::kDatabase);
  if (failure)
    throw *failure;
}

void NewFiles::Discard() noexcept {
  if (settled_)
    return;
  settled_ = true;
  fs_.Remove(kNewDatabaseFileName);
  fs_.Remove(kNewDescriptionFileName);
}

}  // namespace veldan
