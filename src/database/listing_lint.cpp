// The lint of the build's input. Its columns are those the build reads a listing by.
#include "database/listing_lint.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "database/dos_fields.h"
#include "database/listing_layout.h"
#include "database/listing_layouts.h"
#include "database/records.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = decltype(DescriptionRecord::Text)::kCapacity;
// An entry line that missed the column rule may start this many columns late.
constexpr std::size_t kMostLeadingSpaces = 3;

// "columns 1-13" and the like, for the field of `width` columns from `column`.
std::string ColumnsText(std::size_t column, std::size_t width) {
  return "columns " + std::to_string(column) + "-" + std::to_string(column + width - 1);
}

const std::string kNameColumns = ColumnsText(kListingNameColumn, kListingNameWidth);
const std::string kSizeColumns = ColumnsText(kListingSizeColumn, kListingSizeWidth);
const std::string kDateColumns = ColumnsText(kListingDateColumn, kListingDateWidth);
const std::string kDescriptionColumnText = "column " + std::to_string(kListingDescriptionColumn);
const std::string kHyphenColumnText = "column " + std::to_string(kEntryDateHyphenColumn);

const std::string kEntryLayout =
    "an entry line has its name in " + kNameColumns + ", its size in " + kSizeColumns.substr(8) +
    " and its date MM-DD-YY in " + kDateColumns + " (the first \"-\" in " + kHyphenColumnText + ")";

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Appends "N thing(s)" to `text`, with no string made on the way.
void AppendPlural(std::string& text, int count, std::string_view one, std::string_view many) {
  std::array<char, 16> digits{};
  const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
  text.append(digits.data(), static_cast<std::size_t>(end - digits.data()))
      .append(" ")
      .append(count == 1 ? one : many);
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// Why `name` is no DOS file name, for a warning; "" when it is one.
std::string NameFault(std::string_view name) {
  char bad = 0;
  const char* problem = NameProblem(name, &bad);
  if (problem == nullptr)
    return "";
  if (name.empty())
    return "there is no name in " + kNameColumns;
  std::string fault = "the name " + Quoted(name) + " " + problem;
  if (problem == kBadCharacter)
    fault += " " + Quoted(std::string(1, bad));
  return fault;
}

// Why `size` (commas removed) is no number, or "".
std::string SizeFault(std::string_view size) {
  if (size.empty())
    return "there is no size in " + kSizeColumns;
  for (const char c : size) {
    if (!IsDigit(c))
      return "the size " + Quoted(size) + " is not a number";
  }
  return "";
}

// The start of the next word of `text` from `at` on, and its end.
std::pair<std::size_t, std::size_t> NextWord(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = at;
  while (end < text.size() && text[end] != ' ') ++end;
  return {at, end};
}

// "one column to the right" and the like, for a date found at `column` instead of its own.
std::string Offset(std::size_t column) {
  const std::size_t by =
      column > kListingDateColumn ? column - kListingDateColumn : kListingDateColumn - column;
  return (by == 1 ? std::string("one column") : std::to_string(by) + " columns") + " to the " +
         (column > kListingDateColumn ? "right" : "left") + " of " +
         std::to_string(kListingDateColumn);
}

// A date in its columns, a DOS file name and a size of digits only: nothing to tell.
bool IsWellFormedEntry(std::string_view text, const EntryColumns& entry) {
  const std::string_view size = entry.size();
  char bad = 0;
  return DateAt(text, kListingDateColumn - 1) != 0 && NameProblem(entry.name(), &bad) == nullptr &&
         !size.empty() && std::all_of(size.begin(), size.end(), IsDigit);
}

}  // namespace

std::string ListingSummary(std::string_view listing, int entries, int description_lines,
                           std::string_view dir_file) {
  std::string summary;
  summary.reserve(listing.size() + dir_file.size() + 64);
  summary.append("veldan: ").append(listing).append(": ");
  AppendPlural(summary, entries, "entry", "entries");
  summary.append(", ");
  AppendPlural(summary, description_lines, "description line", "description lines");
  summary.append(", for ").append(dir_file);
  return summary;
}

ListingLint::ListingLint(std::string listing, std::string dir_file)
    : listing_(std::move(listing)), dir_file_(std::move(dir_file)) {}

void ListingLint::Warn(Kind kind, const std::string& text) {
  Group& group = groups_[kind];
  if (static_cast<int>(group.shown.size()) < kShownPerKind) {
    group.shown.push_back(Warning(listing_, number_, text));
  } else if (group.first_hidden == 0) {
    group.first_hidden = number_;
  }
  ++group.count;
}

void ListingLint::FeedEntry(const Line& line, const EntryColumns& entry) {
  ++number_;
  if (entries_++ == 0)
    before_first_ = number_ - 1;
  // The common case, a well-formed entry, is told apart with no text made. Its name, columns
  // 1-13 without their spaces, has no NameProblem: a DOS name, as the layout's test has it.
  if (IsWellFormedEntry(line.view(), entry)) {
    layout_.FeedDosNamed(line.view());
  } else {
    layout_.Feed(line.view());
    LookAtEntry(line.view(), entry);
  }
  NoteCut(entry.description().size());
}

void ListingLint::FeedDescription(const Line& line) {
  ++number_;
  layout_.Feed(line.view());
  const std::string_view text = line.view();
  const bool entry_like = LookAtDescription(line);
  const std::string_view lost = TrimSpaces(text.substr(0, kListingDescriptionColumn - 1));
  if (!entry_like && entries_ > 0 && !lost.empty()) {
    Warn(kLostStart, "a description line is read from " + kDescriptionColumnText +
                         ": the text before it, " + Quoted(lost) + ", is dropped");
  }
  // Only the last spaces of a line may go past the 50 characters unseen.
  const std::string_view description = Columns(text, kListingDescriptionColumn);
  std::size_t stored_length = description.size();
  while (stored_length > 0 && description[stored_length - 1] == ' ') --stored_length;
  NoteCut(stored_length);
}

void ListingLint::NoteCut(std::size_t stored_length) {
  if (stored_length > kDescriptionWidth && cut_++ == 0)
    first_cut_ = number_;
}

void ListingLint::LookAtEntry(std::string_view text, const EntryColumns& entry) {
  const std::string_view name = entry.name();
  // A rule holds nothing but hyphens and spaces (an entry line stops at its first character).
  std::size_t other = 0;
  while (other < text.size() && (text[other] == '-' || text[other] == ' ')) ++other;
  if (other == text.size()) {
    Warn(kRule, "a rule of hyphens reaches " + kHyphenColumnText +
                    " and is stored as an entry named " + Quoted(BoundedText<12>(name).view()));
    return;
  }
  const std::string_view size = entry.size();
  const bool date = DateAt(text, kListingDateColumn - 1) != 0;
  std::string faults = NameFault(name);
  const std::string size_fault = SizeFault(size);
  if (!size_fault.empty())
    faults += (faults.empty() ? "" : "; ") + size_fault;
  if (!date) {
    faults += (faults.empty() ? "" : "; ") + kDateColumns + " hold " +
              Quoted(Columns(text, kListingDateColumn, kListingDateWidth)) + ", not a date";
  }
  // A stored name that begins as the mark of a moved entry reads as moved from the start.
  if (IsMovedName(name))
    faults += "; it begins with \"*\", which marks a moved entry: it will never be moved";
  if (!faults.empty())
    Warn(kDoubtfulEntry, "doubtful entry: " + faults);
}

bool ListingLint::LookAtDescription(const Line& line) {
  const std::string_view text = line.view();
  const auto [name_start, name_end] = NextWord(text, 0);
  if (name_start > kMostLeadingSpaces || name_start == name_end)
    return false;
  const std::string_view name = text.substr(name_start, name_end - name_start);
  char bad = 0;
  if (NameProblem(name, &bad) != nullptr)
    return false;
  // The date is the second word, or the third after a size.
  std::pair<std::size_t, std::size_t> word = NextWord(text, name_end);
  if (word.first < word.second && text.find_first_not_of("0123456789,", word.first) >= word.second)
    word = NextWord(text, word.second);
  const std::size_t start = word.first;
  const std::size_t date_length = start < word.second ? DateAt(text, start) : 0;
  if (date_length > 0) {
    const std::size_t column = start + 1;
    const std::string date(text.substr(start, date_length));
    std::string fault;
    if (column != kListingDateColumn)
      fault = "its date " + date + " starts in column " + std::to_string(column) + ", " +
              Offset(column);
    if (text[start + 2] == '/')
      fault += (fault.empty() ? "its date " + date + " is" : std::string(", and is")) +
               " written with slashes";
    Warn(kOffColumn, "looks like an entry line, but " + fault + "; stored as a description line");
    return true;
  }
  // Without a date, only a name with an extension in column 1 is taken for a missed entry.
  if (name_start != 0 || name.find('.') == std::string_view::npos)
    return false;
  Warn(kNoDate, "looks like an entry line for " + Quoted(name) +
                    ", but has no date; stored as a description line");
  return true;
}

std::vector<std::string> ListingLint::Report() const {
  std::vector<std::string> lines;
  lines.push_back(ListingSummary(listing_, entries_, number_, dir_file_));
  if (number_ == 0) {
    lines.push_back(Warning(listing_, 0, "the listing is empty"));
  } else if (entries_ == 0) {
    const std::string which =
        number_ == 1
            ? std::string("its one line is stored as a description line")
            : "all its " + std::to_string(number_) + " lines are stored as description lines";
    lines.push_back(Warning(
        listing_, 0,
        "no entry line: " + which + " with no entry, and nothing of this listing will be moved"));
  } else if (before_first_ > 0) {
    const std::string which = before_first_ == 1
                                  ? std::string("line 1 comes")
                                  : "lines 1-" + std::to_string(before_first_) + " come";
    lines.push_back(Warning(listing_, 1,
                            which + " before the first entry and " +
                                (before_first_ == 1 ? "is" : "are") +
                                " stored with no entry, using up " +
                                Plural(before_first_, "description line", "description lines") +
                                " of the " + std::to_string(kMaxRecords) + " a database holds"));
  }
  static const std::string kMore[kKinds] = {
      "lines look like entry lines with the date out of place",
      "lines look like entry lines without a date",
      "rules of hyphens are stored as entries",
      "doubtful entries",
      "description lines lose text before " + kDescriptionColumnText,
  };
  for (int kind = 0; kind < kKinds; ++kind) {
    const Group& group = groups_[kind];
    lines.insert(lines.end(), group.shown.begin(), group.shown.end());
    const int hidden = group.count - static_cast<int>(group.shown.size());
    if (hidden > 0) {
      lines.push_back(Warning(listing_, group.first_hidden,
                              std::to_string(hidden) + " more " + kMore[kind] + " (not shown)"));
    }
  }
  if (entries_ == 0 || groups_[kOffColumn].count > 0 || groups_[kNoDate].count > 0)
    lines.push_back("veldan: " + listing_ + ": note: " + std::string(kEntryLayout));
  if (cut_ > 0) {
    lines.push_back(Warning(listing_, first_cut_,
                            cut_ == 1 ? std::string("a description line is longer than 50 "
                                                    "characters and cut to 50")
                                      : std::to_string(cut_) +
                                            " description lines are longer than 50 characters "
                                            "and cut to 50 (the first is line " +
                                            std::to_string(first_cut_) + ")"));
  }
  const ListingLayout layout = layout_.Layout();
  if (layout.family != LayoutFamily::kNone &&
      !(layout.family == LayoutFamily::kDir && layout.exact)) {
    lines.push_back("veldan: " + listing_ + ": note: build with /A to read it as " +
                    LayoutName(layout));
  }
  return lines;
}

}  // namespace veldan
