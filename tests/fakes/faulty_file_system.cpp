// The fault wrapper.
#include "fakes/faulty_file_system.h"

#include <algorithm>

#include "support/text_helpers.h"

namespace veldan {

// Holds one fault at a time: a new setting replaces the last. Calls are numbered from 1, and k = 0
// turns failing off. The code must not be 0, since the wrappers take 0 from Enter as leave to go
// on to the inner file system.
void FaultyFileSystem::FailCall(int k, int code, FaultKind kind) {
  fail_at_ = k;
  fail_code_ = code;
  fail_kind_ = kind;
}

// Only matching calls made from now on count towards the occurrence. The fault set by FailCall
// stays in force until the countdown ends, and is then replaced.
void FaultyFileSystem::FailOn(const std::string& operation, const std::string& name, int code,
                              FaultKind kind, int occurrence) {
  named_ = {operation, name, code, kind, occurrence};
}

int CallNumber(const FaultyFileSystem& fs, std::string_view operation, std::string_view name,
               int nth) {
  for (int i = 0; i < fs.calls(); ++i) {
    const FaultyFileSystem::Call& call = fs.trace()[static_cast<std::size_t>(i)];
    // nth drops only when operation and name both match, so it reaches 0 at the nth match. The
    // result is 1-based, ready for FailCall; 0 means there were too few matches.
    if (call.operation == operation && call.name == name && --nth == 0)
      return i + 1;
  }
  return 0;
}

int CallNumber(const std::vector<std::string>& trace, std::string_view operation,
               std::string_view name, int nth) {
  // Must build the same text as TraceLines, operation, space, name, or nothing will match.
  const std::string line = std::string(operation) + " " + std::string(name);
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] == line && --nth == 0)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

std::vector<std::string> FaultyFileSystem::TraceLines() const {
  std::vector<std::string> lines;
  for (const Call& call : trace_) lines.push_back(call.operation + " " + call.name);
  return lines;
}

// Numbers a call and decides its fate before the inner file system is touched. The call is
// recorded first, so failed calls are in the trace and take up a number too.
int FaultyFileSystem::Enter(const std::string& operation, const std::string& name) {
  trace_.push_back({operation, name});
  const int number = calls();
  // The count drops on matching calls alone and fires once. With occurrence 2, the first match
  // leaves 1; the second leaves 0 and makes FailCall aim at this very call, which the tests below
  // then fail.
  if (named_.left > 0 && operation == named_.operation && name == named_.name &&
      --named_.left == 0) {
    FailCall(number, named_.code, named_.kind);
  }
  // Runs before the fault tests, so a fault set by the hook can still hit this call.
  if (number == hook_at_ && hook_)
    hook_();
  // Later calls are counted, not refused. A close is left out, because handles may be closed while
  // ProcessDeath unwinds. The dying call itself is not counted, as dead_ is set below.
  if (dead_ && operation != "close")
    ++calls_after_death_;
  if (fail_at_ == 0)
    return 0;
  if (number == fail_at_ && fail_kind_ == FaultKind::kDeath) {
    dead_ = true;
    throw ProcessDeath{};
  }
  // With fail_at_ at 5, kFromThenOn fails calls 5, 6, 7 and so on; the other kinds that reach here
  // fail call 5 alone.
  if (number == fail_at_ || (fail_kind_ == FaultKind::kFromThenOn && number > fail_at_)) {
    if (failures_++ == 0)
      first_failure_ = number;
    return fail_code_;
  }
  return 0;
}

// An empty name, or one with a NUL in it, leaves no lookup in the trace and so uses up no number.
int FaultyFileSystem::EnterLookup(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos)
    return 0;
  return Enter("lookup", name);
}

// One operation on a usable name takes two numbers: "lookup a", then for example "remove a". If
// the lookup fails, the operation itself is never recorded.
int FaultyFileSystem::EnterNamed(const std::string& operation, const std::string& name) {
  if (const int code = EnterLookup(name))
    return code;
  return Enter(operation, name);
}

// After a successful change a name may lead to another file, so FindSameFile has to look up the
// others afresh. A failed change keeps what is remembered.
void FaultyFileSystem::Changed(int code) {
  if (code == 0)
    looked_up_others_.clear();
}

std::string FaultyFileSystem::NameOf(FileHandle handle) const {
  for (const auto& [known, name] : names_) {
    if (known == handle)
      return name;
  }
  return "?";
}

int FaultyFileSystem::Open(const std::string& name, OpenMode mode, FileHandle* handle) {
  // Indexed by the value of OpenMode, so the order here must follow the enum.
  static const char* const kModes[] = {"open-read",  "open-update",    "create",
                                       "create-new", "open-or-create", "open-append"};
  if (const int code = EnterNamed(kModes[static_cast<int>(mode)], name))
    return code;
  const int code = inner_.Open(name, mode, handle);
  // Later calls carry only the handle; this entry lets NameOf give them a name in the trace.
  if (code == 0)
    names_.emplace_back(*handle, name);
  if (mode != OpenMode::kRead && mode != OpenMode::kReadWrite)
    Changed(code);
  return code;
}

// There is no path to look up, so this takes one number, and the trace holds it under an empty
// name.
int FaultyFileSystem::OpenStandardInput(FileHandle* handle) {
  if (const int code = Enter("open-read", ""))
    return code;
  const int code = inner_.OpenStandardInput(handle);
  if (code == 0)
    names_.emplace_back(*handle, "");
  return code;
}

int FaultyFileSystem::Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t* got) {
  if (const int code = Enter("read", NameOf(handle)))
    return code;
  return inner_.Read(handle, offset, buffer, size, got);
}

int FaultyFileSystem::Write(FileHandle handle, std::uint64_t offset, const char* data,
                            std::size_t size) {
  if (const int code = Enter("write", NameOf(handle))) {
    // Half the data reaches the file, rounded down (3 bytes of 7), yet the caller still gets the
    // fault's code.
    if (fail_kind_ == FaultKind::kHalfWrite && calls() == fail_at_) {
      inner_.Write(handle, offset, data, size / 2);
    }
    return code;
  }
  return inner_.Write(handle, offset, data, size);
}

int FaultyFileSystem::Append(FileHandle handle, const char* data, std::size_t size,
                             AppendedRange* range) {
  *range = {};
  if (const int code = Enter("write", NameOf(handle))) {
    if (fail_kind_ == FaultKind::kHalfWrite && calls() == fail_at_) {
      // The range goes along with the half append, so the caller may learn of the part written
      // although the call fails.
      inner_.Append(handle, data, size / 2, range);
    }
    return code;
  }
  return inner_.Append(handle, data, size, range);
}

int FaultyFileSystem::Size(FileHandle handle, std::uint64_t* size) {
  if (const int code = Enter("size", NameOf(handle)))
    return code;
  return inner_.Size(handle, size);
}

int FaultyFileSystem::Truncate(FileHandle handle, std::uint64_t size) {
  if (const int code = Enter("truncate", NameOf(handle)))
    return code;
  return inner_.Truncate(handle, size);
}

int FaultyFileSystem::Sync(FileHandle handle) {
  if (const int code = Enter("sync", NameOf(handle)))
    return code;
  return inner_.Sync(handle);
}

int FaultyFileSystem::Close(FileHandle handle) {
  // Must be read before the entry is erased, or the trace would show "?".
  const std::string name = NameOf(handle);
  names_.erase(std::remove_if(names_.begin(), names_.end(),
                              [&](const auto& entry) { return entry.first == handle; }),
               names_.end());
  int code = 0;
  try {
    code = Enter("close", name);
  } catch (const ProcessDeath&) {
    // The system releases the files of a dead process, and their locks with them.
    inner_.Close(handle);
    throw;
  }
  // A failed close still releases the handle, as on a real system.
  const int inner_code = inner_.Close(handle);
  // The injected code wins over the inner one.
  return code != 0 ? code : inner_code;
}

int FaultyFileSystem::Remove(const std::string& name) {
  if (const int code = EnterNamed("remove", name))
    return code;
  const int code = inner_.Remove(name);
  Changed(code);
  return code;
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // A NUL in either name drops both lookups, where EnterLookup alone would skip just the bad one.
  // Otherwise a rename takes three numbers: "lookup a", "lookup b", "rename a b".
  const bool looked_up = from.find('\0') == std::string::npos && to.find('\0') == std::string::npos;
  for (const std::string* name : {&from, &to}) {
    if (const int code = looked_up ? EnterLookup(*name) : 0)
      return code;
  }
  if (const int code = Enter("rename", from + " " + to))
    return code;
  const int code = inner_.Rename(from, to);
  Changed(code);
  return code;
}

int FaultyFileSystem::SyncDirectory(const std::string& name) {
  // The machine looks up the directory part of the name only.
  if (const std::string written = DirectoryPartOf(name); !written.empty()) {
    if (const int code = EnterLookup(written))
      return code;
  }
  if (const int code = Enter("sync-directory", name))
    return code;
  return inner_.SyncDirectory(name);
}

int FaultyFileSystem::CopyPermissions(const std::string& model, FileHandle handle) {
  if (const int code = EnterLookup(model))
    return code;
  // Traced under the name of the handle's file; the model appears only in the lookup before it.
  if (const int code = Enter("permissions", NameOf(handle)))
    return code;
  return inner_.CopyPermissions(model, handle);
}

int FaultyFileSystem::Status(const std::string& name, EntryStatus* status) {
  *status = {};
  if (const int code = EnterNamed("probe", name))
    return code;
  return inner_.Status(name, status);
}

int FaultyFileSystem::FindSameFile(const std::string& name, const std::vector<std::string>& others,
                                   std::size_t* found) {
  // The answer first, to know where the machine's query stops; the query changes nothing.
  const int answer = inner_.FindSameFile(name, others, found);
  const bool looks = !name.empty() && name.find('\0') == std::string::npos;
  if (const int code = looks ? EnterLookup(name) : 0)
    return code;
  std::string names = name;
  for (const std::string& other : others) names += " " + other;
  // Stops after the index in *found: with others a, b, c and *found = 1, c is not looked up.
  // Others already looked up since the last change are skipped, so the same query can take fewer
  // numbers the second time.
  for (std::size_t i = 0; looks && i < others.size() && i <= *found; ++i) {
    const std::string& other = others[i];
    if (std::find(looked_up_others_.begin(), looked_up_others_.end(), other) !=
        looked_up_others_.end())
      continue;
    if (const int code = EnterLookup(other))
      return code;
    // Reached only when the lookup did not fail, so a failed one is tried again next time.
    looked_up_others_.push_back(other);
  }
  if (const int code = Enter("same-file", names))
    return code;
  return answer;
}

// The handle is not added to names_, so NameOf does not learn it here.
int FaultyFileSystem::LockWorkDirectory(FileHandle* handle) {
  if (const int code = Enter("lock", "."))
    return code;
  return inner_.LockWorkDirectory(handle);
}

// Shares the operation "lock" with LockWorkDirectory; in the trace only the name, here that of the
// file, tells them apart.
int FaultyFileSystem::LockFile(FileHandle handle) {
  if (const int code = Enter("lock", NameOf(handle)))
    return code;
  return inner_.LockFile(handle);
}

// Not numbered: it runs while a stop unwinds and must not fail.
void FaultyFileSystem::Unlock(FileHandle handle) { inner_.Unlock(handle); }

}  // namespace veldan
