// FileExists: whether an ordinary file of a given name exists. Directories never count and an
// empty name answers false; a status query that fails for any reason other than "does not
// exist" is the I/O failure stop, never taken for a missing file.
#pragma once

#include <string>

#include "support/file_system.h"
#include "support/io_failure.h"

namespace veldan {

bool FileExists(FileSystem& fs, const std::string& name, FileRole role);

}  // namespace veldan
