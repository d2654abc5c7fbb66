// The database build. A record is written when the next entry line of its listing arrives or
// the listing ends, so that its MsgCount includes every continuation line below it. Everything
// goes into new files first; the old database is replaced only by a build that completed.
#include "database/build.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "database/any_layout_listing.h"
#include "database/listing_layout.h"
#include "database/listing_lint.h"
#include "database/record_file.h"
#include "support/clock_text.h"
#include "support/error_reporter.h"
#include "support/file_probe.h"
#include "support/text_file.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::int32_t kMaxMsgCount = kMaxRecords - 1;

// The key of a CD-ROM configuration line that names a listing and its DIR file.
constexpr std::string_view kFileKey = "FILE=";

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

// The error that refuses `file_line`, or 0 for a line the build reads. Without both names the
// line would read the console or empty the listing itself; a DIR file longer than a record
// holds would send the entries to a file nobody named; one of veldan's own files would take
// entries into the database or the log.
std::int16_t Refusal(FileSystem& fs, const FileLine& file_line) {
  if (file_line.listing.empty() || file_line.dir_file.empty())
    return kErrorIncompleteFileLine;
  if (file_line.dir_file.size() > decltype(FileRecord::DirFile)::kCapacity)
    return kErrorDirFileTooLong;
  if (IsOwnFile(fs, file_line.dir_file.str(), FileRole::kDirFile))
    return kErrorDirFileIsOwnFile;
  return 0;
}

// A new empty record file `name` in place of whatever a stopped build left under that name (a
// dangling link included), with the permissions of `model`, the file it is to replace, when
// there is one.
template <typename Record>
RecordFile<Record> CreateFresh(FileSystem& fs, const char* name, const char* model, FileRole role) {
  DeleteIfPresent(fs, name, role);
  RecordFile<Record> file = RecordFile<Record>::CreateNew(fs, name, role);
  if (FileExists(fs, model, role))
    file.file().CopyPermissionsFrom(model);
  return file;
}

// The build's two new files until they are in place. A stop removes them on its way out; after
// a death or a power cut the next build replaces them.
class NewFiles {
 public:
  explicit NewFiles(FileSystem& fs) : fs_(fs) {}

  // Puts the synced, closed new files in place of the old database. Each step is durable before
  // the next, so that no moment, and no power cut, shows old records beside new description
  // lines: there are the old files, or no veldan.dat at all, or the new files.
  void PutInPlace();
  // Removes what is left of the new files, ignoring refusals: the way out of a stop, which
  // must not hide the stop's own cause.
  void Discard() noexcept;

 private:
  FileSystem& fs_;
  bool settled_ = false;  // in place, or discarded
};

void NewFiles::PutInPlace() {
  DeleteIfPresent(fs_, kDatabaseFileName, FileRole::kDatabase);
  SyncDirectoryOf(fs_, kDatabaseFileName, FileRole::kDatabase);
  RenameFile(fs_, kNewDescriptionFileName, kDescriptionFileName, FileRole::kDescriptions);
  SyncDirectoryOf(fs_, kDescriptionFileName, FileRole::kDescriptions);
  RenameFile(fs_, kNewDatabaseFileName, kDatabaseFileName, FileRole::kDatabase);
  settled_ = true;
  SyncDirectoryOf(fs_, kDatabaseFileName, FileRole::kDatabase);
}

void NewFiles::Discard() noexcept {
  if (settled_)
    return;
  settled_ = true;
  fs_.Remove(kNewDatabaseFileName);
  fs_.Remove(kNewDescriptionFileName);
}

// What reading the CD-ROM configuration and its listings gave.
struct ReadResult {
  bool full = false;  // the description store is full: error 203
  std::int32_t entries = 0;
  bool refused_lines = false;          // a FILE= line was refused
  std::vector<std::string> dir_files;  // of the lines read, each once, in their order
};

class Builder {
 public:
  Builder(Platform& platform, ActivityLog& log, const BuildOptions& options)
      : platform_(platform),
        log_(log),
        options_(options),
        database_(CreateFresh<FileRecord>(platform.fs, kNewDatabaseFileName, kDatabaseFileName,
                                          FileRole::kDatabase)),
        store_(CreateFresh<DescriptionRecord>(platform.fs, kNewDescriptionFileName,
                                              kDescriptionFileName, FileRole::kDescriptions)) {}

  // Reads the CD-ROM configuration and every listing it names into the new files, then syncs
  // and closes them; when the store is full, stops reading and leaves them as they are.
  ReadResult Run();

 private:
  // Reads one listing; false when the description store is full.
  bool ReadListing(const FileLine& file_line);
  bool ReadAnyLayoutListing(const FileLine& file_line);
  // An entry from `fields`, which has name(), size() and description(): EntryColumns, or the
  // fields /A read.
  template <typename Fields>
  bool AddEntry(const Fields& fields);
  bool AddContinuation(std::string_view text);
  void AddDescription(std::string_view text);
  void WritePending();
  void StampBuildDay();
  void Finish();

  Platform& platform_;
  ActivityLog& log_;
  const BuildOptions& options_;
  FileDatabase database_;
  DescriptionStore store_;
  // The bytes of the record at hand: its DirFile is put in once per listing and its Date once
  // per build day; each entry line puts in the rest.
  FileRecordBytes record_{};
  std::int16_t msg_count_ = 1;  // MsgCount of the record at hand
  bool pending_ = false;
  ReadResult result_;
  // The calendar date of the last StampNow, whose DateStr is in record_.
  std::optional<CalendarDate> stamped_date_;
};

// Gives the record at hand the DateStr of its entry line. DateStr depends on the calendar date
// alone, so the clock's date is read for every entry and StampNow runs again only when that date
// has changed.
void Builder::StampBuildDay() {
  const CalendarDate date = platform_.clock.Date();
  if (stamped_date_ && stamped_date_->year == date.year && stamped_date_->month == date.month &&
      stamped_date_->day == date.day) {
    return;
  }
  PutTextField<12>(StampNow(platform_.clock).DateStr.view(), record_.data() + kDateOffset);
  stamped_date_ = date;
}

void Builder::AddDescription(std::string_view text) {
  store_.AppendWith([text](char* bytes) { PutTextField<50>(text, bytes); });
}

void Builder::WritePending() {
  if (!pending_)
    return;
  PutInt16Field(msg_count_, record_.data() + kMsgCountOffset);
  database_.AppendWith(
      [this](char* bytes) { std::copy_n(record_.data(), kFileRecordSize, bytes); });
  pending_ = false;
}

template <typename Fields>
bool Builder::AddEntry(const Fields& fields) {
  if (store_.Count() >= kMaxRecords)
    return false;
  ++result_.entries;
  WritePending();
  PutInt16Field(static_cast<std::int16_t>(store_.Count()), record_.data() + kMsgStartOffset);
  msg_count_ = 1;
  PutTextField<12>(fields.name(), record_.data() + kFileNameOffset);
  PutTextField<12>(fields.size(), record_.data() + kSizeOffset);
  StampBuildDay();
  AddDescription(fields.description());
  pending_ = true;
  return true;
}

bool Builder::AddContinuation(std::string_view text) {
  if (store_.Count() >= kMaxRecords || (pending_ && msg_count_ >= kMaxMsgCount)) {
    return false;
  }
  // Before the listing's first entry the line still goes into the store, unreferenced.
  if (pending_)
    ++msg_count_;
  AddDescription(text);
  return true;
}

bool Builder::ReadListing(const FileLine& file_line) {
  platform_.console.WriteLine("-reading contents of " + file_line.listing.str());
  PutTextField<128>(file_line.dir_file.view(), record_.data() + kDirFileOffset);
  pending_ = false;  // MsgStart and MsgCount are set by the listing's first entry line
  if (options_.any_layout)
    return ReadAnyLayoutListing(file_line);

  TextReader listing(platform_.fs, file_line.listing.str(), FileRole::kListing);
  ListingLint lint(file_line.listing.str(), file_line.dir_file.str());
  Line line;
  while (listing.ReadLine(line)) {
    if (IsEntryLine(line.view())) {
      const EntryColumns entry(line.view());
      if (!AddEntry(entry))
        return false;
      lint.FeedEntry(line, entry);
    } else {
      if (!AddContinuation(Columns(line.view(), kListingDescriptionColumn)))
        return false;
      lint.FeedDescription(line);
    }
  }
  listing.Close();
  WritePending();
  for (const std::string& report : lint.Report()) platform_.console.WriteDiagnostic(report);
  return true;
}

// Only the entries the reading found are stored: a line it could not place stores nothing.
bool Builder::ReadAnyLayoutListing(const FileLine& file_line) {
  struct BuilderStore : EntryStore {
    explicit BuilderStore(Builder& builder) : builder(builder) {}
    bool Store(std::string_view name, std::string_view size,
               const std::vector<std::string_view>& description) override {
      struct Fields {
        std::string_view name() const { return name_; }
        std::string_view size() const { return size_; }
        std::string_view description() const { return description_; }
        std::string_view name_, size_, description_;
      };
      if (!builder.AddEntry(Fields{name, size, description.front()}))
        return false;
      for (std::size_t i = 1; i < description.size(); ++i) {
        if (!builder.AddContinuation(description[i]))
          return false;
      }
      return true;
    }
    Builder& builder;
  } store(*this);
  const AnyLayoutRead read = ReadListingInAnyLayout(platform_.fs, file_line.listing.str(), store);
  WritePending();
  for (const std::string& report :
       AnyLayoutReport(file_line.listing.str(), file_line.dir_file.str(), read)) {
    platform_.console.WriteDiagnostic(report);
  }
  return !read.full;
}

// The store goes to disk first, so that no durable record points past its lines. The names
// are made durable when the files are put in place.
void Builder::Finish() {
  store_.Sync();
  database_.Sync();
  database_.Close();
  store_.Close();
}

ReadResult Builder::Run() {
  Console& console = platform_.console;
  console.WriteLine("-compiling directories:");
  if (options_.cdrom_config_name.empty() && console.StandardInputIsTerminal()) {
    console.WriteDiagnostic(
        "veldan: waiting for FILE=listing,dir file lines; end them with Ctrl-D at the start of "
        "a line");
  }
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
    if (const std::int16_t refusal = Refusal(platform_.fs, file_line)) {
      ReportError(console, log_, refusal);
      result_.refused_lines = true;
      continue;
    }
    std::vector<std::string>& dir_files = result_.dir_files;
    if (std::find(dir_files.begin(), dir_files.end(), file_line.dir_file.str()) ==
        dir_files.end()) {
      dir_files.push_back(file_line.dir_file.str());
    }
    if (!ReadListing(file_line)) {
      result_.full = true;
      return result_;
    }
  }
  cdrom.Close();
  Finish();
  return result_;
}

// Empties the DIR file `name` for good. Its directory is synced too; one that cannot be opened
// for reading is warned about (once per directory and run) instead, as a move run does.
void EmptyDirFile(Platform& platform, ActivityLog& log, const std::string& name,
                  UnsyncedDirectoryWarnings& warnings) {
  std::optional<DiskFile> dir_file =
      DiskFile::OpenIfPossible(platform.fs, name, FileRole::kDirFile, OpenMode::kCreate);
  if (!dir_file) {
    ReportError(platform.console, log, kErrorCannotEmptyDirFile);
    ThrowIoFailure(105, FileRole::kDirFile, Operation::kCreate, name);
  }
  // Emptied for good: an old entry that came back after a power cut would be listed twice.
  dir_file->Sync();
  dir_file->Close();
  if (!SyncDirectoryIfReadable(platform.fs, name, FileRole::kDirFile))
    warnings.Warn(platform.console, name);
}

BuildResult StopFull(Console& console, ActivityLog& log) {
  ReportError(console, log, kErrorDatabaseFull);
  console.WriteLine("-the CD-ROM holds more description lines than one database can take:");
  console.WriteLine("-split its FILE= lines over two CD-ROM configuration files and build each");
  console.WriteLine("-in a directory of its own.");
  return {kErrorDatabaseFull, false};
}

// The build once the CD-ROM configuration is known not to be one of veldan's own files.
BuildResult Build(Platform& platform, ActivityLog& log, const BuildOptions& options,
                  NewFiles& new_files) {
  // The builder's files are released here, whatever the outcome.
  const ReadResult read = Builder(platform, log, options).Run();
  if (read.full || read.entries == 0) {
    new_files.Discard();
    if (read.full)
      return StopFull(platform.console, log);
    ReportError(platform.console, log, kErrorNoEntries);
    return {kErrorNoEntries, false};
  }
  new_files.PutInPlace();
  platform.console.WriteLine("-total files inserted into database " + std::to_string(read.entries));
  if (options.recreate_dirs) {
    UnsyncedDirectoryWarnings warnings;
    for (const std::string& name : read.dir_files) EmptyDirFile(platform, log, name, warnings);
  }
  return {read.refused_lines ? kErrorIncompleteFileLine : 0, true};
}

}  // namespace

BuildResult BuildDatabase(Platform& platform, ActivityLog& log, const BuildOptions& options) {
  platform.console.WriteLine("-initalize database");
  if (!options.cdrom_config_name.empty() &&
      IsOwnFile(platform.fs, options.cdrom_config_name, FileRole::kCdromConfiguration)) {
    ReportError(platform.console, log, kErrorCdromConfigIsOwnFile);
    return {kErrorCdromConfigIsOwnFile, false};
  }
  NewFiles new_files(platform.fs);
  // The stops that reach RunProgram take the new files with them; a death leaves them to the
  // next build.
  try {
    return Build(platform, log, options, new_files);
  } catch (const IoFailure&) {
    new_files.Discard();
    throw;
  } catch (const UserBreak&) {
    new_files.Discard();
    throw;
  }
}

}  // namespace veldan
