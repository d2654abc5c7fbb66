// Packing: the records marked "*DEL*" leave the file database. The survivors are copied in
// order, unchanged, into "veldan.tmp", which is synced and then renamed over "veldan.dat" in
// one step, so that a complete "veldan.dat" exists at every instant.
#pragma once

#include "driver/run_settings.h"

namespace veldan {

// Expects "veldan.dat" closed; leaves it closed. A refused operation is the I/O failure stop;
// before the rename it leaves "veldan.dat" as it was, and a stale "veldan.tmp" is replaced by
// the next packing.
void PackDatabase(RunContext& run);

}  // namespace veldan
