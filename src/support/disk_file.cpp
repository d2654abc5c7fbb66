// The checked file layer.
#include "support/disk_file.h"

#include <utility>

namespace veldan {
namespace {

// Turns the number each FileSystem call answers into a normal return or an IoFailure throw. Fail
// adds the object's role and name to the code, and Stop maps the special answers before throwing;
// a few functions return chosen refusals as values instead. DiskFile and WorkDirectoryLock each
// own a handle while their flag, open_ or held_, is true. Moving hands that flag to the new
// object, so a handle is released by one owner only.
Operation OpenOperation(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead: return Operation::kOpenRead;
    case OpenMode::kReadWrite: return Operation::kOpenUpdate;
    case OpenMode::kCreate:
    case OpenMode::kCreateNew: return Operation::kCreate;
    case OpenMode::kOpenOrCreate:
    case OpenMode::kAppend: return Operation::kOpenAppend;
  }
  // The switch covers each enumerator, so only a value outside OpenMode gets here; the return
  // keeps the function from ending without a result.
  return Operation::kOpenRead;
}

// The I/O failure stop for an answer of the file system; its two answers that are not failure
// codes become code 5.
[[noreturn]] void Stop(int code, FileRole role, Operation operation, const std::string& name) {
  if (code == kNotRegularFile)
    ThrowIoFailure(kAccessDenied, role, operation, name, "not a regular file");
  // kDirectorySyncUnsupported is not mapped here, so the functions that sync directories must
  // filter it out before calling Stop.
  ThrowIoFailure(code == kDirectoryNotReadable ? kAccessDenied : code, role, operation, name);
}

}  // namespace

DiskFile::DiskFile(FileSystem& fs, std::string name, FileRole role)
    : fs_(&fs), name_(std::move(name)), role_(role) {}

DiskFile::DiskFile(FileSystem& fs, std::string name, FileRole role, OpenMode mode)
    : DiskFile(fs, std::move(name), role) {
  if (const int code = fs_->Open(name_, mode, &handle_))
    Fail(code, OpenOperation(mode));
  // Set only after a successful open. The delegated constructor has already completed the object,
  // so a throw from Fail above runs the destructor, which must find open_ false and leave handle_
  // alone.
  open_ = true;
}

std::optional<DiskFile> DiskFile::OpenIfPossible(FileSystem& fs, std::string name, FileRole role,
                                                 OpenMode mode) {
  DiskFile file(fs, std::move(name), role);
  // The parameter `name` has been moved from by now, so the open has to use file.name_.
  if (fs.Open(file.name_, mode, &file.handle_) != 0)
    return std::nullopt;
  file.open_ = true;
  // The optional is built by the move constructor, which clears open_ in the local; otherwise its
  // destructor would close the handle just returned.
  return file;
}

DiskFile DiskFile::StandardInput(FileSystem& fs, FileRole role) {
  DiskFile file(fs, std::string(), role);
  if (const int code = fs.OpenStandardInput(&file.handle_))
    file.Fail(code, Operation::kOpenRead);
  file.open_ = true;
  return file;
}

DiskFile::DiskFile(DiskFile&& other) noexcept
    : fs_(other.fs_),
      name_(std::move(other.name_)),
      role_(other.role_),
      handle_(other.handle_),
      open_(std::exchange(other.open_, false)) {}

DiskFile::~DiskFile() {
  // The answer of Close is dropped because a throw from a destructor would end the program;
  // callers that need to know call Close() themselves.
  if (open_)
    fs_->Close(handle_);
}

void DiskFile::Fail(int code, Operation operation) const { Stop(code, role_, operation, name_); }

std::size_t DiskFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t got = 0;
  if (const int code = fs_->Read(handle_, offset, buffer, size, &got))
    Fail(code, Operation::kRead);
  return got;
}

void DiskFile::ReadExactly(std::uint64_t offset, char* buffer, std::size_t size) {
  // ReadAt does not treat a short read as a failure. With 512 bytes asked for and 200 left it
  // returns 200, and the mismatch becomes code 100 here.
  if (ReadAt(offset, buffer, size) != size)
    Fail(kDiskReadError, Operation::kRead);
}

void DiskFile::WriteAt(std::uint64_t offset, std::string_view data) {
  if (const int code = fs_->Write(handle_, offset, data.data(), data.size())) {
    Fail(code, Operation::kWrite);
  }
}

std::uint64_t DiskFile::Size() {
  std::uint64_t size = 0;
  if (const int code = fs_->Size(handle_, &size))
    Fail(code, Operation::kSize);
  return size;
}

void DiskFile::Truncate(std::uint64_t size) {
  if (const int code = fs_->Truncate(handle_, size))
    Fail(code, Operation::kTruncate);
}

void DiskFile::Sync() {
  if (const int code = fs_->Sync(handle_))
    Fail(code, Operation::kSync);
}

void DiskFile::Append(std::string_view data, AppendedRange* range) {
  // `*range` is filled before Fail throws, so a caller that catches the failure can still hand it
  // to CutBackTo.
  if (const int code = fs_->Append(handle_, data.data(), data.size(), range))
    Fail(code, Operation::kWrite);
}

void DiskFile::Lock() {
  const int code = fs_->LockFile(handle_);
  if (code == kLockViolation) {
    ThrowIoFailure(code, role_, Operation::kLock, name_,
                   role_ == FileRole::kDirFile ? "DIR file is locked by another process"
                                               : "file is locked by another process");
  }
  if (code != 0)
    Fail(code, Operation::kLock);
}

DiskFile::CutBack DiskFile::CutBackTo(const AppendedRange& range) {
  if (range.start == range.end)
    return CutBack::kNothingToCut;
  std::uint64_t size = 0;
  // Calls fs_ directly, since Size() and Truncate() would throw and hide the append failure being
  // handled.
  if (fs_->Size(handle_, &size) != 0)
    return CutBack::kRefused;
  // Another writer's bytes behind this run's: cutting would take them away too.
  if (size != range.end)
    return CutBack::kOthersAppended;
  // With a range of 1000 to 1040 and a size of 1040, the file goes back to 1000; a size of 1100
  // has already returned above.
  if (fs_->Truncate(handle_, range.start) != 0)
    return CutBack::kRefused;
  fs_->Sync(handle_);
  return CutBack::kCut;
}

void DiskFile::CopyPermissionsFrom(const std::string& model) {
  if (const int code = fs_->CopyPermissions(model, handle_))
    Fail(code, Operation::kPermissions);
}

void DiskFile::Close() {
  // Cleared first because the file system releases the handle whatever it answers: if Fail throws,
  // the destructor must not close it a second time.
  open_ = false;
  if (const int code = fs_->Close(handle_))
    Fail(code, Operation::kClose);
}

std::optional<WorkDirectoryLock> WorkDirectoryLock::Take(FileSystem& fs) {
  FileHandle handle = -1;
  const int code = fs.LockWorkDirectory(&handle);
  if (code == kLockViolation)
    return std::nullopt;
  // The lock has no file name of its own, so "." stands for the current directory in the failure.
  if (code != 0)
    Stop(code, FileRole::kWorkDirectory, Operation::kLock, ".");
  return WorkDirectoryLock(fs, handle);
}

WorkDirectoryLock::WorkDirectoryLock(WorkDirectoryLock&& other) noexcept
    : fs_(other.fs_), handle_(other.handle_), held_(std::exchange(other.held_, false)) {}

WorkDirectoryLock::~WorkDirectoryLock() {
  if (held_)
    fs_->Unlock(handle_);
}

void DeleteIfPresent(FileSystem& fs, const std::string& name, FileRole role) {
  const int code = fs.Remove(name);
  // Only code 2 counts as already gone; a missing directory on the way, code 3, still stops the
  // run.
  if (code != 0 && code != kFileNotFound)
    Stop(code, role, Operation::kDelete, name);
}

std::size_t FindSameFile(FileSystem& fs, const std::string& name,
                         const std::vector<std::string>& others, FileRole role) {
  std::size_t found = others.size();
  if (const int code = fs.FindSameFile(name, others, &found))
    Stop(code, role, Operation::kLookUp, name);
  return found;
}

void RenameFile(FileSystem& fs, const std::string& from, const std::string& to, FileRole role) {
  if (const int code = fs.Rename(from, to))
    Stop(code, role, Operation::kRename, from);
}

void SyncDirectoryOf(FileSystem& fs, const std::string& name, FileRole role) {
  const int code = fs.SyncDirectory(name);
  if (code != 0 && code != kDirectorySyncUnsupported)
    Stop(code, role, Operation::kSyncDirectory, name);
}

DirectorySynced SyncDirectoryIfPossible(FileSystem& fs, const std::string& name, FileRole role) {
  const int code = fs.SyncDirectory(name);
  // Both special answers are tested before Stop, which would turn kDirectoryNotReadable into code
  // 5 and throw.
  if (code == kDirectoryNotReadable)
    return DirectorySynced::kNotReadable;
  if (code == kDirectorySyncUnsupported)
    return DirectorySynced::kNotSupported;
  if (code != 0)
    Stop(code, role, Operation::kSyncDirectory, name);
  return DirectorySynced::kSynced;
}

}  // namespace veldan
