// The machine's file system. Operating-system errors become failure codes in MapError only.
#include "support/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veldan {
namespace {

constexpr FileHandle kStandardInput = -2;

enum class Direction { kRead, kWrite };

// The entry names of directories read, by the directory's path as the lookup joined it. Those a
// same-file query reads for the last parts of its names are kept for that call only, so no name
// another process made or removed in between is missed; those of directories on the way to a
// file are kept for the run and checked again at each use (MatchOnTheWay).
using DirectoryEntries = std::map<std::string, std::vector<std::string>>;

// The system would read such a name only up to its NUL: a different, shorter name.
bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int MapError(int error, Direction direction, const std::string& path = {}) {
  switch (error) {
    case ENOENT: return path.empty() || IsDirectory(ParentOf(path)) ? 2 : 3;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EMFILE:
    case ENFILE: return 4;
    case EROFS: return 150;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 101;
    default: return direction == Direction::kRead ? 100 : 101;
  }
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  const std::size_t n = a.size();
  if (std::char_traits<char>::length(b) != n)
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// Hands each entry name of `directory` to `visit`. A directory that does not exist has none; one
// that exists but cannot be read answers its failure code.
template <typename Visit>
int ForEachEntry(const std::string& directory, Visit visit) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr)
    return errno == ENOENT || errno == ENOTDIR ? 0 : MapError(errno, Direction::kRead);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    visit(entry->d_name);
  }
  closedir(dir);
  return error != 0 ? MapError(error, Direction::kRead) : 0;
}

// Of `names`, the first in sorted order that equals `part` without regard to case; empty when
// none does.
std::string FirstMatch(const std::vector<std::string>& names, const std::string& part) {
  const std::string* first = nullptr;
  for (const std::string& name : names) {
    if (SameIgnoringCase(part, name.c_str()) && (first == nullptr || name < *first))
      first = &name;
  }
  return first == nullptr ? std::string() : *first;
}

// The entry of `directory` whose name equals `part` without regard to case into `found`: the
// first in sorted order when there are several, empty when there is none or the directory does
// not exist. A directory that exists but cannot be read answers its failure code. With
// `entries`, the directory is read only when it is not there yet, and its names are kept there.
int MatchIgnoringCase(const std::string& directory, const std::string& part,
                      DirectoryEntries* entries, std::string* found) {
  found->clear();
  std::vector<std::string> read;
  const std::vector<std::string>* names = &read;
  if (entries != nullptr) {
    const auto known = entries->find(directory);
    if (known != entries->end()) {
      *found = FirstMatch(known->second, part);
      return 0;
    }
  }
  if (const int code =
          ForEachEntry(directory, [&read](const char* entry) { read.emplace_back(entry); }))
    return code;
  if (entries != nullptr)
    names = &entries->emplace(directory, std::move(read)).first->second;
  *found = FirstMatch(*names, part);
  return 0;
}

// The path that opening `path` with O_CREAT would create: `path` itself, or the end of the
// chain of symbolic links that leads from it to nowhere.
std::string CreatedThrough(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0)
      return path;
    target.resize(static_cast<std::size_t>(length));
    if (target[0] != '/')
      target.insert(0, ParentOf(path) + "/");
    path = target;
  }
  return path;
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty())
    return part;
  if (directory.back() == '/')
    return directory + part;
  return directory + "/" + part;
}

// A part on the way to a file (a directory) matched without regard to case through `on_the_way`,
// the names of directories read earlier: a match found there is used once a status query shows
// that it is still there; a directory whose kept names match nothing, or whose match has gone,
// is read again.
int MatchOnTheWay(const std::string& directory, const std::string& part,
                  DirectoryEntries* on_the_way, std::string* found) {
  const auto known = on_the_way->find(directory);
  if (known != on_the_way->end()) {
    const std::string match = FirstMatch(known->second, part);
    struct stat info {};
    if (!match.empty() && lstat(Join(directory, match).c_str(), &info) == 0) {
      *found = match;
      return 0;
    }
    on_the_way->erase(known);
  }
  return MatchIgnoringCase(directory, part, on_the_way, found);
}

// ResolveName, reading each directory through `entries` when it is given, and the directories
// on the way through `on_the_way` when that is given.
int Resolve(const std::string& name, DirectoryEntries* entries, DirectoryEntries* on_the_way,
            std::string* resolved_path) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
  std::size_t start = 0;
  bool matching = true;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    std::string next = Join(resolved, part);
    if (matching && part != "." && part != "..") {
      struct stat info {};
      if (lstat(next.c_str(), &info) != 0) {
        // Only a name that does not exist is looked for in other cases; a part on the way that
        // is no directory leaves the rest as written, for the call to answer "path not found".
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
          return MapError(error, Direction::kRead);
        std::string found;
        if (error == ENOENT) {
          const bool last_part = path.find_first_not_of('/', end) == std::string::npos;
          if (const int code = on_the_way != nullptr && !last_part
                                   ? MatchOnTheWay(resolved, part, on_the_way, &found)
                                   : MatchIgnoringCase(resolved, part, entries, &found)) {
            return code;
          }
        }
        if (found.empty()) {
          matching = false;  // the rest does not exist yet: used as written
        } else {
          next = Join(resolved, found);
        }
      }
    }
    resolved = next;
  }
  if (!path.empty() && path.back() == '/')
    resolved += '/';
  *resolved_path = resolved;
  return 0;
}

// Whether a file is at a path, and which.
struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

bool SameId(const FileId& a, const FileId& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// What `path` reaches into `id`; a status query that fails for a reason other than "does not
// exist" answers its failure code.
int IdOf(const std::string& path, FileId* id) {
  struct stat info {};
  id->exists = stat(path.c_str(), &info) == 0;
  if (!id->exists)
    return errno == ENOENT || errno == ENOTDIR ? 0 : MapError(errno, Direction::kRead);
  id->device = info.st_dev;
  id->inode = info.st_ino;
  return 0;
}

// One name of a same-file query, looked up once. For a name whose file does not exist, the
// file that creating it would make and that file's directory are worked out when first needed.
struct LookedUp {
  std::string path;
  FileId file;
  std::optional<std::string> created;  // the path opening it with O_CREAT would create
  std::optional<FileId> directory;     // what holds `created`
};

int LookUp(const std::string& name, DirectoryEntries* entries, DirectoryEntries* on_the_way,
           LookedUp* looked_up) {
  if (const int code = Resolve(name, entries, on_the_way, &looked_up->path))
    return code;
  return IdOf(looked_up->path, &looked_up->file);
}

const std::string& CreatedPath(LookedUp* name) {
  if (!name->created)
    name->created = CreatedThrough(name->path);
  return *name->created;
}

std::string LastPartOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int DirectoryOfCreated(LookedUp* name, FileId* directory) {
  if (!name->directory) {
    FileId id;
    if (const int code = IdOf(ParentOf(CreatedPath(name)), &id))
      return code;
    name->directory = id;
  }
  *directory = *name->directory;
  return 0;
}

// Whether `a` and `b` reach the same file into `same` (see FileSystem::FindSameFile).
int CompareLookedUp(LookedUp* a, LookedUp* b, bool* same) {
  *same = false;
  if (a->file.exists || b->file.exists) {
    *same = SameId(a->file, b->file);
    return 0;
  }
  // Neither exists yet: the same file once created, when the directories are one and the last
  // parts match as the lookup matches them. A symbolic link that leads nowhere creates the
  // file at its end. The directories are asked only for names that can still match.
  if (!SameIgnoringCase(LastPartOf(CreatedPath(a)), LastPartOf(CreatedPath(b)).c_str()))
    return 0;
  FileId directory_a;
  FileId directory_b;
  if (const int code = DirectoryOfCreated(a, &directory_a))
    return code;
  if (!directory_a.exists)
    return 0;
  if (const int code = DirectoryOfCreated(b, &directory_b))
    return code;
  *same = SameId(directory_a, directory_b);
  return 0;
}

}  // namespace

int ResolveName(const std::string& name, std::string* resolved_path) {
  return Resolve(name, nullptr, nullptr, resolved_path);
}

int RealFileSystem::ResolvePath(const std::string& name, std::string* path) {
  return Resolve(name, nullptr, &directories_on_the_way_, path);
}

int RealFileSystem::Open(const std::string& name, OpenMode mode, FileHandle* handle) {
  if (HasNul(name))
    return 2;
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
    return errno == EEXIST ? 5 : MapError(errno, direction, path);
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
    refusal = 5;
  }
  if (refusal != 0) {
    close(fd);
    return refusal;
  }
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
    return 105;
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
  return static_cast<std::size_t>(n) == size ? 0 : 101;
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
    return 2;
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  if (unlink(path.c_str()) != 0)
    return MapError(errno, Direction::kWrite, path);
  return 0;
}

int RealFileSystem::Rename(const std::string& from, const std::string& to) {
  if (HasNul(from) || HasNul(to))
    return 2;
  std::string source;
  std::string target;
  if (const int code = ResolvePath(from, &source))
    return code;
  if (const int code = ResolvePath(to, &target))
    return code;
  if (rename(source.c_str(), target.c_str()) != 0)
    return MapError(errno, Direction::kWrite, source);
  return 0;
}

int RealFileSystem::SyncDirectory(const std::string& name) {
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  const std::string directory = ParentOf(path);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    return kDirectoryNotReadable;
  // Mapped for the file's path: a missing directory is a path not found (3).
  if (fd < 0)
    return MapError(errno, Direction::kWrite, path);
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

int RealFileSystem::Probe(const std::string& name, EntryKind* kind) {
  *kind = EntryKind::kNone;
  if (HasNul(name) || name.empty())
    return 0;
  std::string path;
  if (const int code = ResolvePath(name, &path))
    return code;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? 0 : MapError(errno, Direction::kRead);
  if (S_ISREG(info.st_mode)) {
    *kind = EntryKind::kFile;
  } else if (S_ISDIR(info.st_mode)) {
    *kind = EntryKind::kDirectory;
  } else {
    *kind = EntryKind::kOther;
  }
  return 0;
}

int RealFileSystem::FindSameFile(const std::string& name, const std::vector<std::string>& others,
                                 std::size_t* found) {
  *found = others.size();
  if (HasNul(name) || name.empty())
    return 0;
  DirectoryEntries entries;
  LookedUp looked_up;
  if (const int code = LookUp(name, &entries, &directories_on_the_way_, &looked_up))
    return code;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (HasNul(others[i]) || others[i].empty())
      continue;
    LookedUp other;
    bool same = false;
    if (const int code = LookUp(others[i], &entries, &directories_on_the_way_, &other))
      return code;
    if (const int code = CompareLookedUp(&looked_up, &other, &same))
      return code;
    if (same) {
      *found = i;
      return 0;
    }
  }
  return 0;
}

int RealFileSystem::LockWorkDirectory(FileHandle* handle) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return MapError(errno, Direction::kRead);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? kLockViolation : MapError(error, Direction::kRead);
  }
  *handle = fd;
  return 0;
}

void RealFileSystem::Unlock(FileHandle handle) { close(handle); }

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
