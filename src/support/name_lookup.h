// Names looked up on the machine's file system without regard to case, with one index of entry
// names per directory kept for the run, and the same-file query built on that lookup. Used by
// the machine's file system adapter (real_file_system.h), which describes the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/name_index.h"

namespace veldan {

// One lookup per run (one RealFileSystem). A directory is read once: its names, folded to lower
// case, are found by hashing. A name matched through the index is used once a status query shows
// it is still there (one that has gone has the directory read again); a name the index does not
// match is looked for again only when a status query of the directory shows a modification time
// other than the one it had when it was read, or the directory was changed too shortly before it
// was read for that time to tell (see kFineTickNanoseconds in name_lookup.cpp); a part of at most
// four letters is then looked for by a status query of each way of writing it instead (see
// kMostProbedLetters), the directory left unread. The run's own creations, renames and removals
// update it.
class NameLookup {
 public:
  // The path `name` stands for into `path`; 0, or the failure code of a directory read or status
  // query that failed for a reason other than "does not exist".
  int Resolve(const std::string& name, std::string* path);
  // This run made (created, renamed onto) or removed the entry at `path`, as Resolve answered it.
  void Made(const std::string& path);
  void Removed(const std::string& path);
  // FileSystem::FindSameFile. The names of `others` are looked up once and kept until this run
  // makes or removes an entry.
  int FindSameFile(const std::string& name, const std::vector<std::string>& others,
                   std::size_t* found);
  // How many times a directory was read, for tests.
  int directory_reads() const { return directory_reads_; }

  // Whether a file is at a path, and which.
  struct FileId {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  // One name of a same-file query, looked up once. For a name whose file does not exist, the
  // file that creating it would make and that file's directory are worked out when first needed.
  struct LookedUp {
    std::string path;
    FileId file;
    std::optional<std::string> created;  // the path opening it with O_CREAT would create
    std::optional<FileId> directory;     // what holds `created`
  };

 private:
  // A directory's modification time as a status query shows it.
  struct Stamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Stamp& other) const {
      return seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
  };
  struct Index {
    Stamp stamp;
    bool settled = false;  // the stamp tells every later change
    NameIndex names;
  };

  int MatchPart(const std::string& directory, const std::string& part, std::string* next,
                bool* matching);
  int MatchIgnoringCase(const std::string& directory, const std::string& part, std::string* path,
                        bool* matched);
  int ProbeCases(const std::string& directory, const std::string& part, std::string* found);
  // Whether a status query of `directory` shows the modification time `index` was read at, and
  // the index was read late enough for that time to tell every change since.
  int Unchanged(const std::string& directory, const Index& index, bool* unchanged);
  int Read(const std::string& directory, Index** index);
  int LookUp(const std::string& name, LookedUp* looked_up);
  int LookUpOther(const std::string& name, LookedUp** looked_up);

  // By the directory's path as the lookup joined it.
  std::unordered_map<std::string, Index> indexes_;
  std::unordered_map<std::string, LookedUp> others_;
  int directory_reads_ = 0;
  std::string candidate_;  // a match's path while its status is asked, its room kept
};

}  // namespace veldan
