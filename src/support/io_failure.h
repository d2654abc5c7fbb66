// The I/O failure stop: a failing file operation ends the run at once, from any depth. It is
// raised only through ThrowIoFailure (by the checked file layer, and by the callers above it
// that refuse an operation themselves) and caught once, in RunProgram, which prints
// "Runtime error CCC at SSSS:OOOO." and ends the run with the failure code as exit status (the
// one other catch is around the log lines that record the stop: their failure is ignored; the
// build catches it only to remove its new files, and passes it on).
// SSSS names the file (its role in the run) and OOOO the operation, so a location reads the
// same in every build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldan {

enum class FileRole : std::uint16_t {
  kLog = 1,
  kConfiguration = 2,
  kCdromConfiguration = 3,
  kListing = 4,
  kDirFile = 5,
  kDatabase = 6,       // veldan.dat
  kDescriptions = 7,   // veldan.msg
  kPackFile = 8,       // veldan.tmp
  kWorkDirectory = 9,  // the current directory, for the run lock
};

enum class Operation : std::uint16_t {
  kOpenRead = 1,
  kCreate = 2,
  kOpenAppend = 3,
  kOpenUpdate = 4,
  kRead = 5,
  kWrite = 6,
  kSize = 7,
  kTruncate = 8,
  kSync = 9,
  kClose = 10,
  kDelete = 11,
  kRename = 12,
  kSyncDirectory = 13,
  kPermissions = 14,
  kLock = 15,
  kLookUp = 16,  // a status query, a directory read or a same-file query
};

struct IoFailure {
  int code;
  FileRole role;
  Operation operation;
  std::string file;
  // What the diagnostic says went wrong; empty: the text of the code.
  std::string reason = {};

  // "SSSS:OOOO" in upper-case hexadecimal.
  std::string Location() const;
  // "Runtime error 002 at 0002:0001."
  std::string RuntimeErrorLine() const;
  // "cannot open VELDAN.CFG for reading: file not found"
  std::string Reason() const;
  // "veldan: " and the reason.
  std::string Diagnostic() const;
  // Adds `more` behind what went wrong ("...: disk write error" and `more`).
  void AddToReason(std::string_view more);
};

[[noreturn]] void ThrowIoFailure(int code, FileRole role, Operation operation,
                                 const std::string& file, const std::string& reason = {});

}  // namespace veldan
