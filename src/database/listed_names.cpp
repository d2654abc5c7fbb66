// The names a DIR file lists.
#include "database/listed_names.h"

#include "database/listing_layout.h"
#include "support/bounded_text.h"
#include "support/file_probe.h"
#include "support/text_file.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

// Collects the names of a DIR file's entry lines into a set, and words the report on entries left
// out. ReadFrom and ListsAny both pass names through Upper, so stored and queried names must keep
// sharing that folding to match. AddTo works from what Note has tallied.
std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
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
    if (!IsEntryLine(line.view()))
      continue;
    if (listed.names_ == nullptr)
      listed.names_ = std::make_unique<std::unordered_set<std::string>>();
    // The set owns its copies, as name() is a view into `line`, which the next read refills;
    // duplicates collapse.
    listed.names_->insert(Upper(EntryColumns(line.view()).name()));
  }
  reader.Close();
  return listed;
}

// Dereferences names_ unchecked: Lists calls it only after the null test.
bool ListedNames::ListsAny(std::string_view name) const { return names_->count(Upper(name)) > 0; }

void LeftOutEntries::AddTo(std::vector<std::string>& report, const std::string& listing,
                           const std::string& dir_file) const {
  if (count_ == 0 || report.empty())
    return;
  report.front() += ", " + std::to_string(count_) + " already listed in " + dir_file + ", left out";
  std::string text = "\"" + Shown(first_) + "\" is already listed in " + dir_file +
                     " and is left out with its description lines";
  // The first is named above, so a count of 3 gives "and 2 more".
  if (count_ > 1)
    text += ", and " + std::to_string(count_ - 1) + " more";
  text += " (without /D a build queues only what the DIR file does not list yet)";
  // Goes right behind the report line, ahead of warnings already there.
  report.insert(report.begin() + 1, Warning(listing, first_line_, text));
}

}  // namespace veldan
