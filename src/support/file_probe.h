// FileExists: whether an ordinary file of a given name exists; FileSize: its size, when it does.
// Directories and special files never count and an empty name answers none; a status query that
// fails for any reason other than "does not exist" is the I/O failure stop, never taken for a
// missing file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/file_system.h"
#include "support/io_failure.h"

namespace veldan {

bool FileExists(FileSystem& fs, const std::string& name, FileRole role);
// The size of the ordinary file `name`, from the one status query that finds it; nothing when
// there is none.
std::optional<std::uint64_t> FileSize(FileSystem& fs, const std::string& name, FileRole role);

}  // namespace veldan
