// The file system of the machine (POSIX). Names may use "\" as well as "/" between
// directories; each part of a name is matched exactly first, otherwise without regard to the
// case of ASCII letters, and a last part that does not exist is created as written. Names are
// never shortened. A directory read or status query of that lookup that fails for a reason
// other than "does not exist" makes the call answer its failure code. The names of a directory,
// read to match a part in another case, are kept for the run in one index (name_lookup.h): a
// match found there is used once a status query shows it is still there; a part it does not
// match has the directory read again only when the directory's modification time shows a
// change since it was read (a part of at most four letters is then looked for by a status query
// of each way of writing it instead). Names holding a NUL answer 2 before any lookup.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/file_system.h"
#include "support/name_lookup.h"

namespace veldan {

class RealFileSystem : public FileSystem {
 public:
  // How long LockFile waits for another holder of a file's lock.
  static constexpr std::chrono::milliseconds kLockWait{10000};
  explicit RealFileSystem(std::chrono::milliseconds lock_wait = kLockWait)
      : lock_wait_(lock_wait) {}

  int Open(const std::string& name, OpenMode mode, FileHandle* handle) override;
  int OpenStandardInput(FileHandle* handle) override;
  int Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size) override;
  int Append(FileHandle handle, const char* data, std::size_t size, AppendedRange* range) override;
  int Size(FileHandle handle, std::uint64_t* size) override;
  int Truncate(FileHandle handle, std::uint64_t size) override;
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& name) override;
  int CopyPermissions(const std::string& model, FileHandle handle) override;
  int Status(const std::string& name, EntryStatus* status) override;
  int FindSameFile(const std::string& name, const std::vector<std::string>& others,
                   std::size_t* found) override;
  int LockWorkDirectory(FileHandle* handle) override;
  void Unlock(FileHandle handle) override;
  std::string WorkingDirectory() override;
  int LockFile(FileHandle handle) override;

  // How many times a directory was read to match a name in another case, for tests.
  int directory_reads() const { return lookup_.directory_reads(); }

 private:
  // The path `name` stands for through the run's index of directory names.
  int ResolvePath(const std::string& name, std::string* path);

  NameLookup lookup_;
  std::chrono::milliseconds lock_wait_;
};

}  // namespace veldan
