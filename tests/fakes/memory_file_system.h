// An in-memory file system for tests. It keeps, per file, what the program sees and what is
// durable (synced), and per directory the entries made durable by a directory sync, so that
// Crash() can rewind to what a power cut would leave. Names use "/" or "\"; "" is the current
// directory, which always exists.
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
  kDropUnsynced,   // files go back to their synced bytes
  kTornAppend,     // a random prefix of the unsynced tail survives, cut at a random byte
  kZeroFilledTail  // the new length survives, filled with zero bytes
};

class MemoryFileSystem : public FileSystem {
 public:
  // Test set-up: made durable at once. Parent directories are created as needed.
  void AddDirectory(const std::string& name);
  void SetFile(const std::string& name, const std::string& content);
  void SetStandardInput(std::string text) { stdin_ = std::move(text); }
  // Test inspection.
  bool HasFile(const std::string& name) const;
  std::string File(const std::string& name) const;
  std::vector<std::string> FileNames() const;
  unsigned Permissions(const std::string& name) const;
  void SetPermissions(const std::string& name, unsigned mode);
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // Another process holds the lock on the current directory.
  void HoldLockElsewhere(bool held) { locked_elsewhere_ = held; }
  bool locked() const { return locked_; }

  // A power cut: every handle is gone and only durable state survives, as `kind` says.
  void Crash(CrashKind kind, std::uint32_t seed = 1);

  int Open(const std::string& name, OpenMode mode, FileHandle* handle) override;
  int OpenStandardInput(FileHandle* handle) override;
  int Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size) override;
  int Size(FileHandle handle, std::uint64_t* size) override;
  int Truncate(FileHandle handle, std::uint64_t size) override;
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& name) override;
  int CopyPermissions(const std::string& model, FileHandle handle) override;
  int Probe(const std::string& name, EntryKind* kind) override;
  int SameFile(const std::string& a, const std::string& b, bool* same) override;
  int LockWorkDirectory(FileHandle* handle) override;
  void Unlock(FileHandle handle) override;

 private:
  struct Inode {
    std::string data;
    std::string durable;
    unsigned mode = 0644;
  };
  struct OpenFile {
    int inode;  // -1: standard input
    bool writable;
  };

  static std::string Normal(const std::string& name);
  // `name` with "." and ".." parts resolved, for same-file queries.
  static std::string Canonical(const std::string& name);
  static std::string ParentOf(const std::string& path);
  bool DirectoryExists(const std::string& path) const;
  int MissingCode(const std::string& path) const;
  int NewInode();

  std::map<int, Inode> inodes_;
  std::map<std::string, int> entries_;          // what the program sees
  std::map<std::string, int> durable_entries_;  // what survives a crash
  std::set<std::string> directories_;
  std::map<FileHandle, OpenFile> handles_;
  std::string stdin_;
  int next_inode_ = 1;
  bool locked_ = false;
  bool locked_elsewhere_ = false;
  FileHandle next_handle_ = 3;
};

}  // namespace veldan
