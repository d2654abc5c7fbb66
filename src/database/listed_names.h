// The names a DIR file already lists, for a rebuild that must not queue an entry the board has
// already received: the name (columns 1-13, without its spaces) of each entry line, by the same
// column-26 test the listings are read by, letters compared without regard to case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/file_system.h"

namespace veldan {

class ListedNames {
 public:
  // The names of the entry lines of the DOS text file `dir_file` as it is now; none for a
  // missing file. A refused read is the I/O failure stop.
  static ListedNames ReadFrom(FileSystem& fs, const std::string& dir_file);

  bool empty() const { return names_ == nullptr; }
  // Whether `name` (as cut from an entry line) is listed, ignoring the case of ASCII letters.
  bool Lists(std::string_view name) const { return names_ != nullptr && ListsAny(name); }

 private:
  bool ListsAny(std::string_view name) const;

  // Upper case; none while the file lists none, as most DIR files do before a first build: a
  // board of a thousand areas keeps a thousand of these.
  std::unique_ptr<std::unordered_set<std::string>> names_;
};

// The entries of one listing that a rebuild without /D leaves out because its DIR file lists
// them already.
class LeftOutEntries {
 public:
  // One more, the entry `name` on line `line_number` of the listing.
  void Note(std::string_view name, int line_number) {
    if (count_++ == 0) {
      first_ = name;
      first_line_ = line_number;
    }
  }
  // Counts them at the end of the listing's report line (the first of `report`) and adds a
  // warning that names the first; nothing when none was left out.
  void AddTo(std::vector<std::string>& report, const std::string& listing,
             const std::string& dir_file) const;

 private:
  int count_ = 0;
  std::string first_;
  int first_line_ = 0;
};

}  // namespace veldan
