// The door to the file system. Every call answers 0 or a failure code in the run time's
// numbering (2 file not found, 3 path not found, 5 access denied, 100 read error, 101 write
// error, 150 write protected, ...); nothing here throws. The program reaches it only through
// the checked layer in disk_file.h, which turns a failure code into the I/O failure stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veldan {

using FileHandle = int;

// The run time's failure codes the program itself answers or looks for.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kDiskWriteProtected = 150;

// The answer of LockWorkDirectory when another process holds the lock (a lock violation).
inline constexpr int kLockViolation = 33;

// Two answers that are not failure codes of the run time and never become exit statuses: the
// checked layer (disk_file.h) turns them into the I/O failure stop with code 5, or into what
// its caller asks for.
// Open with kRead: the name is not an ordinary file (a directory, a FIFO, a device).
inline constexpr int kNotRegularFile = 1000;
// SyncDirectory: the directory cannot be opened for reading, so it was not synced.
inline constexpr int kDirectoryNotReadable = 1001;
// SyncDirectory: the file system does not sync directories (the system answers EINVAL or
// ENOTSUP to the sync of one), so it was not synced.
inline constexpr int kDirectorySyncUnsupported = 1002;

enum class OpenMode {
  kRead,          // an existing ordinary file, reading only; anything else is kNotRegularFile
  kReadWrite,     // an existing file, reading and writing
  kCreate,        // a new empty file, replacing an existing one
  kCreateNew,     // a new empty file; an existing one is a failure (5)
  kOpenOrCreate,  // an existing file as it is, or a new empty one; never truncates
  kAppend,        // as kOpenOrCreate, in append mode: every Write and Append lands at the end
};

// Where the bytes of one Append landed: from `start` up to `end`; none when the two are equal.
struct AppendedRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

enum class EntryKind { kNone, kFile, kDirectory, kOther };

// What one status query tells of a name: its kind and, for an ordinary file, its size in bytes
// (0 for any other kind).
struct EntryStatus {
  EntryKind kind = EntryKind::kNone;
  std::uint64_t size = 0;
};

// Every call that takes a name first looks it up (see real_file_system.h): a directory read or
// status query on the way that fails for a reason other than "does not exist" makes the call
// answer that failure code, never "not found". A name that holds a NUL is refused with 2 before
// any lookup (the system would read a shorter name); an empty name is no file (2), while "." is
// the current directory. tests/support/file_system_contract_test.cpp holds the answers.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& name, OpenMode mode, FileHandle* handle) = 0;
  // Standard input, readable with Read at increasing offsets.
  virtual int OpenStandardInput(FileHandle* handle) = 0;
  // Reads up to `size` bytes at `offset`; `*got` below `size` means the end of the file.
  virtual int Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                   std::size_t* got) = 0;
  // Writes all `size` bytes at `offset`, growing the file as needed; on a handle opened with
  // kAppend at the end of the file instead, whatever `offset` says (as the system does).
  virtual int Write(FileHandle handle, std::uint64_t offset, const char* data,
                    std::size_t size) = 0;
  // Writes the `size` bytes in one write of the system at the end of the file as it is at that
  // moment, on a handle opened with kAppend (any other answers 105), so that no other writer's
  // bytes are overwritten, and says where they landed. A system that takes only some of them
  // answers 101, `*range` holding the part written; a failure with none written leaves
  // `*range` empty.
  virtual int Append(FileHandle handle, const char* data, std::size_t size,
                     AppendedRange* range) = 0;
  virtual int Size(FileHandle handle, std::uint64_t* size) = 0;
  virtual int Truncate(FileHandle handle, std::uint64_t size) = 0;
  // Makes what was written durable.
  virtual int Sync(FileHandle handle) = 0;
  // Releases the handle, whatever the answer.
  virtual int Close(FileHandle handle) = 0;
  virtual int Remove(const std::string& name) = 0;
  // Puts `from` in place of `to` in one step; an existing `to` is replaced.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory entries of the directory that holds `name` durable (only that
  // directory is looked up, not `name` in it: the file may be gone or not made yet);
  // kDirectoryNotReadable when that directory cannot be opened for reading,
  // kDirectorySyncUnsupported when its file system does not sync directories.
  virtual int SyncDirectory(const std::string& name) = 0;
  // Gives the file behind `handle` the permission bits of the file `model`.
  virtual int CopyPermissions(const std::string& model, FileHandle handle) = 0;
  // What `name` is, the name looked up once and its entry queried once: kNone when neither it
  // nor a directory on its way exists, a symbolic link taken as what it leads to (kNone when
  // that is missing). A status query or directory read that fails for another reason answers
  // its failure code, `*status` then telling kNone.
  virtual int Status(const std::string& name, EntryStatus* status) = 0;
  // Status without the size.
  int Probe(const std::string& name, EntryKind* kind) {
    EntryStatus status;
    const int code = Status(name, &status);
    *kind = status.kind;
    return code;
  }
  // Which of `others` reaches the same file as `name` by any route: into `*found` the index of
  // the first that does, `others.size()` when none does. Two names reach the same file when
  // both exist with the same device and inode; when neither does, when they lie in the same
  // directory with the same last part, ignoring the case of ASCII letters (the file each would
  // create, a symbolic link that leads nowhere creating the file at its end). An empty name,
  // or one that holds a NUL, reaches no file. Each name is looked up once, `name` first, then
  // the others in order until one matches; a failing lookup answers its code. What `others`
  // reach may be kept from an earlier query until this file system creates, removes or renames
  // an entry (the program's own files, in the working directory it holds locked).
  virtual int FindSameFile(const std::string& name, const std::vector<std::string>& others,
                           std::size_t* found) = 0;
  // Takes an exclusive lock on the current directory without waiting, held until Unlock or
  // the end of the process; kLockViolation when another process holds it.
  virtual int LockWorkDirectory(FileHandle* handle) = 0;
  virtual void Unlock(FileHandle handle) = 0;
  // The path of the current directory, as the system names it, for messages; empty when it
  // cannot be told. Never a failure: nothing depends on it but the text of a diagnostic.
  virtual std::string WorkingDirectory() = 0;
  // Takes an exclusive advisory lock on the open file behind `handle` (one that other processes
  // honour only when they ask for it too), waiting a bounded time while another holder has it:
  // kLockViolation when it is still held then. Held until the handle is closed; another handle
  // on the same file, in this process or another, does not share it.
  virtual int LockFile(FileHandle handle) = 0;
};

}  // namespace veldan
