// The file probe.
#include "support/file_probe.h"

namespace veldan {

bool FileExists(FileSystem& fs, const std::string& name) {
  return !name.empty() && fs.Probe(name) == EntryKind::kFile;
}

}  // namespace veldan
