// The status report (option S): what the database holds and how long it lasts, read without
// changing a file. It opens veldan.dat and veldan.msg for reading only.
#pragma once

#include <cstdint>

#include "database/move_run.h"
#include "support/activity_log.h"
#include "support/platform.h"

namespace veldan {

struct StatusOptions {
  std::int16_t max_per_day = kDefaultFilesPerDay;  // MAXIMUMFILESPERDAY
};

// Reads the figures and writes the report to the console: waiting entries in all and per DIR
// file with a bar, marked records, description lines used of 32,768, the days until the
// database is empty at `options.max_per_day`, and the damage check's verdict (a damage goes
// through ReportError). Waiting entries whose DIR file a move run could not write (see
// DirFileProblem) are listed per DIR file with the reason, and then error 213 is reported.
// Answers 0, the damage code, or 213. A missing or unreadable file is the I/O failure stop.
int ReportStatus(Platform& platform, ActivityLog& log, const StatusOptions& options);

}  // namespace veldan
