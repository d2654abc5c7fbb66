// The database build (initialisation mode): every listing named by a FILE= line of the CD-ROM
// configuration becomes records of a new "veldan.dat" and lines of a new "veldan.msg".
#pragma once

#include <string>

#include "support/activity_log.h"
#include "support/platform.h"

namespace veldan {

struct BuildOptions {
  std::string cdrom_config_name;  // empty: the FILE= lines come from standard input
  bool recreate_dirs = false;     // empty each DIR file before its listing is read
};

// Builds the database as `options` say and writes the build's console lines up to its total.
// Answers the run's exit status: 0, or 203 when the description store is full (every record
// written until then stays valid). A refused file operation is the I/O failure stop.
int BuildDatabase(Platform& platform, ActivityLog& log, const BuildOptions& options);

}  // namespace veldan
