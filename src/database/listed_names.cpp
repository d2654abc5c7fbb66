// The names a DIR file lists.
#include "database/listed_names.h"

#include "database/listing_layout.h"
#include "support/bounded_text.h"
#include "support/file_probe.h"
#include "support/text_file.h"

namespace veldan {
namespace {

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

}  // namespace

ListedNames ListedNames::ReadFrom(FileSystem& fs, const std::string& dir_file) {
  ListedNames listed;
  if (!FileExists(fs, dir_file, FileRole::kDirFile))
    return listed;
  TextReader reader(fs, dir_file, FileRole::kDirFile);
  Line line;
  while (reader.ReadLine(line)) {
    if (IsEntryLine(line.view()))
      listed.names_.insert(Upper(EntryColumns(line.view()).name()));
  }
  reader.Close();
  return listed;
}

bool ListedNames::ListsAny(std::string_view name) const { return names_.count(Upper(name)) > 0; }

}  // namespace veldan
