// The move run: up to MaxPerDay entries drawn at random go to their DIR files as new entries
// dated today; then the database is packed. An entry is marked moved only once its lines are
// synced to its DIR file and the move is logged, so a failure at any point loses no entry (at
// worst the entry of that moment is moved again by a later run).
#pragma once

#include "database/selection.h"
#include "driver/run_settings.h"

namespace veldan {

// Moves the batch, packs and writes the closing lines; answers the exit status: 0, or the
// error code of a damaged database, which is reported before anything is written. May lower
// MaxPerDay to the number of waiting entries (then MinPerDay becomes 1). A refused operation
// is the I/O failure stop.
int MoveFiles(RunContext& run, SelectionGenerator& generator);

}  // namespace veldan
