// An in-memory file system for tests. It keeps, per file, what the program sees, what is
// durable (synced) and which 512-byte sectors were written since the last sync, and per
// directory the entries made durable by a directory sync, so that Crash() can rewind to what a
// power cut would leave. Names use "/" or "\"; "." is the current directory, which always
// exists; an empty name and one with a NUL reach no file, as on the machine (the contract test
// in tests/support/file_system_contract_test.cpp holds both to the same answers). Names are looked
// up as the machine's file system does (real_file_system.h): each part exactly first, then without
// regard to the case of ASCII letters (the first match in sorted order), a part that does not exist
// and all after it as written. A directory can be made unreadable: a lookup that needs its entries
// answers 5, and its sync kDirectoryNotReadable; the file system can be one that does not sync
// directories. Files open in append mode and the advisory file locks behave as on the machine: a
// lock is held by one handle and released by its close, and another process can hold one or append
// to a file.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/file_system.h"

namespace veldan {

enum class CrashKind {
  kDropUnsynced,    // files go back to their synced bytes
  kTornAppend,      // a random prefix of the unsynced tail survives, cut at a random byte
  kZeroFilledTail,  // the new length survives, filled with zero bytes
  kSectorSubset,    // any set of the sectors written since the last sync survives, each whole,
                    // with the old or the new length (a disk that reorders its writes)
};

class MemoryFileSystem : public FileSystem {
 public:
  // Test set-up: made durable at once. Parent directories are created as needed.
  void AddDirectory(const std::string& name);
  void SetFile(const std::string& name, const std::string& content);
  void SetStandardInput(std::string text) { stdin_ = std::move(text); }
  // Test inspection: the file a call of the program would reach under `name`, and the names
  // of all files as they are stored.
  bool HasFile(const std::string& name) const;
  std::string File(const std::string& name) const;
  std::vector<std::string> FileNames() const;
  unsigned Permissions(const std::string& name) const;
  void SetPermissions(const std::string& name, unsigned mode);
  // Whether the directory `name` can be read (listed); every directory can at first.
  void SetDirectoryReadable(const std::string& name, bool readable);
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // Another process holds the lock on the current directory.
  void HoldLockElsewhere(bool held) { locked_elsewhere_ = held; }
  bool locked() const { return locked_; }
  // Another process holds the advisory lock on the file `name` (which exists), or no longer.
  void HoldFileLockElsewhere(const std::string& name, bool held);
  // Whether a handle of this process holds the lock on the file `name`.
  bool FileLocked(const std::string& name) const;
  // Another process appends `bytes` to the existing file `name` without syncing them.
  void AppendElsewhere(const std::string& name, const std::string& bytes);
  // Every directory sync answers kDirectorySyncUnsupported and makes nothing durable.
  void SetDirectorySyncUnsupported(bool unsupported) { directory_sync_unsupported_ = unsupported; }

  // A power cut: every handle is gone and only durable state survives, as `kind` says.
  void Crash(CrashKind kind, std::uint32_t seed = 1);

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
  // Always "/": the in-memory tree has no place of its own.
  std::string WorkingDirectory() override { return "/"; }
  int LockFile(FileHandle handle) override;

 private:
  struct Inode {
    std::string data;
    std::string durable;
    std::set<std::uint64_t> dirty;  // sectors written or cut since the last sync
    unsigned mode = 0644;
  };
  struct OpenFile {
    int inode;  // -1: standard input
    bool writable;
    bool append = false;  // opened with kAppend
  };

  static std::string Normal(const std::string& name);
  // `name` with "/" separators and its "." and ".." parts resolved.
  static std::string Canonical(const std::string& name);
  static std::string ParentOf(const std::string& path);
  // The path `name` stands for, looked up as the machine does, into `path`; 0 or the code of a
  // lookup that needs the entries of an unreadable directory.
  int Resolve(const std::string& name, std::string* path) const;
  bool Exists(const std::string& path) const;
  // The inode of the file `name` reaches, or -1.
  int InodeOf(const std::string& name) const;
  bool DirectoryExists(const std::string& path) const;
  // Whether the resolved paths reach the same file, as FindSameFile compares two names.
  bool IsSameFile(const std::string& path_a, const std::string& path_b) const;
  static void MarkDirty(Inode& inode, std::uint64_t from, std::uint64_t to);
  static void CrashSectors(Inode& inode, std::mt19937& random);
  int MissingCode(const std::string& path) const;
  int NewInode();

  std::map<int, Inode> inodes_;
  std::map<std::string, int> entries_;          // what the program sees
  std::map<std::string, int> durable_entries_;  // what survives a crash
  std::set<std::string> directories_;
  std::set<std::string> unreadable_;  // directories that cannot be listed
  std::map<FileHandle, OpenFile> handles_;
  std::string stdin_;
  int next_inode_ = 1;
  bool locked_ = false;
  bool locked_elsewhere_ = false;
  std::map<int, FileHandle> file_locks_;  // by inode, the handle that holds its lock
  std::set<int> file_locks_elsewhere_;    // inodes whose lock another process holds
  bool directory_sync_unsupported_ = false;
  FileHandle next_handle_ = 3;
};

}  // namespace veldan
