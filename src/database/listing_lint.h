// The lint of the build's input: for each listing, a report of what it gave and warnings about
// lines the column rule is likely to misread (the CD-ROM configuration's lines are warned of
// where they are read, cdrom_configuration.h). It only looks: what the build stores never
// depends on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/listing_layout.h"
#include "database/listing_layouts.h"
#include "support/bounded_text.h"

namespace veldan {

// The report line of a listing read: "veldan: LISTING: 4 entries, 9 description lines, for DIR",
// built in one string (a board may have a thousand listings).
std::string ListingSummary(std::string_view listing, int entries, int description_lines,
                           std::string_view dir_file);

class ListingLint {
 public:
  // At most this many warnings of one kind are shown per listing; a count stands for the rest.
  static constexpr int kShownPerKind = 3;

  ListingLint(std::string listing, std::string dir_file);

  // The next line of the listing as the build read and stored it, an entry line with the
  // columns the build cut from it, or a description line (lines are numbered from 1 in the
  // order they are fed).
  void FeedEntry(const Line& line, const EntryColumns& entry);
  void FeedDescription(const Line& line);

  // The lines for standard error once the listing is read: first the report ("veldan:
  // LISTING: 4 entries, 9 description lines, for DIR"), then the warnings in GNU style
  // ("veldan: LISTING:LINE: warning: ..."), grouped by kind; last, when option A would read
  // the listing in another layout than the column rule does, "veldan: LISTING: note: build
  // with /A to read it as ...".
  std::vector<std::string> Report() const;

 private:
  enum Kind { kOffColumn, kNoDate, kRule, kDoubtfulEntry, kLostStart, kKinds };
  struct Group {
    std::vector<std::string> shown;
    int count = 0;
    int first_hidden = 0;  // the line number of the first warning not shown
  };

  void Warn(Kind kind, const std::string& text);
  // Counts a line whose stored description is `stored_length` characters long.
  void NoteCut(std::size_t stored_length);
  // Warns about an entry line that is not well formed: a rule of hyphens, or a doubtful entry.
  void LookAtEntry(std::string_view text, const EntryColumns& entry);
  // True when the description line looks like an entry line that missed the column rule.
  bool LookAtDescription(const Line& line);

  std::string listing_;
  LayoutDetector layout_;  // of the first lines, as option A would find it
  std::string dir_file_;
  int number_ = 0;        // lines fed
  int entries_ = 0;       // of them entry lines
  int before_first_ = 0;  // lines before the first entry line
  int cut_ = 0;           // description lines cut at 50 characters
  int first_cut_ = 0;
  Group groups_[kKinds];
};

}  // namespace veldan
