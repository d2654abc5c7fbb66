// Texts of the I/O failure stop.
#include "support/io_failure.h"

#include <cstdio>

#include "support/error_texts.h"
#include "support/file_system.h"

namespace veldan {
namespace {

// The mask keeps the low 16 bits, so the result has exactly four digits and fits the buffer: 12
// gives "000C".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// An empty `file` stands for standard input, whatever the operation.
std::string Phrase(Operation operation, const std::string& file) {
  const std::string name = file.empty() ? std::string("standard input") : file;
  switch (operation) {
    case Operation::kOpenRead: return "cannot open " + name + " for reading";
    case Operation::kCreate: return "cannot create " + name;
    case Operation::kOpenAppend: return "cannot open " + name + " for appending";
    case Operation::kOpenUpdate: return "cannot open " + name + " for updating";
    case Operation::kRead: return "cannot read " + name;
    case Operation::kWrite: return "cannot write " + name;
    case Operation::kSize: return "cannot take the size of " + name;
    case Operation::kTruncate: return "cannot cut " + name;
    case Operation::kSync: return "cannot sync " + name + " to disk";
    case Operation::kClose: return "cannot close " + name;
    case Operation::kDelete: return "cannot delete " + name;
    case Operation::kRename: return "cannot rename " + name;
    case Operation::kSyncDirectory: return "cannot sync the directory of " + name + " to disk";
    case Operation::kPermissions: return "cannot set the permissions of " + name;
    case Operation::kLock: return "cannot lock " + name;
    case Operation::kLookUp: return "cannot look up " + name;
  }
  // Reached only by a value outside the enumerators; a new one without its own case would end up
  // here too.
  return "cannot use " + name;
}

// The error texts' table lacks the run time's 105, which the failure stop can carry.
std::string FailureText(int code) {
  return code == kFileNotOpenForOutput ? std::string("file not open for output")
                                       : std::string(ErrorText(code));
}

}  // namespace

// Role first, then operation: kPackFile (8) with kRename (12) gives "0008:000C".
std::string IoFailure::Location() const {
  return Hex4(static_cast<unsigned>(role)) + ":" + Hex4(static_cast<unsigned>(operation));
}

std::string IoFailure::RuntimeErrorLine() const {
  char digits[16];
  // Pads to at least three digits, so 5 becomes "005"; a longer code is printed whole.
  std::snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at " + Location() + ".";
}

// A given reason replaces the code's text, and the code itself then shows only in
// RuntimeErrorLine.
std::string IoFailure::Reason() const {
  return Phrase(operation, file) + ": " + (reason.empty() ? FailureText(code) : reason);
}

std::string IoFailure::Diagnostic() const { return "veldan: " + Reason(); }

// An empty reason is first filled with the code's text, since Reason would otherwise print `more`
// alone. No separator is put in, so `more` must bring its own.
void IoFailure::AddToReason(std::string_view more) {
  reason = (reason.empty() ? FailureText(code) : reason) + std::string(more);
}

void ThrowIoFailure(int code, FileRole role, Operation operation, const std::string& file,
                    const std::string& reason) {
  // The values follow the field order of IoFailure; `file` and `reason` are both strings, so
  // swapping them would still compile.
  throw IoFailure{code, role, operation, file, reason};
}

}  // namespace veldan
