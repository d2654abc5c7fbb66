// The reading of a build: the CD-ROM configuration's FILE= lines and every listing they name,
// into the new files veldan.dat.new and veldan.msg.new (none in a preview, which only counts).
// Each listing is reported on standard error as it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/build.h"
#include "support/activity_log.h"
#include "support/platform.h"

namespace veldan {

// What reading the CD-ROM configuration and its listings gave.
struct ReadResult {
  bool full = false;  // the description store is full: error 203
  std::int32_t entries = 0;
  bool refused_lines = false;          // a FILE= line was refused
  std::vector<std::string> dir_files;  // of the lines read, each once, in their order
};

// Reads every listing the CD-ROM configuration names into new files made in place of what a
// stopped build left, then syncs and closes them; when the store is full, stops reading and
// leaves them as they are. A refused FILE= line is reported (ReportError) and passed over. A
// pending Ctrl-C is raised between lines; a file that cannot be read or written is the I/O
// failure stop, with the new files left for the caller to discard.
ReadResult ReadListings(Platform& platform, ActivityLog& log, const BuildOptions& options);

}  // namespace veldan
