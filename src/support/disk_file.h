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
  std::uint64_t Size();
  void Truncate(std::uint64_t size);
  void Sync();
  // After a failed write, on the way to the stop: cuts the file back to `size` and syncs it, as
  // far as the file system allows; a refusal here is ignored, the first failure is the stop.
  void CutBackTo(std::uint64_t size);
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
// for reading is a stop with code 5, like any other refusal.
void SyncDirectoryOf(FileSystem& fs, const std::string& name, FileRole role);
// The same, but a directory that cannot be opened for reading answers false (it is not synced)
// instead of stopping the run; true once the directory is synced.
bool SyncDirectoryIfReadable(FileSystem& fs, const std::string& name, FileRole role);

}  // namespace veldan
