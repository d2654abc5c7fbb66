// The file probe.
#include "support/file_probe.h"

namespace veldan {

// Both functions answer an empty name without a query and accept only EntryKind::kFile. A missing
// name arrives as kNone with code 0, so it does not throw.
bool FileExists(FileSystem& fs, const std::string& name, FileRole role) {
  if (name.empty())
    return false;
  EntryKind kind = EntryKind::kNone;
  if (const int code = fs.Probe(name, &kind))
    ThrowIoFailure(code, role, Operation::kLookUp, name);
  return kind == EntryKind::kFile;
}

std::optional<std::uint64_t> FileSize(FileSystem& fs, const std::string& name, FileRole role) {
  if (name.empty())
    return std::nullopt;
  EntryStatus status;
  if (const int code = fs.Status(name, &status))
    ThrowIoFailure(code, role, Operation::kLookUp, name);
  if (status.kind != EntryKind::kFile)
    return std::nullopt;
  // Zero here means an empty file that exists, unlike nullopt.
  return status.size;
}

}  // namespace veldan
