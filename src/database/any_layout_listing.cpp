// A listing read in any layout. The whole listing is read into memory first: its layout is
// decided from its first lines before any of them is stored.
#include "database/any_layout_listing.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "database/listing_lint.h"
#include "support/file_probe.h"
#include "support/text_file.h"
#include "support/warning.h"

namespace veldan {
namespace {

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// The directory part of the listing's name, its last "\" or "/" included.
std::string DirectoryOf(const std::string& listing) {
  // The later of the two separators wins, whichever kind it is, so "SUB\FILES.BBS" gives "SUB\". A
  // bare "FILES.BBS" gives an empty string, and the names looked up beside it then carry no
  // directory at all.
  const std::size_t separator = listing.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : listing.substr(0, separator + 1);
}

// The size of the file `name` beside the listing, or "" when there is none.
std::string SizeBeside(FileSystem& fs, const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += name;
  const std::optional<std::uint64_t> size = FileSize(fs, path, FileRole::kListing);
  // A file of zero bytes gives "0", which is not empty, so callers can tell it from a file that is
  // not there.
  return size ? std::to_string(*size) : "";
}

std::string Plural(int count, std::string_view one, std::string_view many) {
  // Only a count of exactly 1 takes `one`; 0 takes `many`. Both are whole phrases because verbs
  // and pronouns change with the number too.
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The lines skipped, told by their first words: "\"FOO.ZIP\" (line 3)", and how many more.
std::string Listed(const SkippedLines& skipped) {
  std::string text;
  for (const auto& [line, words] : skipped.shown) {
    text += (text.empty() ? "" : ", ") + Quoted(words) + " (line " + std::to_string(line) + ")";
  }
  // SkippedLines::Add counts every line but keeps the text of the first three, so 5 skipped lines
  // leave 3 shown and "and 2 more".
  const int more = skipped.count - static_cast<int>(skipped.shown.size());
  if (more > 0)
    text += " and " + std::to_string(more) + " more";
  return text;
}

void WarnSkipped(std::vector<std::string>& lines, const std::string& listing,
                 const SkippedLines& skipped, std::string_view one, std::string_view many) {
  // Nothing skipped means no warning. It also guards front() below: a count above zero means that
  // at least one line was kept in `shown`.
  if (skipped.count == 0)
    return;
  lines.push_back(Warning(listing, skipped.shown.front().first,
                          Plural(skipped.count, one, many) + ": " + Listed(skipped)));
}

// Between the reading and the store: the sizes of the files beside the listing.
class SizingSink : public EntrySink {
 public:
  SizingSink(FileSystem& fs, const std::string& listing, EntryStore& store, AnyLayoutRead& read)
      : fs_(fs), directory_(DirectoryOf(listing)), store_(store), read_(read) {}

  bool Take(const EntryRead& entry) override {
    std::string_view size = entry.size;
    if (size.empty()) {
      // The digits are kept in a member because `size` becomes a view into them and must stay
      // valid through the Store call below.
      size_ = SizeBeside(fs_, directory_, entry.name);
      if (size_.empty()) {
        read_.no_size.Add(entry.line, entry.name);
        // Leaving out one entry does not end the reading, so the next entry is still taken.
        return true;
      }
      size = size_;
      ++read_.sizes_from_files;
    }
    // A refusal is recorded in `full` and passed back as false, which stops the reader; the
    // refused entry is not added to `entries` or `description_lines`.
    if (!store_.Store(entry.line, entry.name, size, *entry.description)) {
      read_.full = true;
      return false;
    }
    ++read_.entries;
    read_.description_lines += static_cast<int>(entry.description->size());
    return true;
  }

 private:
  FileSystem& fs_;
  const std::string directory_;
  EntryStore& store_;
  AnyLayoutRead& read_;
  std::string size_;
};

}  // namespace

AnyLayoutRead ReadListingInAnyLayout(FileSystem& fs, const std::string& name, EntryStore& store) {
  AnyLayoutRead read;
  SizingSink sink(fs, name, store, read);
  AnyLayoutReader reader(sink);
  TextReader listing(fs, name, FileRole::kListing);
  // Two buffers in turn: the reader may still look at the line before.
  Line lines[2];
  // `going` turns false only when Feed reports that the sink stopped the reading. At the end of
  // the listing it stays true, which tells the two endings apart.
  bool going = true;
  for (int at = 0; going && listing.ReadLine(lines[at]); at ^= 1)
    going = reader.Feed(lines[at].view());
  listing.Close();
  // The last entry is still held by the reader and reaches the sink only here. A listing too short
  // to settle its layout during Feed is also decided and read here, which is why layout and
  // skipped lines are copied out afterwards.
  if (going)
    reader.Finish();
  read.layout = reader.layout();
  read.skipped = reader.skipped();
  return read;
}

std::vector<std::string> AnyLayoutReport(const std::string& listing, const std::string& dir_file,
                                         const AnyLayoutRead& read) {
  std::string summary = ListingSummary(listing, read.entries, read.description_lines, dir_file);
  std::vector<std::string> lines;
  const ListingLayout& layout = read.layout;
  // Without a layout the reader passes over every line, so there are no entries or skipped lines
  // to report and one warning says it all. Its line number is 0 because it concerns no single
  // line; listing lines count from 1.
  if (layout.family == LayoutFamily::kNone) {
    lines.push_back(summary);
    lines.push_back(
        Warning(listing, 0,
                "no layout fits its first lines (" + std::to_string(layout.name_lines) +
                    " of the " + Plural(layout.column_one_lines, "line", "lines") +
                    " at column 1 begin with a file name): nothing of this listing is stored"));
    return lines;
  }
  summary += ", read as " + LayoutName(layout);
  if (read.sizes_from_files > 0)
    summary += ", sizes from the files beside it";
  lines.push_back(summary);
  // Each call adds a line only if its kind occurred, so a listing read in full yields the summary
  // alone. The counts for missing sizes come from the sink, the others from the reader.
  WarnSkipped(lines, listing, read.skipped.not_dos_names,
              "entry is left out, its name is no DOS file name (8.3)",
              "entries are left out, their names are no DOS file names (8.3)");
  WarnSkipped(lines, listing, read.no_size,
              "entry is left out, with no size in the listing and no file of its name beside it",
              "entries are left out, with no size in the listing and no file of their name "
              "beside it");
  WarnSkipped(lines, listing, read.skipped.entry_like,
              "line looks like an entry line but is not read as one",
              "lines look like entry lines but are not read as one");
  WarnSkipped(lines, listing, read.skipped.no_entry_above,
              "description line has no entry above it and is skipped",
              "description lines have no entry above them and are skipped");
  WarnSkipped(lines, listing, read.skipped.headings,
              "line led by one space is read as a heading and skipped",
              "lines led by one space are read as headings and skipped");
  return lines;
}

}  // namespace veldan
