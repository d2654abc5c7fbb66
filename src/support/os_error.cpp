// errno becomes a failure code here only; a failed query is never taken for a missing name.
#include "support/os_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "support/file_system.h"
#include "support/machine_path.h"

namespace veldan {
namespace {

// 2 when the directory that would hold `path` exists, 3 when it does not or is no directory,
// the code of its status query when that fails otherwise.
int MissingCode(const std::string& path) {
  struct stat info {};
  if (stat(ParentOf(path).c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? kFileNotFound : kPathNotFound;
  const int error = errno;
  return IsMissing(error) ? kPathNotFound : MapError(error, Direction::kRead);
}

}  // namespace

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

int MapError(int error, Direction direction, const std::string& path) {
  switch (error) {
    case ENOENT: return path.empty() ? kFileNotFound : MissingCode(path);
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    // EBADF: also a handle not open for the call, a write to one opened to read.
    case EBADF: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EROFS: return kDiskWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskWriteError;
    default: return direction == Direction::kRead ? kDiskReadError : kDiskWriteError;
  }
}

int MapDirectoryOpenError(int error, const std::string& path) {
  return error == EACCES ? kDirectoryNotReadable : MapError(error, Direction::kWrite, path);
}

int MapLockError(int error) {
  return error == EWOULDBLOCK ? kLockViolation : MapError(error, Direction::kRead);
}

}  // namespace veldan
