// The door to the file system. Every call answers 0 or a failure code in the run time's
// numbering (2 file not found, 3 path not found, 5 access denied, 100 read error, 101 write
// error, 150 write protected, ...); nothing here throws. The program reaches it only through
// the checked layer in disk_file.h, which turns a failure code into the I/O failure stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldan {

using FileHandle = int;

// The answer of LockWorkDirectory when another process holds the lock (a lock violation).
inline constexpr int kLockViolation = 33;

enum class OpenMode {
  kRead,          // an existing file, reading only
  kReadWrite,     // an existing file, reading and writing
  kCreate,        // a new empty file, replacing an existing one
  kCreateNew,     // a new empty file; an existing one is a failure (5)
  kOpenOrCreate,  // an existing file as it is, or a new empty one; never truncates
};

enum class EntryKind { kNone, kFile, kDirectory, kOther };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& name, OpenMode mode, FileHandle* handle) = 0;
  // Standard input, readable with Read at increasing offsets.
  virtual int OpenStandardInput(FileHandle* handle) = 0;
  // Reads up to `size` bytes at `offset`; `*got` below `size` means the end of the file.
  virtual int Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                   std::size_t* got) = 0;
  // Writes all `size` bytes at `offset`, growing the file as needed.
  virtual int Write(FileHandle handle, std::uint64_t offset, const char* data,
                    std::size_t size) = 0;
  virtual int Size(FileHandle handle, std::uint64_t* size) = 0;
  virtual int Truncate(FileHandle handle, std::uint64_t size) = 0;
  // Makes what was written durable.
  virtual int Sync(FileHandle handle) = 0;
  // Releases the handle, whatever the answer.
  virtual int Close(FileHandle handle) = 0;
  virtual int Remove(const std::string& name) = 0;
  // Puts `from` in place of `to` in one step; an existing `to` is replaced.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory entries of the directory that holds `name` durable.
  virtual int SyncDirectory(const std::string& name) = 0;
  // Gives the file behind `handle` the permission bits of the file `model`.
  virtual int CopyPermissions(const std::string& model, FileHandle handle) = 0;
  // What `name` is; never fails (an unusable name is kNone).
  virtual EntryKind Probe(const std::string& name) = 0;
  // Takes an exclusive lock on the current directory without waiting, held until Unlock or
  // the end of the process; kLockViolation when another process holds it.
  virtual int LockWorkDirectory(FileHandle* handle) = 0;
  virtual void Unlock(FileHandle handle) = 0;
};

}  // namespace veldan
