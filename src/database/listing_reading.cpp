// The reading of a build: the CD-ROM configuration and every listing it names into the new
// files. A record is written when the next entry line of its listing arrives or the listing
// ends, so that its MsgCount includes every continuation line below it.
#include "database/listing_reading.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/any_layout_listing.h"
#include "database/cdrom_configuration.h"
#include "database/listed_names.h"
#include "database/listing_layout.h"
#include "database/listing_lint.h"
#include "database/new_files.h"
#include "database/record_file.h"
#include "support/clock_text.h"
#include "support/error_reporter.h"
#include "support/file_probe.h"
#include "support/text_file.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

constexpr std::int32_t kMaxMsgCount = kMaxRecords - 1;
// A pending Ctrl-C is looked for once per this many listing lines (a power of two).
constexpr int kLinesPerBreakCheck = 32;

class Builder {
 public:
  Builder(Platform& platform, ActivityLog& log, const BuildOptions& options)
      : platform_(platform), log_(log), options_(options) {
    if (options.preview)
      return;  // what would be stored is only counted
    database_.emplace(CreateFresh<FileRecord>(
        platform.fs, kNewDatabaseFileName, ReplacedFile(kDatabaseFileName), FileRole::kDatabase));
    store_.emplace(CreateFresh<DescriptionRecord>(platform.fs, kNewDescriptionFileName,
                                                  ReplacedFile(kDescriptionFileName),
                                                  FileRole::kDescriptions));
  }

  // Reads the CD-ROM configuration and every listing it names into the new files, then syncs
  // and closes them; when the store is full, stops reading and leaves them as they are.
  ReadResult Run();

 private:
  // Reads one listing; false when the description store is full. `listed` is what its DIR
  // file lists, read here first when `read_names`.
  bool ReadListing(const FileLine& file_line, ListedNames& listed, bool read_names);
  bool ReadAnyLayoutListing(const FileLine& file_line, const ListedNames& listed);
  // The description lines stored so far (counted only, in a preview).
  std::int32_t StoredLines() const { return store_ ? store_->Count() : previewed_lines_; }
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
  // The new files; none in a preview.
  std::optional<FileDatabase> database_;
  std::optional<DescriptionStore> store_;
  std::int32_t previewed_lines_ = 0;
  // The bytes of the record at hand: its DirFile is put in once per listing and its Date once
  // per build day; each entry line puts in the rest.
  FileRecordBytes record_{};
  std::int16_t msg_count_ = 1;  // MsgCount of the record at hand
  bool pending_ = false;
  ReadResult result_;
  // The calendar date of the last StampNow, whose DateStr is in record_.
  std::optional<CalendarDate> stamped_date_;
  // Each DIR file of result_.dir_files with the names it listed as the build started. One map
  // for both: a board of a thousand areas would compare every name with all before.
  std::unordered_map<std::string, ListedNames> dir_files_;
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
  if (!store_) {
    ++previewed_lines_;
    return;
  }
  store_->AppendWith([text](char* bytes) { PutTextField<50>(text, bytes); });
}

void Builder::WritePending() {
  if (!pending_)
    return;
  PutInt16Field(msg_count_, record_.data() + kMsgCountOffset);
  pending_ = false;
  if (!database_)
    return;  // a preview
  database_->AppendWith(
      [this](char* bytes) { std::copy_n(record_.data(), kFileRecordSize, bytes); });
}

template <typename Fields>
bool Builder::AddEntry(const Fields& fields) {
  if (StoredLines() >= kMaxRecords)
    return false;
  ++result_.entries;
  WritePending();
  PutInt16Field(static_cast<std::int16_t>(StoredLines()), record_.data() + kMsgStartOffset);
  msg_count_ = 1;
  PutTextField<12>(fields.name(), record_.data() + kFileNameOffset);
  PutTextField<12>(fields.size(), record_.data() + kSizeOffset);
  StampBuildDay();
  AddDescription(fields.description());
  pending_ = true;
  return true;
}

bool Builder::AddContinuation(std::string_view text) {
  if (StoredLines() >= kMaxRecords || (pending_ && msg_count_ >= kMaxMsgCount)) {
    return false;
  }
  // Before the listing's first entry the line still goes into the store, unreferenced.
  if (pending_)
    ++msg_count_;
  AddDescription(text);
  return true;
}

bool Builder::ReadListing(const FileLine& file_line, ListedNames& listed, bool read_names) {
  platform_.console.WriteLine("-reading contents of " + file_line.listing.str());
  PutTextField<128>(file_line.dir_file.view(), record_.data() + kDirFileOffset);
  pending_ = false;  // MsgStart and MsgCount are set by the listing's first entry line
  if (read_names)
    listed = ListedNames::ReadFrom(platform_.fs, file_line.dir_file.str());
  if (options_.any_layout)
    return ReadAnyLayoutListing(file_line, listed);

  TextReader listing(platform_.fs, file_line.listing.str(), FileRole::kListing);
  ListingLint lint(file_line.listing.str(), file_line.dir_file.str());
  LeftOutEntries left_out;
  bool leaving_out = false;  // the lines at hand belong to an entry left out
  Line line;
  int number = 0;
  while (listing.ReadLine(line)) {
    // Often enough to be at once for the operator, seldom enough to cost nothing.
    if ((++number & (kLinesPerBreakCheck - 1)) == 0)
      platform_.console.CheckBreak();
    if (IsEntryLine(line.view())) {
      const EntryColumns entry(line.view());
      leaving_out = listed.Lists(entry.name());
      if (leaving_out) {
        left_out.Note(entry.name(), number);
      } else if (!AddEntry(entry)) {
        return false;
      }
      lint.FeedEntry(line, entry);
    } else {
      if (!leaving_out && !AddContinuation(Columns(line.view(), kListingDescriptionColumn)))
        return false;
      lint.FeedDescription(line);
    }
  }
  listing.Close();
  WritePending();
  std::vector<std::string> report = lint.Report();
  left_out.AddTo(report, file_line.listing.str(), file_line.dir_file.str());
  for (const std::string& text : report) platform_.console.WriteDiagnostic(text);
  return true;
}

// Only the entries the reading found are stored: a line it could not place stores nothing.
// Entries the DIR file lists already are left out as they are from a listing in the DIR layout.
bool Builder::ReadAnyLayoutListing(const FileLine& file_line, const ListedNames& listed) {
  struct BuilderStore : EntryStore {
    BuilderStore(Builder& builder, const ListedNames& listed) : builder(builder), listed(listed) {}
    bool Store(int line, std::string_view name, std::string_view size,
               const std::vector<std::string_view>& description) override {
      struct Fields {
        std::string_view name() const { return name_; }
        std::string_view size() const { return size_; }
        std::string_view description() const { return description_; }
        std::string_view name_, size_, description_;
      };
      if ((++stored & (kLinesPerBreakCheck - 1)) == 0)
        builder.platform_.console.CheckBreak();
      if (listed.Lists(name)) {
        left_out.Note(name, line);
        return true;
      }
      if (!builder.AddEntry(Fields{name, size, description.front()}))
        return false;
      for (std::size_t i = 1; i < description.size(); ++i) {
        if (!builder.AddContinuation(description[i]))
          return false;
      }
      return true;
    }
    Builder& builder;
    const ListedNames& listed;
    LeftOutEntries left_out;
    int stored = 0;
  } store(*this, listed);
  const AnyLayoutRead read = ReadListingInAnyLayout(platform_.fs, file_line.listing.str(), store);
  WritePending();
  std::vector<std::string> report =
      AnyLayoutReport(file_line.listing.str(), file_line.dir_file.str(), read);
  store.left_out.AddTo(report, file_line.listing.str(), file_line.dir_file.str());
  for (const std::string& text : report) platform_.console.WriteDiagnostic(text);
  return !read.full;
}

// The store goes to disk first, so that no durable record points past its lines. The names
// are made durable when the files are put in place.
void Builder::Finish() {
  if (!database_)
    return;
  store_->Sync();
  database_->Sync();
  database_->Close();
  store_->Close();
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
    console.CheckBreak();
    const CdromLine read = ReadCdromLine(options_.cdrom_config_name, ++number, line);
    if (read.warning)
      console.WriteDiagnostic(*read.warning);
    if (!read.file_line)
      continue;
    const FileLine& file_line = *read.file_line;
    const FileLineRefusal refusal = RefuseFileLine(platform_.fs, file_line);
    if (refusal.code) {
      ReportError(console, log_, refusal.code);
      if (!refusal.reason.empty()) {
        console.WriteDiagnostic(Warning(options_.cdrom_config_name, number,
                                        "the DIR file " + Shown(file_line.dir_file.view()) +
                                            " cannot be written: " + refusal.reason +
                                            "; the line is not read"));
      }
      result_.refused_lines = true;
      continue;
    }
    const auto [known, first] = dir_files_.try_emplace(file_line.dir_file.str());
    if (first)
      result_.dir_files.push_back(known->first);
    // Each DIR file is read once, as the build starts; under /D every one is emptied and
    // everything is queued again.
    const bool read_names = first && !options_.recreate_dirs && refusal.dir_file_size > 0;
    if (!ReadListing(file_line, known->second, read_names)) {
      result_.full = true;
      return result_;
    }
  }
  cdrom.Close();
  Finish();
  return result_;
}

}  // namespace

ReadResult ReadListings(Platform& platform, ActivityLog& log, const BuildOptions& options) {
  // The builder's files are released here, whatever the outcome.
  return Builder(platform, log, options).Run();
}

}  // namespace veldan
