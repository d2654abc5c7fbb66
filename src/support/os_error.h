// The one mapping from operating-system errors (errno) to the run time's failure codes, used by
// every call of the machine's file system adapter (real_file_system.cpp, name_lookup.cpp).
#pragma once

#include <string>

namespace veldan {

// Whether the call read (100 for an unknown error) or wrote (101).
enum class Direction { kRead, kWrite };

// The code for `error`. ENOENT with the path of the name is 2 when the directory that would
// hold it exists and 3 when it does not; a status query of that directory that fails for
// another reason answers the I/O code of its own failure.
int MapError(int error, Direction direction, const std::string& path = {});

// What opening a directory to sync it answers: kDirectoryNotReadable when it may not be read,
// otherwise as MapError for the path of the file in it.
int MapDirectoryOpenError(int error, const std::string& path);

// What taking a lock without waiting answers: kLockViolation when another process holds it.
int MapLockError(int error);

// Whether a status query or directory read that failed with `error` says only that the name (or
// a directory on its way) does not exist: "missing", not a failure. Every other error is one.
bool IsMissing(int error);

}  // namespace veldan
