// The status report.
#include "database/status_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "database/cdrom_configuration.h"
#include "database/damage_check.h"
#include "database/record_file.h"
#include "support/error_reporter.h"

namespace veldan {
namespace {

constexpr std::size_t kBarWidth = 20;
// DIR file names are padded to the longest up to this width, so that the counts line up.
constexpr std::size_t kMostNameWidth = 40;

// The figures of the report.
struct StatusFigures {
  struct DirFileCount {
    std::string dir_file;
    std::int32_t waiting = 0;
  };
  std::int32_t waiting = 0;                // records not marked moved
  std::int32_t marked = 0;                 // records marked moved that no pack has removed yet
  std::vector<DirFileCount> per_dir_file;  // in the order of their first record
  std::int32_t description_lines = 0;      // whole records of veldan.msg
  std::int16_t damage = 0;                 // the damage check's code, 0 for none
};

StatusFigures CountFigures(FileSystem& fs) {
  FileDatabase files =
      FileDatabase::Open(fs, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadOnly);
  DescriptionStore descriptions = DescriptionStore::Open(
      fs, kDescriptionFileName, FileRole::kDescriptions, RecordAccess::kReadOnly);
  StatusFigures figures;
  figures.description_lines = descriptions.Count();
  figures.damage = FindDamage(fs, files, descriptions);
  // A file too large to be a database is reported as damaged; only what one can hold is read.
  const std::int32_t records = std::min(files.Count(), kMaxRecords);
  auto& counts = figures.per_dir_file;
  for (std::int32_t i = 0; i < records; ++i) {
    const FileRecord record = files.Read(i);
    if (IsMoved(record)) {
      ++figures.marked;
      continue;
    }
    ++figures.waiting;
    // The records of one listing follow each other: the last DIR file is the likely one.
    auto found = counts.empty() || counts.back().dir_file != record.DirFile.view()
                     ? std::find_if(counts.begin(), counts.end(),
                                    [&](const StatusFigures::DirFileCount& count) {
                                      return count.dir_file == record.DirFile.view();
                                    })
                     : counts.end() - 1;
    if (found == counts.end())
      found = counts.insert(counts.end(), StatusFigures::DirFileCount{record.DirFile.str(), 0});
    ++found->waiting;
  }
  files.Close();
  descriptions.Close();
  return figures;
}

// A bar of `kBarWidth` characters, filled for `part` of `whole`; a part above 0 shows at least
// one "#".
std::string Bar(std::int32_t part, std::int32_t whole) {
  std::size_t filled = whole > 0
                           ? static_cast<std::size_t>(
                                 (static_cast<std::int64_t>(part) * kBarWidth + whole - 1) / whole)
                           : 0;
  filled = std::min(filled, kBarWidth);
  return std::string(filled, '#') + std::string(kBarWidth - filled, '.');
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string DaysLeft(std::int32_t waiting, std::int16_t max_per_day) {
  if (waiting == 0)
    return "-days until the database is empty: 0, it is empty";
  if (max_per_day <= 0) {
    return "-days until the database is empty: never, the maximum files per day is " +
           std::to_string(max_per_day);
  }
  const std::int32_t days = (waiting + max_per_day - 1) / max_per_day;
  return "-days until the database is empty: " + std::to_string(days) + " at " +
         std::to_string(max_per_day) + " files per day";
}

// Lists the DIR files with waiting entries that a move run could not write, with the reason;
// true when there is one.
bool ReportUnwritableDirFiles(FileSystem& fs, Console& console, const StatusFigures& figures) {
  bool found = false;
  for (const auto& count : figures.per_dir_file) {
    const std::string problem = DirFileProblem(fs, count.dir_file);
    if (problem.empty())
      continue;
    found = true;
    console.WriteLine("-  " + std::to_string(count.waiting) + " waiting for " + count.dir_file +
                      ", which cannot be written: " + problem);
  }
  return found;
}

}  // namespace

int ReportStatus(Platform& platform, ActivityLog& log, const StatusOptions& options) {
  Console& console = platform.console;
  console.WriteLine("-status of the database:");
  const StatusFigures figures = CountFigures(platform.fs);
  console.WriteLine("-entries waiting to be moved: " + std::to_string(figures.waiting));
  std::size_t width = 0;
  for (const auto& count : figures.per_dir_file) width = std::max(width, count.dir_file.size());
  width = std::min(width, kMostNameWidth);
  for (const auto& count : figures.per_dir_file) {
    console.WriteLine("-  " + PadRight(count.dir_file, width) + " " +
                      PadLeft(std::to_string(count.waiting), 5) + "  " +
                      Bar(count.waiting, figures.waiting));
  }
  const bool unwritable = ReportUnwritableDirFiles(platform.fs, console, figures);
  console.WriteLine("-marked entries not yet packed: " + std::to_string(figures.marked));
  console.WriteLine("-description lines used: " + std::to_string(figures.description_lines) +
                    " of " + std::to_string(kMaxRecords));
  console.WriteLine(DaysLeft(figures.waiting, options.max_per_day));
  if (figures.damage != 0) {
    ReportError(console, log, figures.damage);
    return figures.damage;
  }
  console.WriteLine("-damage check: no damage found");
  if (unwritable) {
    ReportError(console, log, kErrorDirFileNotWritable);
    return kErrorDirFileNotWritable;
  }
  return 0;
}

}  // namespace veldan
