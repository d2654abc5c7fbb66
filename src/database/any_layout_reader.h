// The any-layout reading of a listing (option /A): its layout found from its first lines, then
// its entries as the DIR layout would have stored them, handed one by one to an EntrySink. It
// works on the listing's lines alone; sizes from the files beside the listing are the sink's
// (any_layout_listing.h). Lines are fed one at a time and only the first few are kept, so a
// listing costs no more memory than its longest entry.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/description_wrap.h"
#include "database/listing_layouts.h"

namespace veldan {

// One entry as read; the views live until the sink's Take returns.
struct EntryRead {
  int line = 0;           // of its entry line, from 1
  std::string_view name;  // a DOS name (8.3), upper-cased
  std::string_view size;  // from the listing, commas removed; empty: the file's is wanted
  const std::vector<std::string_view>* description = nullptr;  // DescriptionLines::Make's
};

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // Takes the next entry; false stops the reading (the database is full).
  virtual bool Take(const EntryRead& entry) = 0;
};

// Lines the reading skipped that its report tells of: up to kShownLines of them by number and
// text, and how many there were.
struct SkippedLines {
  static constexpr int kShownLines = 3;
  int count = 0;
  std::vector<std::pair<int, std::string>> shown;
  void Add(int line, std::string_view text);
};

struct SkippedByReading {
  SkippedLines not_dos_names;   // entries whose name is no DOS name: left out
  SkippedLines entry_like;      // lines that look like entry lines, read as none
  SkippedLines no_entry_above;  // description lines before any entry
  SkippedLines headings;        // lines led by one space after the first entry
};

class AnyLayoutReader {
 public:
  explicit AnyLayoutReader(EntrySink& sink) : sink_(sink) {}

  // The next line of the listing; false once the sink has stopped the reading. The line must
  // stay as it is until the next Feed or Finish returns (a caller reading into a buffer
  // alternates two): an entry line is copied only once a continuation line follows it.
  bool Feed(std::string_view line) { return decided_ && !stopped_ ? Read(line) : FeedFirst(line); }
  // The end of the listing: the entry at hand goes to the sink; false when it stopped the
  // reading.
  bool Finish();

  // Known once kDetectionLines lines that are not blank were fed, or at Finish.
  const ListingLayout& layout() const { return layout_; }
  const SkippedByReading& skipped() const { return skipped_; }
  int entries() const { return entries_; }

 private:
  bool FeedFirst(std::string_view line);  // until the layout is decided, or once stopped
  bool Decide();
  bool Read(std::string_view line);
  void ReadColumnOne(std::string_view line);
  void ReadDirLine(std::string_view line);
  void ReadNameLine(std::string_view line);
  // `upper`: the name is upper-cased already.
  void Open(std::string_view name, std::string_view size, std::string_view text,
            bool upper = false);
  bool Close();

  EntrySink& sink_;
  bool decided_ = false;
  bool stopped_ = false;
  ListingLayout layout_;
  // Until the layout is decided: the lines so far, one after the other, where each ends, and
  // the layout found from them.
  std::string first_lines_;
  std::vector<std::size_t> first_line_ends_;
  LayoutDetector detector_;
  SkippedByReading skipped_;
  int number_ = 0;
  int entries_ = 0;
  // The entry at hand: its entry line, and the name, size and text cut from it as offsets.
  bool open_ = false;
  bool dropping_ = false;  // continuation lines belong to a left-out entry
  int entry_number_ = 0;
  // Its name, size and text: views into its line until Persist copies them into the buffers
  // (a line has at most 255 characters); a name with small letters and a size with commas are
  // put there at once.
  void Persist();
  std::string_view name_, size_, text_;
  std::array<char, 256> name_buffer_{}, size_buffer_{}, text_buffer_{};
  bool persisted_ = false;
  std::vector<std::string> continuations_;  // the first continuation_count_ in use
  std::size_t continuation_count_ = 0;
  DescriptionLines description_;
  std::vector<std::string_view> one_line_ = {{}};  // a description of one line as it is
};

// An entry with its own copies, for tests and the fuzz target.
struct AnyLayoutEntry {
  int line = 0;
  std::string name;
  std::string size;
  std::vector<std::string> description;
};
struct AnyLayoutListing {
  ListingLayout layout;
  std::vector<AnyLayoutEntry> entries;
  SkippedByReading skipped;
};
// Reads the whole of `lines` at once.
AnyLayoutListing ReadAnyLayout(const std::vector<std::string>& lines);

}  // namespace veldan
