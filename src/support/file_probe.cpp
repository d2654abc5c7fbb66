// The file probe.
#include "support/file_probe.h"

namespace veldan {

bool FileExists(FileSystem& fs, const std::string& name, FileRole role) {
  if (name.empty())
    return false;
  EntryKind kind = EntryKind::kNone;
  if (const int code = fs.Probe(name, &kind))
    ThrowIoFailure(code, role, Operation::kLookUp, name);
  return kind == EntryKind::kFile;
}

}  // namespace veldan
