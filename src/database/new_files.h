// The build's two new files, "veldan.dat.new" and "veldan.msg.new": made fresh, and put in
// place of the old database step by step once the build is complete.
#pragma once

#include "database/record_file.h"
#include "support/file_probe.h"
#include "support/file_system.h"

namespace veldan {

// The file a new file is to replace, whose permissions it takes: a type of its own, so that it
// cannot be passed for the new file's name.
struct ReplacedFile {
  explicit ReplacedFile(const char* file_name) : name(file_name) {}
  const char* name;
};

// A new empty record file `name` in place of whatever a stopped build left under that name (a
// dangling link included), with the permissions of `model`, the file it is to replace, when
// there is one.
template <typename Record>
RecordFile<Record> CreateFresh(FileSystem& fs, const char* name, ReplacedFile model,
                               FileRole role) {
  DeleteIfPresent(fs, name, role);
  RecordFile<Record> file = RecordFile<Record>::CreateNew(fs, name, role);
  if (FileExists(fs, model.name, role))
    file.file().CopyPermissionsFrom(model.name);
  return file;
}

// The build's two new files until they are in place. A stop removes them on its way out; after
// a death or a power cut the next build replaces them.
class NewFiles {
 public:
  explicit NewFiles(FileSystem& fs) : fs_(fs) {}

  // Puts the synced, closed new files in place of the old database. Each step is durable before
  // the next, so that no moment, and no power cut, shows old records beside new description
  // lines: there are the old files, or no veldan.dat at all, or the new files. Once the old
  // veldan.dat is removed the new files are kept whatever fails: a failing directory sync still
  // lets the renames be done, a failing rename leaves the files not yet renamed under their new
  // names (no veldan.dat: the next move run stops with 002, the next build replaces them);
  // then the I/O failure stop with the first failure's code.
  void PutInPlace();
  // Removes what is left of the new files, ignoring refusals: the way out of a stop, which
  // must not hide the stop's own cause.
  void Discard() noexcept;

 private:
  FileSystem& fs_;
  bool settled_ = false;  // in place, or discarded
};

}  // namespace veldan
