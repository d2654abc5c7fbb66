// A listing read in any layout (option /A) for the build: its lines through the DOS text file
// reader, the any-layout reading, the sizes of the files beside the listing, and the report of
// what was read for standard error.
#pragma once

#include <string>
#include <vector>

#include "database/any_layout_reader.h"
#include "support/file_system.h"

namespace veldan {

struct AnyLayoutRead {
  AnyLayoutListing listing;  // its entries all with a size
  int sizes_from_files = 0;  // entries whose size is the file's beside the listing
  SkippedLines no_size;      // entries left out: no size in the listing, no file beside it
};

// Reads the listing `name`. An entry without a size of its own takes that of the file of its
// name in the listing's directory (the name looked up as every file name is, letter case
// aside); an entry with neither is left out. A listing or file that cannot be read is the I/O
// failure stop.
AnyLayoutRead ReadListingInAnyLayout(FileSystem& fs, const std::string& name);

// The lines for standard error: the summary ("veldan: LISTING: 4 entries, 9 description
// lines, for DIR, read as name + description, sizes from the files beside it"), then a warning
// for each kind of line the reading could not place.
std::vector<std::string> AnyLayoutReport(const std::string& listing, const std::string& dir_file,
                                         const AnyLayoutRead& read);

}  // namespace veldan
