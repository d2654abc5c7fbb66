// The any-layout reading. An entry is gathered from its entry line and the continuation lines
// below it, and handed on once a line ends it: a blank line, a rule, a heading or title, the
// next entry line, or the end of the listing.
#include "database/any_layout_reader.h"

#include <cstddef>

#include "database/dos_fields.h"
#include "database/listing_layout.h"
#include "database/records.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = decltype(DescriptionRecord::Text)::kCapacity;

bool IsWhite(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimWhite(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsWhite(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && IsWhite(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::string_view TrimTrailingSpaces(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// The text of a continuation line, without its lead and its "|".
std::string_view ContinuationText(std::string_view line) {
  std::string_view text = TrimWhite(line);
  if (!text.empty() && text.front() == '|')
    text = TrimWhite(text.substr(1));
  return text;
}

bool FitsDirLayout(std::string_view text, const std::vector<std::string_view>& continuations) {
  if (text.size() > kDescriptionWidth)
    return false;
  for (const std::string_view line : continuations) {
    const std::size_t bar = kListingDescriptionColumn - 1;
    if (line.size() <= bar || line[bar] != '|' || line.find_first_not_of(' ') != bar ||
        TrimTrailingSpaces(line.substr(bar)).size() > kDescriptionWidth) {
      return false;
    }
  }
  return true;
}

// Adds `word` to the wrapped lines, starting a new line where it does not fit.
void AddWord(std::string_view word, std::vector<std::string>& lines) {
  while (word.size() > kWrapWidth) {
    AddWord(word.substr(0, kWrapWidth), lines);
    word.remove_prefix(kWrapWidth);
  }
  std::string& last = lines.back();
  if (last.empty()) {
    last = word;
  } else if (last.size() + 1 + word.size() <= kWrapWidth) {
    last.append(1, ' ').append(word);
  } else {
    lines.emplace_back(word);
  }
}

void AddWords(std::string_view text, std::vector<std::string>& lines) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsWhite(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !IsWhite(text[end])) ++end;
    if (end > at)
      AddWord(text.substr(at, end - at), lines);
    at = end;
  }
}

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string WithoutCommas(std::string_view size) {
  std::string digits;
  for (const char c : size) {
    if (c != ',')
      digits += c;
  }
  return digits;
}

// A line that does not begin at column 1 continues the description above when it is led by a
// tab, by two spaces or more, or by "|" after its spaces; one space and text is a heading.
bool IsContinuation(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == 0)
    return line[0] == '|' || line[0] == '\t';
  return first >= 2 || line[first] == '\t' || line[first] == '|';
}

class Reader {
 public:
  explicit Reader(AnyLayoutListing& out) : out_(out) {}
  void Read(const std::vector<std::string>& lines);

 private:
  void ReadColumnOne(std::string_view line);
  void ReadDirLine(std::string_view line);
  void ReadNameLine(std::string_view line);
  void Open(std::string_view name, std::string_view size, std::string_view text);
  void LeaveOut(std::string_view name);
  void Close();

  AnyLayoutListing& out_;
  int number_ = 0;
  bool open_ = false;      // an entry is being gathered
  bool dropping_ = false;  // continuation lines belong to a left-out entry
  AnyLayoutEntry entry_;
  std::string_view text_;
  std::vector<std::string_view> continuations_;
};

void Reader::Read(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    ++number_;
    // A rule among the continuation lines is part of the description.
    if (IsBlankLine(line) || (IsRuleLine(line) && !IsContinuation(line))) {
      Close();
    } else if (!IsWhite(line.front()) && line.front() != '|') {
      ReadColumnOne(line);
    } else if (!IsContinuation(line)) {
      Close();
      if (!out_.entries.empty())
        out_.headings.Add(number_, line);
    } else if (open_) {
      continuations_.push_back(line);
    } else if (!dropping_) {
      out_.no_entry_above.Add(number_, line);
    }
  }
  Close();
}

void Reader::ReadColumnOne(std::string_view line) {
  Close();
  if (out_.layout.family == LayoutFamily::kDir)
    ReadDirLine(line);
  else
    ReadNameLine(line);
}

void Reader::ReadDirLine(std::string_view line) {
  DirEntryLine entry;
  if (!ReadDirEntryLine(line, &entry)) {
    // A title, a "Name Size Date" row, or an entry line out of shape.
    NameEntryLine name;
    if (ReadNameEntryLine(line, &name) && LooksLikeFileName(name.name))
      out_.entry_like.Add(number_, line);
    return;
  }
  if (entry.directory_row)
    return;
  if (!IsDosName(entry.name))
    return LeaveOut(entry.name);
  Open(entry.name, WithoutCommas(entry.size), entry.description);
}

void Reader::ReadNameLine(std::string_view line) {
  NameEntryLine entry;
  ReadNameEntryLine(line, &entry);
  const LeadToken token = out_.layout.token;
  const bool has_token = (token == LeadToken::kCounter && entry.counter) ||
                         (token == LeadToken::kSize && (entry.size || entry.k_size)) ||
                         (token == LeadToken::kDate && entry.date);
  if (!IsDosName(entry.name)) {
    if (LooksLikeFileName(entry.name))
      LeaveOut(entry.name);
    return;
  }
  if (entry.name.find('.') == std::string_view::npos && !has_token)
    return;  // a title line
  const std::string size =
      token == LeadToken::kSize && entry.size ? WithoutCommas(entry.token) : std::string();
  std::string_view text = has_token ? entry.after_token : entry.text;
  // A size and a date, as a DIR layout line with its date far out of column has them.
  if (token == LeadToken::kSize && has_token && ListingDateAt(text, 0) > 0)
    text = text.substr(ListingDateAt(text, 0));
  Open(entry.name, size, text);
}

void Reader::Open(std::string_view name, std::string_view size, std::string_view text) {
  entry_ = AnyLayoutEntry{};
  entry_.line = number_;
  entry_.name = UpperCase(name);
  entry_.size = size;
  text_ = text;
  continuations_.clear();
  open_ = true;
}

void Reader::LeaveOut(std::string_view name) {
  out_.not_dos_names.Add(number_, name);
  dropping_ = true;
}

void Reader::Close() {
  dropping_ = false;
  if (!open_)
    return;
  open_ = false;
  entry_.description = DescriptionLines(text_, continuations_);
  out_.entries.push_back(std::move(entry_));
}

}  // namespace

void SkippedLines::Add(int line, std::string_view text) {
  if (count++ < kShownLines)
    shown.emplace_back(line, std::string(text));
}

AnyLayoutListing ReadAnyLayout(const std::vector<std::string>& lines) {
  AnyLayoutListing listing;
  listing.layout = DetectLayout(lines);
  if (listing.layout.family != LayoutFamily::kNone)
    Reader(listing).Read(lines);
  return listing;
}

std::vector<std::string> DescriptionLines(std::string_view text,
                                          const std::vector<std::string_view>& continuations) {
  std::vector<std::string> lines;
  text = TrimWhite(text);
  if (FitsDirLayout(text, continuations)) {
    lines.emplace_back(text);
    for (const std::string_view line : continuations)
      lines.emplace_back(Columns(line, kListingDescriptionColumn));
    return lines;
  }
  lines.emplace_back();
  AddWords(text, lines);
  for (const std::string_view line : continuations) AddWords(ContinuationText(line), lines);
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, "| ");
  return lines;
}

}  // namespace veldan
