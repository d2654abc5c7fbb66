// The damage check of a database: what in veldan.dat and veldan.msg would make a run write
// something wrong. Only waiting records count; a marked record is never used again.
#pragma once

#include <cstdint>

#include "database/record_file.h"
#include "support/file_system.h"

namespace veldan {

// The error code of the first damage found (kErrorDamagedSize to kErrorDamagedText), or 0.
// Reads both files from first record to last and changes nothing; a refused read or lookup is
// the I/O failure stop.
std::int16_t FindDamage(FileSystem& fs, FileDatabase& files, DescriptionStore& descriptions);

}  // namespace veldan
