// The checked file layer: every operation the program makes on a file goes through here, and
// any failure becomes the I/O failure stop (an IoFailure throw naming the file, its role and
// the operation). Nothing is buffered here; callers write whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_system.h"
#include "support/io_failure.h"

namespace veldan {

class DiskFile {
 public:
  // Opens `name` in `mode`; throws IoFailure when the file system refuses.
  DiskFile(FileSystem& fs, std::string name, FileRole role, OpenMode mode);
  // Like the constructor, but a refusal answers nothing instead of stopping the run: for the
  // opens whose failure the program reports itself.
  static std::optional<DiskFile> OpenIfPossible(FileSystem& fs, std::string name, FileRole role,
                                                OpenMode mode);
  // Standard input, for the text files whose name is empty.
  static DiskFile StandardInput(FileSystem& fs, FileRole role);

  DiskFile(DiskFile&& other) noexcept;
  DiskFile& operator=(DiskFile&&) = delete;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  // Releases a file still open without a word; nothing is flushed.
  ~DiskFile();

  // Up to `size` bytes at `offset`; fewer only at the end of the file.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
  // Exactly `size` bytes at `offset`; a file that ends before is a read error (100).
  void ReadExactly(std::uint64_t offset, char* buffer, std::size_t size);
  void WriteAt(std::uint64_t offset, std::string_view data);
  // Appends `data` in one write at the end of the file as it is then (a file opened with
  // kAppend); `*range` says where it landed, and before a stop where the part written before
  // the failure landed (empty when none was).
  void Append(std::string_view data, AppendedRange* range);
  std::uint64_t Size();
  void Truncate(std::uint64_t size);
  void Sync();
  // Takes the exclusive advisory lock on the file, held until it is closed. A lock another
  // process still holds after the file system's wait is the I/O failure stop with code 33
  // (kLockViolation), for a DIR file with the reason "DIR file is locked by another process".
  void Lock();
  // After a failed append, on the way to the stop: cuts the file back to `range.start` and
  // syncs it, as far as the file system allows, but only while the file still ends where
  // `range` ends, so that no byte another process has appended since is ever cut away. A
  // refusal here is ignored, the first failure is the stop.
  enum class CutBack { kNothingToCut, kCut, kOthersAppended, kRefused };
  CutBack CutBackTo(const AppendedRange& range);
  void CopyPermissionsFrom(const std::string& model);
  // Closes the file; a failure the system reports only now is a stop too.
  void Close();

  const std::string& name() const { return name_; }
  FileRole role() const { return role_; }

 private:
  DiskFile(FileSystem& fs, std::string name, FileRole role);
  [[noreturn]] void Fail(int code, Operation operation) const;

  FileSystem* fs_;
  std::string name_;
  FileRole role_;
  FileHandle handle_ = -1;
  bool open_ = false;
};

// The run's exclusive lock on the current directory, released when it goes out of scope.
class WorkDirectoryLock {
 public:
  // Takes the lock; nothing when another process holds it. Any other refusal is the I/O
  // failure stop.
  static std::optional<WorkDirectoryLock> Take(FileSystem& fs);
  WorkDirectoryLock(WorkDirectoryLock&& other) noexcept;
  WorkDirectoryLock& operator=(WorkDirectoryLock&&) = delete;
  ~WorkDirectoryLock();

 private:
  WorkDirectoryLock(FileSystem& fs, FileHandle handle) : fs_(&fs), handle_(handle) {}
  FileSystem* fs_;
  FileHandle handle_;
  bool held_ = true;
};

// Removes `name` when there is such an entry, of whatever kind (a dangling link included).
void DeleteIfPresent(FileSystem& fs, const std::string& name, FileRole role);
// The index of the first of `others` that reaches the same file as `name` by any route, or
// `others.size()` when none does (see FileSystem::FindSameFile); a failing lookup is the I/O
// failure stop, naming `name`.
std::size_t FindSameFile(FileSystem& fs, const std::string& name,
                         const std::vector<std::string>& others, FileRole role);
// Puts the closed file `from` in place of `to` in one step.
void RenameFile(FileSystem& fs, const std::string& from, const std::string& to, FileRole role);
// Makes the entries of the directory holding `name` durable. A directory that cannot be opened
// for reading is a stop with code 5, like any other refusal; on a file system that does not
// sync directories there is nothing more to do, and the call returns.
void SyncDirectoryOf(FileSystem& fs, const std::string& name, FileRole role);
// Whether a directory was synced, and if not, why.
enum class DirectorySynced { kSynced, kNotReadable, kNotSupported };
// The same, but a directory that cannot be opened for reading, or one on a file system that
// does not sync directories, answers why it is not synced instead of stopping the run.
DirectorySynced SyncDirectoryIfPossible(FileSystem& fs, const std::string& name, FileRole role);

}  // namespace veldan
