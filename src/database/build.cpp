// The database build: the listings read into new files (listing_reading.h), which are put in
// place of the old database only once the build has completed, then the DIR files emptied
// under /D.
#include "database/build.h"

#include <optional>
#include <string>

#include "database/listing_reading.h"
#include "database/new_files.h"
#include "database/records.h"
#include "support/disk_file.h"
#include "support/error_reporter.h"
#include "support/text_file.h"

namespace veldan {
namespace {

// Empties the DIR file `name` for good. Its directory is synced too; one that cannot be opened
// for reading, or whose file system does not sync directories, is warned about (once per
// directory and run) instead, as a move run does.
void EmptyDirFile(Platform& platform, ActivityLog& log, const std::string& name,
                  UnsyncedDirectoryWarnings& warnings) {
  std::optional<DiskFile> dir_file =
      DiskFile::OpenIfPossible(platform.fs, name, FileRole::kDirFile, OpenMode::kCreate);
  if (!dir_file) {
    ReportError(platform.console, log, kErrorCannotEmptyDirFile);
    ThrowIoFailure(kFileNotOpenForOutput, FileRole::kDirFile, Operation::kCreate, name);
  }
  // Emptied for good: an old entry that came back after a power cut would be listed twice.
  dir_file->Sync();
  dir_file->Close();
  warnings.Warn(platform.console, name,
                SyncDirectoryIfPossible(platform.fs, name, FileRole::kDirFile));
}

BuildResult StopFull(Console& console, ActivityLog& log) {
  ReportError(console, log, kErrorDatabaseFull);
  console.WriteLine("-the CD-ROM holds more description lines than one database can take:");
  console.WriteLine("-split its FILE= lines over two CD-ROM configuration files and build each");
  console.WriteLine("-in a directory of its own.");
  return {kErrorDatabaseFull, false};
}

// The build once the CD-ROM configuration is known not to be one of veldan's own files; in a
// preview `new_files` is null.
BuildResult Build(Platform& platform, ActivityLog& log, const BuildOptions& options,
                  NewFiles* new_files) {
  const ReadResult read = ReadListings(platform, log, options);
  if (read.full || read.entries == 0) {
    if (new_files)
      new_files->Discard();
    if (read.full)
      return StopFull(platform.console, log);
    ReportError(platform.console, log, kErrorNoEntries);
    return {kErrorNoEntries, false};
  }
  Console& console = platform.console;
  const int status = read.refused_lines ? kErrorIncompleteFileLine : 0;
  if (!new_files) {
    console.WriteLine("-total files inserted into database " + std::to_string(read.entries));
    return {status, false};
  }
  // The last moment at which a Ctrl-C leaves everything as it was.
  console.CheckBreak();
  {
    // From here on the build is finished first, and a Ctrl-C answered then.
    const Console::BreakHold hold(console);
    console.SetBreakOutcome("new database in place");
    new_files->PutInPlace();
    console.WriteLine("-total files inserted into database " + std::to_string(read.entries));
    if (options.recreate_dirs) {
      console.SetBreakOutcome("new database in place, DIR files emptied");
      UnsyncedDirectoryWarnings warnings;
      for (const std::string& name : read.dir_files) EmptyDirFile(platform, log, name, warnings);
    }
  }
  console.CheckBreak();
  return {status, true};
}

}  // namespace

BuildResult BuildDatabase(Platform& platform, ActivityLog& log, const BuildOptions& options) {
  platform.console.WriteLine("-initalize database");
  if (!options.cdrom_config_name.empty() &&
      IsOwnFile(platform.fs, options.cdrom_config_name, FileRole::kCdromConfiguration)) {
    ReportError(platform.console, log, kErrorCdromConfigIsOwnFile);
    return {kErrorCdromConfigIsOwnFile, false};
  }
  if (options.preview)
    return Build(platform, log, options, nullptr);
  NewFiles new_files(platform.fs);
  // The stops that reach RunProgram take the new files with them; a death leaves them to the
  // next build.
  try {
    return Build(platform, log, options, &new_files);
  } catch (const IoFailure&) {
    new_files.Discard();
    throw;
  } catch (const UserBreak&) {
    new_files.Discard();
    throw;
  }
}

}  // namespace veldan
