// The database build (initialisation mode): every listing named by a FILE= line of the CD-ROM
// configuration becomes records of a new "veldan.dat" and lines of a new "veldan.msg".
#pragma once

#include "driver/run_settings.h"

namespace veldan {

// Builds the database from CdromConfigName (standard input when empty), emptying each DIR
// file first under RecreateDirs. Answers the run's exit status: 0, or 203 when the
// description store is full (every record written until then stays valid). A refused file
// operation is the I/O failure stop.
int BuildDatabase(RunContext& run);

}  // namespace veldan
