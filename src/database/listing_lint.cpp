// The lint of the build's input. Its columns are those the build reads a listing by.
#include "database/listing_lint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "database/listing_layout.h"
#include "database/records.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = decltype(DescriptionRecord::Text)::kCapacity;
// An entry line that missed the column rule may start this many columns late.
constexpr std::size_t kMostLeadingSpaces = 3;

constexpr std::string_view kEntryLayout =
    "an entry line has its name in columns 1-13, its size in 14-21 and its date MM-DD-YY in "
    "columns 24-31 (the first \"-\" in column 26)";

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a character is to a DOS file name. Letters include the characters above 127, which code
// page 437 uses for accented ones.
enum NameClass : unsigned { kNotAllowed, kLetterOrDigit, kPunctuation, kSpace, kWildcard, kDot };

// Per character, a count of one in the eight bits of its class: summed over a name, they count
// its characters of each class. A name comes from a line, so it has at most 255 characters and
// no count overflows.
constexpr std::uint64_t One(NameClass name_class) { return std::uint64_t{1} << (8 * name_class); }
constexpr unsigned CountOf(std::uint64_t counts, NameClass name_class) {
  return static_cast<unsigned>(counts >> (8 * name_class)) & 255u;
}

constexpr std::array<std::uint64_t, 256> MakeNameClasses() {
  std::array<std::uint64_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter_or_digit =
        c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    classes[static_cast<std::size_t>(c)] = One(letter_or_digit ? kLetterOrDigit : kNotAllowed);
  }
  for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
    classes[static_cast<unsigned char>(c)] = One(kPunctuation);
  classes[' '] = One(kSpace);
  classes['*'] = One(kWildcard);
  classes['?'] = One(kWildcard);
  classes['.'] = One(kDot);
  return classes;
}

constexpr std::array<std::uint64_t, 256> kNameClasses = MakeNameClasses();

// What keeps `name` from being a DOS file name (8.3); nullptr when it is one. `*bad` receives
// the character that is not allowed, for kBadCharacter.
constexpr const char* kBadCharacter = "holds the character";
const char* NameProblem(std::string_view name, char* bad) {
  if (name.empty())
    return "is missing";
  // One pass that counts the characters of each class, then the faults in the order they are
  // told.
  std::uint64_t counts = 0;
  for (const char c : name) counts += kNameClasses[static_cast<unsigned char>(c)];
  if (CountOf(counts, kSpace) != 0)
    return "holds a space";
  if (CountOf(counts, kWildcard) != 0)
    return "holds a wildcard";
  if (CountOf(counts, kNotAllowed) != 0) {
    *bad = *std::find_if(name.begin(), name.end(), [](char c) {
      return kNameClasses[static_cast<unsigned char>(c)] == One(kNotAllowed);
    });
    return kBadCharacter;
  }
  if (CountOf(counts, kLetterOrDigit) == 0)
    return "has no letter or digit";
  const unsigned dots = CountOf(counts, kDot);
  if (dots > 1)
    return "has more than one dot";
  if (dots == 0)
    return name.size() > 8 ? "is not 8.3" : nullptr;
  // The one dot must have 1 to 8 characters before it and at most 3 after it (looked for from
  // the end, where it is near).
  std::size_t dot = name.size() - 1;
  while (name[dot] != '.') --dot;
  return dot == 0 || dot > 8 || name.size() - dot - 1 > 3 ? "is not 8.3" : nullptr;
}

// Why `name` is no DOS file name, for a warning; "" when it is one.
std::string NameFault(std::string_view name) {
  char bad = 0;
  const char* problem = NameProblem(name, &bad);
  if (problem == nullptr)
    return "";
  if (name.empty())
    return "there is no name in columns 1-13";
  std::string fault = "the name " + Quoted(name) + " " + problem;
  if (problem == kBadCharacter)
    fault += " " + Quoted(std::string(1, bad));
  return fault;
}

// Why `size` (commas removed) is no number, or "".
std::string SizeFault(std::string_view size) {
  if (size.empty())
    return "there is no size in columns 14-21";
  for (const char c : size) {
    if (!IsDigit(c))
      return "the size " + Quoted(size) + " is not a number";
  }
  return "";
}

// Whether `text` at `at` holds a date NN-NN-NN or NN/NN/NN (a year of four digits too),
// followed by a space or the end; its length, 0 when there is none.
std::size_t DateAt(std::string_view text, std::size_t at) {
  if (at + 8 > text.size())
    return 0;
  const char* const date = text.data() + at;
  const char separator = date[2];
  if (!IsDigit(date[0]) || !IsDigit(date[1]) || (separator != '-' && separator != '/') ||
      !IsDigit(date[3]) || !IsDigit(date[4]) || date[5] != separator || !IsDigit(date[6]) ||
      !IsDigit(date[7])) {
    return 0;
  }
  const std::size_t rest = text.size() - at;  // 8 or more
  if (rest >= 10 && IsDigit(date[8]) && IsDigit(date[9]) && (rest == 10 || date[10] == ' '))
    return 10;
  return rest == 8 || date[8] == ' ' ? 8 : 0;
}

// The start of the next word of `text` from `at` on, and its end.
std::pair<std::size_t, std::size_t> NextWord(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = at;
  while (end < text.size() && text[end] != ' ') ++end;
  return {at, end};
}

// "one column to the right" and the like, for a date found at `column` instead of 24.
std::string Offset(std::size_t column) {
  const std::size_t by = column > kDateColumn ? column - kDateColumn : kDateColumn - column;
  return (by == 1 ? std::string("one column") : std::to_string(by) + " columns") + " to the " +
         (column > kDateColumn ? "right" : "left") + " of 24";
}

// A date in columns 24-31, a DOS file name and a size of digits only: nothing to tell.
bool IsWellFormedEntry(std::string_view text, const EntryColumns& entry) {
  const std::string_view size = entry.size();
  char bad = 0;
  return DateAt(text, kDateColumn - 1) != 0 && NameProblem(entry.name(), &bad) == nullptr &&
         !size.empty() && std::all_of(size.begin(), size.end(), IsDigit);
}

}  // namespace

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
  // The common case, a well-formed entry, is told apart with no text made.
  if (!IsWellFormedEntry(line.view(), entry))
    LookAtEntry(line.view(), entry);
  NoteCut(entry.description().size());
}

void ListingLint::FeedDescription(const Line& line) {
  ++number_;
  const std::string_view text = line.view();
  const bool entry_like = LookAtDescription(line);
  const std::string_view lost = TrimSpaces(text.substr(0, kDescriptionColumn - 1));
  if (!entry_like && entries_ > 0 && !lost.empty()) {
    Warn(kLostStart, "a description line is read from column 32: the text before it, " +
                         Quoted(lost) + ", is dropped");
  }
  // Only the last spaces of a line may go past the 50 characters unseen.
  const std::string_view description = Columns(text, kDescriptionColumn);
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
    Warn(kRule, "a rule of hyphens reaches column 26 and is stored as an entry named " +
                    Quoted(BoundedText<12>(name).view()));
    return;
  }
  const std::string_view size = entry.size();
  const bool date = DateAt(text, kDateColumn - 1) != 0;
  std::string faults = NameFault(name);
  const std::string size_fault = SizeFault(size);
  if (!size_fault.empty())
    faults += (faults.empty() ? "" : "; ") + size_fault;
  if (!date) {
    faults += (faults.empty() ? "" : "; ") + std::string("columns 24-31 hold ") +
              Quoted(Columns(text, kDateColumn, kDateWidth)) + ", not a date";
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
    if (column != kDateColumn)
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
  lines.push_back("veldan: " + listing_ + ": " + Plural(entries_, "entry", "entries") + ", " +
                  Plural(number_, "description line", "description lines") + ", for " + dir_file_);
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
  static constexpr std::string_view kMore[kKinds] = {
      "lines look like entry lines with the date out of place",
      "lines look like entry lines without a date",
      "rules of hyphens are stored as entries",
      "doubtful entries",
      "description lines lose text before column 32",
  };
  for (int kind = 0; kind < kKinds; ++kind) {
    const Group& group = groups_[kind];
    lines.insert(lines.end(), group.shown.begin(), group.shown.end());
    const int hidden = group.count - static_cast<int>(group.shown.size());
    if (hidden > 0) {
      lines.push_back(
          Warning(listing_, group.first_hidden,
                  std::to_string(hidden) + " more " + std::string(kMore[kind]) + " (not shown)"));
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
  return lines;
}

}  // namespace veldan
