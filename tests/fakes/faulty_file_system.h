// A wrapper over any file system that numbers every call, keeps a trace of them, and fails a
// chosen call: once, as a half-done write, from that call on, or as the death of the process
// (ProcessDeath, which nothing in the program catches; a death at a close made by a destructor
// would end the test binary, so the program closes its files explicitly). The call to fail is
// chosen by its number or by its operation and name. Before each call that takes a name, the
// lookup of that name is a call of its own ("lookup NAME", one per name): failed, the call
// answers its code without reaching the file system, as the machine's does when a directory
// read or status query on the way fails. The lookups are those the machine's file system makes:
// none for an empty name or one with a NUL (answered without a look at the disk), and for a
// same-file query those of RealFileSystem::FindSameFile (see there).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_system.h"

namespace veldan {

// The process dies in the middle of a file call.
struct ProcessDeath {};

enum class FaultKind {
  kOnce,        // call k answers the code; later calls work
  kHalfWrite,   // call k, a write, puts half its bytes down and answers the code
  kFromThenOn,  // call k and every later call answer the code
  kDeath,       // call k throws ProcessDeath before doing anything
};

class FaultyFileSystem : public FileSystem {
 public:
  struct Call {
    // "lookup", "open-read", "write" (an Append too), "size", "truncate", "sync", "lock", ...
    std::string operation;
    std::string name;  // the file's name, also for calls made on a handle
  };

  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Fails call number `k` (1 = the first call) with `code` as `kind` says; 0 fails none.
  void FailCall(int k, int code, FaultKind kind = FaultKind::kOnce);
  // Fails the `occurrence`-th call (1 = the first) whose operation and name are these, as
  // FailCall fails a call by its number.
  void FailOn(const std::string& operation, const std::string& name, int code,
              FaultKind kind = FaultKind::kOnce, int occurrence = 1);
  // Runs `hook` when call number `k` begins, before it is failed or passed on (such as a signal
  // that comes in the middle of the run).
  void BeforeCall(int k, std::function<void()> hook) {
    hook_at_ = k;
    hook_ = std::move(hook);
  }
  const std::vector<Call>& trace() const { return trace_; }
  int calls() const { return static_cast<int>(trace_.size()); }
  // How many calls answered a failure code, and the number of the first (0: none).
  int failures() const { return failures_; }
  int first_failure() const { return first_failure_; }
  // Calls other than a close made after the death of the process: a dead process makes none
  // (the closes are the system releasing its files).
  int calls_after_death() const { return calls_after_death_; }
  // The calls of the trace as "operation name" lines.
  std::vector<std::string> TraceLines() const;

  int Open(const std::string& name, OpenMode mode, FileHandle* handle) override;
  int OpenStandardInput(FileHandle* handle) override;
  int Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size) override;
  // Half done, it appends half the bytes, `*range` holding them.
  int Append(FileHandle handle, const char* data, std::size_t size, AppendedRange* range) override;
  int Size(FileHandle handle, std::uint64_t* size) override;
  int Truncate(FileHandle handle, std::uint64_t size) override;
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& name) override;
  int CopyPermissions(const std::string& model, FileHandle handle) override;
  // "probe", Probe too (it asks Status).
  int Status(const std::string& name, EntryStatus* status) override;
  // "lookup" of `name` and then of each of `others` up to the first that reaches the same file,
  // except those looked up since the last create, remove or rename; then one "same-file" call.
  int FindSameFile(const std::string& name, const std::vector<std::string>& others,
                   std::size_t* found) override;
  int LockWorkDirectory(FileHandle* handle) override;
  void Unlock(FileHandle handle) override;
  // Passed on, neither counted nor failed: it is no file call.
  std::string WorkingDirectory() override { return inner_.WorkingDirectory(); }
  int LockFile(FileHandle handle) override;

 private:
  // Records the call; answers the code it must fail with, or 0.
  int Enter(const std::string& operation, const std::string& name);
  // Records the lookup of `name` and then the call; answers the code of the first that fails.
  int EnterNamed(const std::string& operation, const std::string& name);
  std::string NameOf(FileHandle handle) const;
  // The lookup of `name`, when the machine's file system makes one.
  int EnterLookup(const std::string& name);
  // After a call that may have made or removed an entry: the names of same-file queries are
  // looked up again.
  void Changed(int code);

  FileSystem& inner_;
  std::vector<Call> trace_;
  std::vector<std::pair<FileHandle, std::string>> names_;
  struct NamedFault {
    std::string operation;
    std::string name;
    int code = 0;
    FaultKind kind = FaultKind::kOnce;
    int left = 0;  // calls of that operation and name still to pass; 0: none armed
  } named_;
  std::vector<std::string> looked_up_others_;
  int fail_at_ = 0;
  int hook_at_ = 0;
  std::function<void()> hook_;
  int fail_code_ = 0;
  FaultKind fail_kind_ = FaultKind::kOnce;
  int failures_ = 0;
  int first_failure_ = 0;
  bool dead_ = false;
  int calls_after_death_ = 0;
};

// The number (from 1) of the `nth` call `operation` on `name` in the trace of `fs`, or 0.
int CallNumber(const FaultyFileSystem& fs, std::string_view operation, std::string_view name,
               int nth = 1);
// The same in `trace`, the lines of a TraceLines().
int CallNumber(const std::vector<std::string>& trace, std::string_view operation,
               std::string_view name, int nth = 1);

// Keeps the trace of `faulty` in `trace` (as TraceLines()) when it goes out of scope, whether the
// calls ended normally or by an exception.
struct KeepTrace {
  const FaultyFileSystem& faulty;
  std::vector<std::string>& trace;
  ~KeepTrace() { trace = faulty.TraceLines(); }
};

}  // namespace veldan
