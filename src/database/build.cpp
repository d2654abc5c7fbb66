// The database build. A record is written when the next entry line of its listing arrives or
// the listing ends, so that its MsgCount includes every continuation line below it.
#include "database/build.h"

#include <optional>
#include <string>

#include "database/listing_lint.h"
#include "database/record_file.h"
#include "support/clock_text.h"
#include "support/error_reporter.h"
#include "support/text_file.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::int32_t kMaxMsgCount = kMaxRecords - 1;
// Both files are handed on together, the store first, every so many records: fewer than a
// record file's own write block holds, so that veldan.dat never reaches the file system ahead
// of the description lines its records point to.
constexpr std::int32_t kRecordsPerFlush = 256;
static_assert(kRecordsPerFlush * kFileRecordSize < kAddedBlockBytes,
              "veldan.dat must not hand on records by itself between two flushes");

// The key of a CD-ROM configuration line that names a listing and its DIR file.
constexpr std::string_view kFileKey = "FILE=";
// An entry line has the first hyphen of its MM-DD-YY date in this column.
constexpr std::size_t kEntryDateHyphenColumn = 26;
// Columns of an entry line: name, size (thousands commas allowed), description from here on.
constexpr int kNameColumn = 1;
constexpr int kNameWidth = 13;
constexpr int kSizeColumn = 14;
constexpr int kSizeWidth = 8;
constexpr int kDescriptionColumn = 32;

bool IsEntryLine(const Line& line) {
  return line.size() >= kEntryDateHyphenColumn && line.CharAt(kEntryDateHyphenColumn) == '-';
}

struct FileLine {
  Line listing;
  Line dir_file;
};

// The listing and DIR file of a normalised "FILE=listing,dir file" line.
FileLine SplitFileLine(Line line) {
  line.Delete(1, static_cast<int>(kFileKey.size()));
  const int comma = line.Find(",");
  return {line.Copy(1, comma - 1), line.CopyFrom(comma + 1)};
}

class Builder {
 public:
  Builder(Platform& platform, ActivityLog& log, const BuildOptions& options)
      : platform_(platform),
        log_(log),
        options_(options),
        database_(FileDatabase::Create(platform.fs, kDatabaseFileName, FileRole::kDatabase)),
        store_(
            DescriptionStore::Create(platform.fs, kDescriptionFileName, FileRole::kDescriptions)) {}

  int Run();

 private:
  // Reads one listing; false when the description store is full.
  bool ReadListing(const FileLine& file_line);
  void EmptyDirFile(const std::string& name);
  bool AddEntry(const Line& line);
  bool AddContinuation(const Line& line);
  void WritePending();
  BoundedText<20> BuildDay();
  void Finish();
  int StopFull();

  Platform& platform_;
  ActivityLog& log_;
  const BuildOptions& options_;
  FileDatabase database_;
  DescriptionStore store_;
  FileRecord record_;
  bool pending_ = false;
  std::int32_t entries_ = 0;
  // The DateStr of the last StampNow and the calendar date it was read for.
  std::optional<CalendarDate> stamped_date_;
  BoundedText<20> stamped_text_;
};

// DateStr for the entry line at hand. DateStr depends on the calendar date alone, so the clock's
// date is read for every entry and StampNow runs again only when that date has changed.
BoundedText<20> Builder::BuildDay() {
  const CalendarDate date = platform_.clock.Date();
  if (!stamped_date_ || stamped_date_->year != date.year || stamped_date_->month != date.month ||
      stamped_date_->day != date.day) {
    stamped_text_ = StampNow(platform_.clock).DateStr;
    stamped_date_ = date;
  }
  return stamped_text_;
}

void Builder::EmptyDirFile(const std::string& name) {
  std::optional<DiskFile> dir_file =
      DiskFile::OpenIfPossible(platform_.fs, name, FileRole::kDirFile, OpenMode::kCreate);
  if (!dir_file) {
    ReportError(platform_.console, log_, kErrorCannotEmptyDirFile);
    ThrowIoFailure(105, FileRole::kDirFile, Operation::kCreate, name);
  }
  // Emptied for good: an old entry that came back after a power cut would be listed twice.
  dir_file->Sync();
  dir_file->Close();
  SyncDirectoryOf(platform_.fs, name, FileRole::kDirFile);
}

void Builder::WritePending() {
  if (!pending_)
    return;
  database_.Write(database_.Count(), record_);
  pending_ = false;
  if (database_.Count() % kRecordsPerFlush == 0) {
    store_.Flush();
    database_.Flush();
  }
}

bool Builder::AddEntry(const Line& line) {
  if (store_.Count() >= kMaxRecords)
    return false;
  ++entries_;
  WritePending();
  record_.MsgStart = static_cast<std::int16_t>(store_.Count());
  record_.MsgCount = 1;
  Line name = line.Copy(kNameColumn, kNameWidth);
  Line size = line.Copy(kSizeColumn, kSizeWidth);
  for (int comma = size.Find(","); comma != 0; comma = size.Find(",")) size.Delete(comma, 1);
  Line description = line.CopyFrom(kDescriptionColumn);
  for (Line* text : {&name, &size, &description}) {
    TrimLeading(*text);
    TrimTrailing(*text);
  }
  record_.FileName = name;
  record_.Size = size;
  record_.Date = BuildDay();
  store_.Write(store_.Count(), DescriptionRecord{description});
  pending_ = true;
  return true;
}

bool Builder::AddContinuation(const Line& line) {
  if (store_.Count() >= kMaxRecords || (pending_ && record_.MsgCount >= kMaxMsgCount)) {
    return false;
  }
  // Before the listing's first entry the line still goes into the store, unreferenced.
  if (pending_)
    ++record_.MsgCount;
  store_.Write(store_.Count(), DescriptionRecord{line.CopyFrom(kDescriptionColumn)});
  return true;
}

bool Builder::ReadListing(const FileLine& file_line) {
  platform_.console.WriteLine("-reading contents of " + file_line.listing.str());
  record_.DirFile = file_line.dir_file;
  if (options_.recreate_dirs)
    EmptyDirFile(file_line.dir_file.str());
  pending_ = false;  // MsgStart and MsgCount are set by the listing's first entry line

  TextReader listing(platform_.fs, file_line.listing.str(), FileRole::kListing);
  ListingLint lint(file_line.listing.str(), file_line.dir_file.str());
  Line line;
  while (listing.ReadLine(line)) {
    const bool entry = IsEntryLine(line);
    const bool stored = entry ? AddEntry(line) : AddContinuation(line);
    if (!stored)
      return false;
    lint.Feed(line, entry ? ListingLineKind::kEntry : ListingLineKind::kDescription);
  }
  listing.Close();
  WritePending();
  // What a later listing's failure stops must not take this listing's records with it. The
  // store goes first, so that a failing write never leaves a record pointing past its lines.
  store_.Flush();
  database_.Flush();
  for (const std::string& report : lint.Report()) platform_.console.WriteDiagnostic(report);
  return true;
}

// The store goes to disk first, so that no durable record points past its lines; then the new
// names themselves.
void Builder::Finish() {
  store_.Sync();
  database_.Sync();
  database_.Close();
  store_.Close();
  SyncDirectoryOf(platform_.fs, kDatabaseFileName, FileRole::kDatabase);
}

int Builder::StopFull() {
  WritePending();
  Finish();
  ReportError(platform_.console, log_, kErrorDatabaseFull);
  Console& console = platform_.console;
  console.WriteLine("-the CD-ROM holds more description lines than one database can take:");
  console.WriteLine("-split its FILE= lines over two CD-ROM configuration files and build each");
  console.WriteLine("-in a directory of its own.");
  return kErrorDatabaseFull;
}

int Builder::Run() {
  Console& console = platform_.console;
  console.WriteLine("-compiling directories:");
  TextReader cdrom(platform_.fs, options_.cdrom_config_name, FileRole::kCdromConfiguration);
  Line line;
  int number = 0;
  while (cdrom.ReadLine(line)) {
    if (const auto warning = FileLineWarning(options_.cdrom_config_name, ++number, line))
      console.WriteDiagnostic(*warning);
    NormalizeLine(line);
    if (!line.StartsWith(kFileKey))
      continue;
    const FileLine file_line = SplitFileLine(line);
    // Without both names the line would read the console or empty the listing itself; a DIR
    // file that is one of veldan's own files would take entries into the database or the log;
    // one longer than a record holds would send the entries to a file nobody named.
    if (file_line.listing.empty() || file_line.dir_file.empty() ||
        IsOwnFile(platform_.fs, file_line.dir_file.str(), FileRole::kDirFile) ||
        file_line.dir_file.size() > decltype(FileRecord::DirFile)::kCapacity) {
      ReportError(console, log_, kErrorIncompleteFileLine);
      continue;
    }
    if (!ReadListing(file_line))
      return StopFull();
  }
  cdrom.Close();
  Finish();
  console.WriteLine("-total files inserted into database " + std::to_string(entries_));
  return 0;
}

}  // namespace

int BuildDatabase(Platform& platform, ActivityLog& log, const BuildOptions& options) {
  platform.console.WriteLine("-initalize database");
  return Builder(platform, log, options).Run();
}

}  // namespace veldan
