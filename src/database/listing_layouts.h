// The layouts the any-layout reading (option /A) knows, how one listing line is read in each,
// and which layout a listing is in, found from its first lines.
//
// The DIR family: a name at column 1, an optional size (thousands commas allowed), a date
// MM-DD-YY, MM/DD/YY or MM.DD.YY with a year of 2, 3 or 4 digits starting within two columns
// of column 24, then the description. Name + description: a name at column 1, then after
// spaces or a tab the description, with an optional counter "[12]", size ("12,345", "502K")
// or date (MM-DD-YY, MM/DD/YY, YYMMDD) in front of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldan {

enum class LayoutFamily { kNone, kDir, kNameDescription };
// The token a name + description listing puts between name and text on most entry lines.
enum class LeadToken { kNone, kCounter, kSize, kDate };

struct ListingLayout {
  LayoutFamily family = LayoutFamily::kNone;
  LeadToken token = LeadToken::kNone;  // name + description only
  // DIR family: every entry line among the first lines is read alike by the column rule.
  bool exact = false;
  // Of the first lines, those that begin at column 1 (rules aside) and, of them, those that
  // begin with a file name.
  int column_one_lines = 0;
  int name_lines = 0;
};

// The first lines DetectLayout looks at: this many that are not blank.
inline constexpr int kDetectionLines = 60;

// A line of the DIR family that gives an entry, or a <DIR> row; the views point into the line.
struct DirEntryLine {
  std::string_view name;
  std::string_view size;  // as written, commas and all; empty when there is none
  std::string_view description;
  bool directory_row = false;  // "<DIR>" in place of the size: not an entry
  bool exact = false;          // the column rule reads it alike (date MM-DD-YY at column 24)
  // The name is known to be a DOS name and `name` is upper-cased (false: not looked at, `name`
  // as written).
  bool dos_name = false;
};
bool ReadDirEntryLine(std::string_view line, DirEntryLine* entry);
// The same for a line in exact DIR layout, faster, with the name checked as a DOS name and
// upper-cased (written into `upper_name`, room for 12, when it has small letters); false for
// any other line, which ReadDirEntryLine may still read.
bool ReadExactDirLine(std::string_view line, DirEntryLine* entry, char* upper_name);

// A line of the name + description family that begins with a name; the token is the first
// word after it, which the caller keeps or gives back to the text as the listing's LeadToken
// says.
struct NameEntryLine {
  std::string_view name;
  std::string_view token;
  bool counter = false, size = false, k_size = false, date = false;  // what the token can be
  std::string_view text;                                             // after the name
  std::string_view after_token;                                      // after the token
};
bool ReadNameEntryLine(std::string_view line, NameEntryLine* entry);

// Only spaces and tabs, or nothing.
bool IsBlankLine(std::string_view line);
// A rule: three or more of one of "-", "=", "*", "_" and nothing else but spaces and tabs.
bool IsRuleLine(std::string_view line);
// The first word of a line that begins at column 1 looks like a file name, a DOS name or a
// longer one: a dot with one to six letters or digits after it, and something before it.
bool LooksLikeFileName(std::string_view word);

// The layout of a listing from its first kDetectionLines lines that are not blank, rules aside:
// the DIR family when most of those at column 1 fit it (every such line fits name +
// description too, so the DIR family wins a tie); otherwise name + description when most of
// them begin with a file name; otherwise none.
ListingLayout DetectLayout(const std::vector<std::string_view>& lines);

// DetectLayout a line at a time, for a reader that sees each line once and keeps none: feed
// the listing's lines from the first on; Layout() is what DetectLayout says of the lines fed.
// Lines past the first kDetectionLines that are not blank are not looked at.
class LayoutDetector {
 public:
  void Feed(std::string_view line) {
    if (!Done())
      Look(line, false);
  }
  // The same, for a line whose columns 1-13 hold a DOS name (spaces around it aside), as the
  // caller has checked already.
  void FeedDosNamed(std::string_view line) {
    if (!Done())
      Look(line, true);
  }
  // kDetectionLines lines that are not blank were fed: no further line changes the layout.
  bool Done() const { return looked_at_ == kDetectionLines; }
  ListingLayout Layout() const;

 private:
  void Look(std::string_view line, bool dos_name);

  int looked_at_ = 0;
  int column_one_lines_ = 0;
  int dir_lines_ = 0, dir_exact_ = 0;
  // Of the lines that fit name + description, how many carry each lead token.
  int name_lines_ = 0, counters_ = 0, sizes_ = 0, dates_ = 0;
};

// "the DIR layout", "name + description with download counters" and the like.
std::string LayoutName(const ListingLayout& layout);

}  // namespace veldan
