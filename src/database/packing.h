// Packing: the records marked "*DEL*" leave the file database. The survivors are copied in
// order, unchanged, into "veldan.tmp", which is synced and then renamed over "veldan.dat" in
// one step, so that a complete "veldan.dat" exists at every instant.
#pragma once

#include <cstdint>

#include "support/console.h"
#include "support/file_system.h"

namespace veldan {

struct PackResult {
  std::int32_t removed = 0;  // marked records dropped
  std::int32_t left = 0;     // records of the packed file: the entries still waiting
};

// Expects "veldan.dat" closed; leaves it closed. Writes "-packed out" and "-total of ... files
// left to move". A refused operation is the I/O failure stop; before the rename it leaves
// "veldan.dat" as it was, and a stale "veldan.tmp" is replaced by the next packing.
PackResult PackDatabase(FileSystem& fs, Console& console);

}  // namespace veldan
