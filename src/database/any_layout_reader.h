// The any-layout reading of a listing (option /A): its layout found from its first lines, then
// its entries as the DIR layout would have stored them. It works on the listing's lines alone;
// sizes from the files beside the listing are the caller's (any_layout_listing.h).
#pragma once

#include <string>
#include <vector>

#include "database/listing_layouts.h"

namespace veldan {

// The longest line of a description that is joined and wrapped; a continuation line is
// stored as "| " and such a line, so that it lands in the column of a DIR layout one.
inline constexpr std::size_t kWrapWidth = 45;

struct AnyLayoutEntry {
  int line = 0;      // of its entry line, from 1
  std::string name;  // a DOS name (8.3), upper-cased
  std::string size;  // from the listing, commas removed; empty: the file's own is wanted
  // At least one line, each of at most 50 characters: the entry's description, then its
  // continuation lines.
  std::vector<std::string> description;
};

// Lines the reading skipped that its report tells of: up to kShownLines of them by number and
// text, and how many there were.
struct SkippedLines {
  static constexpr int kShownLines = 3;
  int count = 0;
  std::vector<std::pair<int, std::string>> shown;
  void Add(int line, std::string_view text);
};

struct AnyLayoutListing {
  ListingLayout layout;
  std::vector<AnyLayoutEntry> entries;
  SkippedLines not_dos_names;   // entries whose name is no DOS name: left out
  SkippedLines entry_like;      // lines that look like entry lines, read as none
  SkippedLines no_entry_above;  // description lines before any entry, or under a left-out one
  SkippedLines headings;        // lines led by one space after the first entry
};

// Reads `lines` (a listing's lines as a DOS text file gives them). With no layout that fits,
// nothing is read.
AnyLayoutListing ReadAnyLayout(const std::vector<std::string>& lines);

// The description lines of an entry from the text of its entry line and its continuation
// lines as written. When they already fit the DIR layout (the text and every continuation line
// from column 32 at most 50 characters, and each continuation line "|" at column 32 with only
// spaces before it), the text and the lines from column 32 on, as the column rule stores them;
// otherwise the texts joined by single spaces and wrapped at spaces into lines of at most
// kWrapWidth characters (a longer word cut), every line after the first led by "| ".
std::vector<std::string> DescriptionLines(std::string_view text,
                                          const std::vector<std::string_view>& continuations);

}  // namespace veldan
