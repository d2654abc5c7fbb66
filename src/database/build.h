// The database build (initialisation mode): every listing named by a FILE= line of the CD-ROM
// configuration becomes records of a new "veldan.dat" and lines of a new "veldan.msg". The old
// database and the DIR files stay as they are until the new database is whole and in place.
#pragma once

#include <string>

#include "support/activity_log.h"
#include "support/platform.h"

namespace veldan {

struct BuildOptions {
  std::string cdrom_config_name;  // empty: the FILE= lines come from standard input
  bool recreate_dirs = false;     // empty each DIR file once the new database is in place
  // Option A: each listing is read in the layout found from its first lines
  // (any_layout_listing.h); off, every listing is read by the column rule of the DIR layout.
  bool any_layout = false;
  // The build preview (/I with /S): everything is read and reported as the build would, but no
  // file is created, changed or removed.
  bool preview = false;
};

struct BuildResult {
  // 0; 202 when FILE= lines were refused (202, 208, 209) and the rest was built; 203, 210 or
  // 211 when the build stopped and replaced nothing.
  int status = 0;
  // The new database is in place: the run ends with the closing lines.
  bool completed = false;
};

// Builds the database as `options` say and writes the build's console lines up to its total.
// The new files are written as kNewDatabaseFileName and kNewDescriptionFileName, synced, and
// put in place only when the whole CD-ROM configuration has been read and at least one entry
// stored; only then does option D empty each DIR file, once, in the configuration's order.
// Every stop before that (a refused file operation, which is the I/O failure stop; a user
// break; errors 203, 210, 211) leaves the old database and every DIR file as they were and
// removes the new files on its way out. A DIR file that cannot be emptied is error 201, then
// the I/O failure stop with code 105. A preview writes the same console lines and report up to
// the total, answers the status the build would have (`completed` false), and touches no file
// but to read it.
BuildResult BuildDatabase(Platform& platform, ActivityLog& log, const BuildOptions& options);

}  // namespace veldan
