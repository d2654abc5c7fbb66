// A listing read in any layout (option /A) for the build: its lines through the DOS text file
// reader, the any-layout reading, the sizes of the files beside the listing, and the report of
// what was read for standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/any_layout_reader.h"
#include "support/file_system.h"

namespace veldan {

// Where the entries go: the build's records and description lines.
class EntryStore {
 public:
  virtual ~EntryStore() = default;
  // Stores the entry of line `line` (from 1); false when the database is full, which ends the
  // reading.
  virtual bool Store(int line, std::string_view name, std::string_view size,
                     const std::vector<std::string_view>& description) = 0;
};

struct AnyLayoutRead {
  ListingLayout layout;
  SkippedByReading skipped;
  SkippedLines no_size;  // entries left out: no size in the listing, no file beside it
  int entries = 0;       // stored
  int description_lines = 0;
  int sizes_from_files = 0;  // of the entries stored, those with the size of the file beside
  bool full = false;         // the store refused an entry
};

// Reads the listing `name` into `store`. An entry without a size of its own takes that of the
// file of its name in the listing's directory (the name looked up as every file name is, letter
// case aside); an entry with neither is left out. A listing or file that cannot be read is the
// I/O failure stop.
AnyLayoutRead ReadListingInAnyLayout(FileSystem& fs, const std::string& name, EntryStore& store);

// The lines for standard error: the summary ("veldan: LISTING: 4 entries, 9 description
// lines, for DIR, read as name + description, sizes from the files beside it"), then a warning
// for each kind of line the reading could not place.
std::vector<std::string> AnyLayoutReport(const std::string& listing, const std::string& dir_file,
                                         const AnyLayoutRead& read);

}  // namespace veldan
