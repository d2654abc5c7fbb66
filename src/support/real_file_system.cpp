// The machine's file system: its calls. Operating-system errors become failure codes in
// os_error.cpp only; the lookup of names and the same-file query are in name_lookup.h.
#include "support/real_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/os_error.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr FileHandle kStandardInput = -2;

// The system would read such a name only up to its NUL: a different, shorter name.
bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

}  // namespace

int RealFileSystem::ResolvePath(const std::string& name, std::string* path) {
  return lookup_.Resolve(name, path);
}

int RealFileSystem::Open(const std::string& name, OpenMode mode, FileHandle* handle) {
  if (HasNul(name))
    return kFileNotFound;
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  int flags = O_CLOEXEC;
  Direction direction = Direction::kWrite;
  switch (mode) {
    case OpenMode::kRead:
      // Without waiting for a writer: a FIFO is refused below like any other special file.
      flags |= O_RDONLY | O_NONBLOCK;
      direction = Direction::kRead;
      break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kAppend: flags |= O_RDWR | O_CREAT | O_APPEND; break;
  }
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0)
    return MapError(errno, direction, path);
  struct stat info {};
  int refusal = 0;
  if (fstat(fd, &info) != 0) {
    refusal = MapError(errno, direction);
  } else if (mode == OpenMode::kRead) {
    if (!S_ISREG(info.st_mode))
      refusal = kNotRegularFile;
    else if (const int status = fcntl(fd, F_GETFL);
             status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
      refusal = MapError(errno, direction);
  } else if (S_ISDIR(info.st_mode)) {
    refusal = kAccessDenied;
  }
  if (refusal != 0) {
    close(fd);
    return refusal;
  }
  if (mode != OpenMode::kRead && mode != OpenMode::kReadWrite)
    lookup_.Made(path);
  *handle = fd;
  return 0;
}

int RealFileSystem::OpenStandardInput(FileHandle* handle) {
  *handle = kStandardInput;
  return 0;
}

int RealFileSystem::Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t* got) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = handle == kStandardInput ? read(STDIN_FILENO, buffer + total, size - total)
                                               : pread(handle, buffer + total, size - total,
                                                       static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return MapError(errno, Direction::kRead);
    if (n == 0)
      break;
    total += static_cast<std::size_t>(n);
    if (handle == kStandardInput)
      break;  // a terminal hands over one line at a time
  }
  *got = total;
  return 0;
}

int RealFileSystem::Write(FileHandle handle, std::uint64_t offset, const char* data,
                          std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n =
        pwrite(handle, data + total, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return MapError(errno, Direction::kWrite);
    total += static_cast<std::size_t>(n);
  }
  return 0;
}

int RealFileSystem::Append(FileHandle handle, const char* data, std::size_t size,
                           AppendedRange* range) {
  *range = {};
  const int status = handle == kStandardInput ? -1 : fcntl(handle, F_GETFL);
  if (status < 0 || (status & O_APPEND) == 0)
    return kFileNotOpenForOutput;
  ssize_t n = -1;
  do {
    n = write(handle, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return MapError(errno, Direction::kWrite);
  // In append mode the offset of the descriptor ends right after the bytes just written,
  // wherever other writers have put the end since.
  const off_t end = lseek(handle, 0, SEEK_CUR);
  if (end < 0)
    return MapError(errno, Direction::kWrite);
  range->end = static_cast<std::uint64_t>(end);
  range->start = range->end - static_cast<std::uint64_t>(n);
  // The rest in a second write could land behind another writer's bytes: the entry would be
  // torn apart. A system that takes only part of a write is full or failing.
  return static_cast<std::size_t>(n) == size ? 0 : kDiskWriteError;
}

int RealFileSystem::Size(FileHandle handle, std::uint64_t* size) {
  struct stat info {};
  if (fstat(handle, &info) != 0)
    return MapError(errno, Direction::kRead);
  *size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int RealFileSystem::Truncate(FileHandle handle, std::uint64_t size) {
  if (ftruncate(handle, static_cast<off_t>(size)) != 0)
    return MapError(errno, Direction::kWrite);
  return 0;
}

int RealFileSystem::Sync(FileHandle handle) {
  if (fsync(handle) != 0)
    return MapError(errno, Direction::kWrite);
  return 0;
}

int RealFileSystem::Close(FileHandle handle) {
  if (handle == kStandardInput)
    return 0;
  // A failed close has still released the descriptor; never retry it.
  if (close(handle) != 0 && errno != EINTR)
    return MapError(errno, Direction::kWrite);
  return 0;
}

int RealFileSystem::Remove(const std::string& name) {
  if (HasNul(name))
    return kFileNotFound;
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  if (unlink(path.c_str()) != 0)
    return MapError(errno, Direction::kWrite, path);
  lookup_.Removed(path);
  return 0;
}

int RealFileSystem::Rename(const std::string& from, const std::string& to) {
  if (HasNul(from) || HasNul(to))
    return kFileNotFound;
  std::string source;
  std::string target;
  if (const int code = ResolvePath(from, &source))
    return code;
  if (const int code = ResolvePath(to, &target))
    return code;
  if (rename(source.c_str(), target.c_str()) != 0)
    return MapError(errno, Direction::kWrite, source);
  lookup_.Removed(source);
  lookup_.Made(target);
  return 0;
}

int RealFileSystem::SyncDirectory(const std::string& name) {
  if (HasNul(name))
    return kFileNotFound;
  // Only the directory part is looked up: the file's own name, gone or not yet made, would cost
  // a read of a large directory for nothing.
  const std::string written = DirectoryPartOf(name);
  std::string directory = ".";
  if (!written.empty()) {
    if (const int code = ResolvePath(written, &directory))
      return code;
  }
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Mapped as for a name in it: a missing directory is a path not found (3).
  if (fd < 0)
    return MapDirectoryOpenError(errno, directory + "/");
  int result = 0;
  if (fsync(fd) != 0) {
    // Some network and user-space file systems refuse to sync a directory at all.
    result = errno == EINVAL || errno == ENOTSUP ? kDirectorySyncUnsupported
                                                 : MapError(errno, Direction::kWrite);
  }
  close(fd);
  return result;
}

int RealFileSystem::CopyPermissions(const std::string& model, FileHandle handle) {
  if (HasNul(model))
    return kFileNotFound;
  std::string path;
  if (const int code = ResolvePath(model, &path))
    return code;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return MapError(errno, Direction::kRead);
  if (fchmod(handle, info.st_mode & 07777) != 0)
    return MapError(errno, Direction::kWrite);
  return 0;
}

int RealFileSystem::Status(const std::string& name, EntryStatus* status) {
  *status = {};
  if (HasNul(name) || name.empty())
    return 0;
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return IsMissing(errno) ? 0 : MapError(errno, Direction::kRead);
  if (S_ISREG(info.st_mode)) {
    *status = {EntryKind::kFile, static_cast<std::uint64_t>(info.st_size)};
  } else if (S_ISDIR(info.st_mode)) {
    status->kind = EntryKind::kDirectory;
  } else {
    status->kind = EntryKind::kOther;
  }
  return 0;
}

int RealFileSystem::FindSameFile(const std::string& name, const std::vector<std::string>& others,
                                 std::size_t* found) {
  return lookup_.FindSameFile(name, others, found);
}

int RealFileSystem::LockWorkDirectory(FileHandle* handle) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return MapError(errno, Direction::kRead);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return MapLockError(error);
  }
  *handle = fd;
  return 0;
}

void RealFileSystem::Unlock(FileHandle handle) { close(handle); }

std::string RealFileSystem::WorkingDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

int RealFileSystem::LockFile(FileHandle handle) {
  // flock rather than fcntl: its lock belongs to this one open file, and no close of another
  // descriptor of the same file in this process drops it.
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  for (;;) {
    if (flock(handle, LOCK_EX | LOCK_NB) == 0)
      return 0;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return MapError(errno, Direction::kWrite);
    if (std::chrono::steady_clock::now() >= deadline)
      return kLockViolation;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace veldan
