// The names a DIR file already lists, for a rebuild that must not queue an entry the board has
// already received: the name (columns 1-13, without its spaces) of each entry line, by the same
// column-26 test the listings are read by, letters compared without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "support/file_system.h"

namespace veldan {

class ListedNames {
 public:
  // The names of the entry lines of the DOS text file `dir_file` as it is now; none for a
  // missing file. A refused read is the I/O failure stop.
  static ListedNames ReadFrom(FileSystem& fs, const std::string& dir_file);

  bool empty() const { return names_.empty(); }
  // Whether `name` (as cut from an entry line) is listed, ignoring the case of ASCII letters.
  bool Lists(std::string_view name) const { return !names_.empty() && ListsAny(name); }

 private:
  bool ListsAny(std::string_view name) const;

  std::unordered_set<std::string> names_;  // upper case
};

}  // namespace veldan
