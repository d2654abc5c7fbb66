// FileExists: whether an ordinary file of a given name exists. Directories never count, and an
// unusable name simply answers false.
#pragma once

#include <string>

#include "support/file_system.h"

namespace veldan {

bool FileExists(FileSystem& fs, const std::string& name);

}  // namespace veldan
