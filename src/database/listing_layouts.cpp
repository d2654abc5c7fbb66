// The layouts of the any-layout reading. Lines are split into words at spaces and tabs; the
// DIR family is told by where its date stands, the name + description family by its name.
#include "database/listing_layouts.h"

#include <algorithm>
#include <cstddef>

#include "database/dos_fields.h"
#include "database/listing_layout.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

// Of a word that looks like a file name, also a long one ("NAME.guide").
constexpr std::size_t kLongestExtension = 6;

bool IsWhite(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipWhite(std::string_view line, std::size_t at) {
  while (at < line.size() && IsWhite(line[at])) ++at;
  return at;
}

std::size_t WordEnd(std::string_view line, std::size_t at) {
  while (at < line.size() && !IsWhite(line[at])) ++at;
  return at;
}

std::string_view TrimWhite(std::string_view text) {
  const std::size_t start = SkipWhite(text, 0);
  std::size_t end = text.size();
  while (end > start && IsWhite(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool IsAlphanumeric(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "[0]", "[12]".
bool IsCounter(std::string_view word) {
  return word.size() >= 3 && word.front() == '[' && word.back() == ']' &&
         std::all_of(word.begin() + 1, word.end() - 1, IsDigit);
}

// "502K": a size rounded to kilobytes, which is no size to store.
bool IsKSize(std::string_view word) {
  return word.size() >= 2 && (word.back() == 'K' || word.back() == 'k') &&
         IsListingSize(word.substr(0, word.size() - 1));
}

// A name + description line whose name counts for the layout: a file name with an extension
// (a DOS name or not: a CD of long names is still a listing, whose long names are left out),
// or a DOS name without one that a counter follows.
bool FitsNameDescription(const NameEntryLine& entry) {
  return LooksLikeFileName(entry.name) || (IsDosName(entry.name) && entry.counter);
}

// What the token of a name + description line can be.
void ClassifyToken(NameEntryLine* entry) {
  const std::string_view token = entry->token;
  entry->counter = IsCounter(token);
  entry->size = IsListingSize(token);
  entry->k_size = IsKSize(token);
  entry->date = (ListingDateAt(token, 0) == token.size() && !token.empty()) || IsCompactDate(token);
}

}  // namespace

// From the end: an entry line or a continuation line (spaces up to its text) is told by its last
// character.
bool IsBlankLine(std::string_view line) { return std::all_of(line.rbegin(), line.rend(), IsWhite); }

bool IsRuleLine(std::string_view line) {
  // Most lines are told apart by their first character.
  const std::size_t first = SkipWhite(line, 0);
  if (first == line.size())
    return false;
  switch (line[first]) {
    case '-':
    case '=':
    case '*':
    case '_': break;
    default: return false;
  }
  const std::string_view text = TrimWhite(line);
  if (text.size() < 3 || std::string_view("-=*_").find(text.front()) == std::string_view::npos)
    return false;
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return c == text.front() || IsWhite(c); });
}

bool LooksLikeFileName(std::string_view word) {
  const std::size_t dot = word.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || word.size() - dot - 1 > kLongestExtension ||
      word.size() - dot - 1 == 0) {
    return false;
  }
  return std::all_of(word.begin() + static_cast<std::ptrdiff_t>(dot) + 1, word.end(),
                     IsAlphanumeric);
}

namespace {

// What ListingDateAt(line, at) == 8 with a "-" after the month says: MM-DD-YY at `at`,
// followed by a space, a tab or the end (told in a few steps, for every entry line).
inline bool IsExactDate(std::string_view line, std::size_t at) {
  const unsigned char* const date = reinterpret_cast<const unsigned char*>(line.data()) + at;
  const unsigned m1 = date[0] - '0', m2 = date[1] - '0', d1 = date[3] - '0', d2 = date[4] - '0';
  if (m1 > 9 || m2 > 9 || d1 > 9 || d2 > 9 || date[2] != '-' || date[5] != '-' ||
      static_cast<unsigned>(date[6] - '0') > 9 || static_cast<unsigned>(date[7] - '0') > 9) {
    return false;
  }
  const unsigned month = m1 * 10 + m2, day = d1 * 10 + d2;
  return month - 1 < 12 && day - 1 < 31 &&
         (line.size() == at + kListingDateWidth || IsWhite(static_cast<char>(date[8])));
}

// The columns of a line in exact DIR layout but its name: a size in 14-21 flush right to 21,
// spaces, a date MM-DD-YY at column 24 followed by a space, a tab or the end, and something in
// column 1. The size as written, or "" for any other line.
inline std::string_view ExactDirSize(std::string_view line) {
  constexpr std::size_t kDate = kListingDateColumn - 1;  // as an index
  if (!IsEntryLine(line) || line.size() < kDate + kListingDateWidth || IsWhite(line[0]) ||
      !IsWhite(line[kDate - 2]) || !IsWhite(line[kDate - 1]) || !IsExactDate(line, kDate)) {
    return {};
  }
  // The size flush right to column 21: digits and commas back from there, then spaces.
  constexpr std::size_t kSizeStart = kListingSizeColumn - 1,
                        kSizeEnd = kSizeStart + kListingSizeWidth;
  std::size_t size_start = kSizeEnd;
  while (size_start > kSizeStart && (IsDigit(line[size_start - 1]) || line[size_start - 1] == ','))
    --size_start;
  const std::string_view size = line.substr(size_start, kSizeEnd - size_start);
  if (size.empty() || !IsDigit(size.front()) || !IsDigit(size.back()))
    return {};
  for (std::size_t i = kSizeStart; i < size_start; ++i) {
    if (line[i] != ' ')
      return {};
  }
  return size;
}

}  // namespace

// The common case, a line in exact DIR layout, read by its columns as the column rule reads
// it: a DOS name in columns 1-13, a size in 14-21, spaces, a date MM-DD-YY at column 24. A DOS
// name holds no space and has at most 12 characters, so the name and the size are single words
// and this reads what the word by word reading below would; anything else is left to that.
bool ReadExactDirLine(std::string_view line, DirEntryLine* entry, char* upper_name) {
  constexpr std::size_t kDate = kListingDateColumn - 1;  // as an index
  const std::string_view size = ExactDirSize(line);
  if (size.empty())
    return false;
  const std::string_view name = TrimSpaces(Columns(line, kListingNameColumn, kListingNameWidth));
  std::string_view upper;
  if (!UpperCasedDosName(name, upper_name, &upper))
    return false;
  std::size_t start = kDate + kListingDateWidth;
  while (start < line.size() && IsWhite(line[start])) ++start;
  std::size_t end = line.size();
  while (end > start && IsWhite(line[end - 1])) --end;
  entry->name = upper;
  entry->size = size;
  entry->description = line.substr(start, end - start);
  entry->directory_row = false;
  entry->exact = true;
  entry->dos_name = true;
  return true;
}

bool ReadDirEntryLine(std::string_view line, DirEntryLine* entry) {
  if (line.empty() || IsWhite(line.front()))
    return false;

  const std::size_t name_end = WordEnd(line, 0);
  *entry = DirEntryLine{};
  entry->name = line.substr(0, name_end);
  std::size_t at = SkipWhite(line, name_end);
  std::size_t end = WordEnd(line, at);
  const std::string_view second = line.substr(at, end - at);
  if (second == "<DIR>") {
    entry->directory_row = true;
    return true;
  }
  // A size rounded to kilobytes ("502K") is no size: the file's is taken instead.
  if ((IsListingSize(second) || IsKSize(second)) && ListingDateAt(line, at) == 0) {
    entry->size = IsKSize(second) ? std::string_view() : second;
    at = SkipWhite(line, end);
  }
  // The date stands where the column rule looks for it, or up to two columns either side.
  const std::size_t column = at + 1;
  if (column + 2 < kListingDateColumn || column > kListingDateColumn + 2)
    return false;
  const std::size_t date_length = ListingDateAt(line, at);
  if (date_length == 0)
    return false;
  entry->description = TrimWhite(line.substr(at + date_length));
  entry->exact = column == kListingDateColumn && date_length == kListingDateWidth &&
                 line[at + 2] == '-' && !entry->size.empty();
  return true;
}

bool ReadNameEntryLine(std::string_view line, NameEntryLine* entry) {
  if (line.empty() || IsWhite(line.front()) || line.front() == '|')
    return false;
  *entry = NameEntryLine{};
  const std::size_t name_end = WordEnd(line, 0);
  entry->name = line.substr(0, name_end);
  const std::size_t at = SkipWhite(line, name_end);
  entry->text = TrimWhite(line.substr(at));
  const std::size_t end = WordEnd(line, at);
  entry->token = line.substr(at, end - at);
  entry->after_token = TrimWhite(line.substr(end));
  ClassifyToken(entry);
  return true;
}

ListingLayout DetectLayout(const std::vector<std::string_view>& lines) {
  LayoutDetector detector;
  for (const std::string_view line : lines) {
    if (detector.Done())
      break;
    detector.Feed(line);
  }
  return detector.Layout();
}

void LayoutDetector::Look(std::string_view line, bool dos_name) {
  if (IsBlankLine(line))
    return;
  ++looked_at_;
  // A rule at column 1 starts with its own character (IsRuleLine looks no further for others).
  if (IsWhite(line.front()) ||
      (std::string_view("-=*_").find(line.front()) != std::string_view::npos && IsRuleLine(line))) {
    return;
  }
  ++column_one_lines_;
  // Most lines of most listings are in exact DIR layout, told in a few steps: ReadExactDirLine
  // takes a line only where ReadDirEntryLine reads it as exact, with the same name, and the
  // word after the name, the size as written, is the token ReadNameEntryLine would find (its
  // first and last characters digits, so no counter, no size in kilobytes and no date with
  // separators: a YYMMDD date at most, which has six characters).
  // With `dos_name` the name is known to be one; otherwise it is checked as ReadExactDirLine
  // checks it, without the copy that reading the entry makes.
  std::string_view exact_size = ExactDirSize(line);
  if (!dos_name && !exact_size.empty() &&
      !IsDosName(TrimSpaces(Columns(line, kListingNameColumn, kListingNameWidth)))) {
    exact_size = {};
  }
  if (!exact_size.empty()) {
    ++dir_lines_;
    ++dir_exact_;
    ++name_lines_;
    ++sizes_;
    dates_ += exact_size.size() == 6 && IsCompactDate(exact_size);
    return;
  }
  DirEntryLine dir;
  NameEntryLine entry;
  // The name does not decide the layout: one that is no DOS name is left out, and said so.
  // A line that fits the DIR family fits name + description too.
  const bool dir_line = ReadDirEntryLine(line, &dir);
  const bool name_line = ReadNameEntryLine(line, &entry);
  if (dir_line) {
    ++dir_lines_;
    dir_exact_ += dir.exact || dir.directory_row;
  } else if (!name_line || !FitsNameDescription(entry)) {
    return;
  }
  ++name_lines_;
  counters_ += entry.counter;
  sizes_ += entry.size || entry.k_size;
  dates_ += entry.date;
}

ListingLayout LayoutDetector::Layout() const {
  ListingLayout layout;
  layout.column_one_lines = column_one_lines_;
  layout.name_lines = name_lines_;
  const int candidates = column_one_lines_;
  // A line that fits the DIR family fits name + description too, so the DIR family wins a tie.
  if (dir_lines_ * 2 > candidates) {
    layout.family = LayoutFamily::kDir;
    layout.exact = dir_exact_ == dir_lines_;
  } else if (name_lines_ * 2 > candidates) {
    layout.family = LayoutFamily::kNameDescription;
    // Which token most of the name lines carry, if any. A YYMMDD date is a number too; it is
    // taken for a date when dates are at least as common as sizes.
    const int half = name_lines_ / 2;
    if (counters_ > half)
      layout.token = LeadToken::kCounter;
    else if (dates_ > half && dates_ >= sizes_)
      layout.token = LeadToken::kDate;
    else if (sizes_ > half)
      layout.token = LeadToken::kSize;
  }
  return layout;
}

std::string LayoutName(const ListingLayout& layout) {
  switch (layout.family) {
    case LayoutFamily::kNone: return "no layout";
    case LayoutFamily::kDir:
      return layout.exact ? "the DIR layout"
                          : "the DIR layout, its dates out of column or in other forms";
    case LayoutFamily::kNameDescription: break;
  }
  switch (layout.token) {
    case LeadToken::kCounter: return "name + description with download counters";
    case LeadToken::kSize: return "name + description with sizes";
    case LeadToken::kDate: return "name + description with dates";
    case LeadToken::kNone: break;
  }
  return "name + description";
}

}  // namespace veldan
