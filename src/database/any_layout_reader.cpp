// The any-layout reading. An entry is gathered from its entry line and the continuation lines
// below it, and handed on once a line ends it: a blank line, a rule, a heading or title, the
// next entry line, or the end of the listing. Its lines are copied into strings that live from
// entry to entry, so that a listing of many entries makes no allocation per entry.
#include "database/any_layout_reader.h"

#include <algorithm>

#include "database/dos_fields.h"
#include "database/records.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = decltype(DescriptionRecord::Text)::kCapacity;

// `name` with its small letters made capital, in `buffer`.
std::string_view UpperCased(std::string_view name, std::array<char, 256>& buffer) {
  const std::size_t length = std::min(name.size(), buffer.size());
  for (std::size_t i = 0; i < length; ++i) {
    buffer[i] = AsciiUpper(name[i]);
  }
  return std::string_view(buffer.data(), length);
}

// `size` without its commas, in `buffer` when it has any.
std::string_view WithoutCommas(std::string_view size, std::array<char, 256>& buffer) {
  if (size.find(',') == std::string_view::npos)
    return size;
  std::size_t length = 0;
  for (std::size_t i = 0; i < size.size() && length < buffer.size(); ++i) {
    if (size[i] != ',')
      buffer[length++] = size[i];
  }
  return std::string_view(buffer.data(), length);
}

// `text` copied into `buffer`, unless it is there already.
std::string_view Kept(std::string_view text, std::array<char, 256>& buffer) {
  if (text.data() == buffer.data())
    return text;
  const std::size_t length = std::min(text.size(), buffer.size());
  std::copy_n(text.data(), length, buffer.data());
  return std::string_view(buffer.data(), length);
}

// Whether a rule can start with `c` (IsRuleLine, told from the first character).
bool IsRuleStart(char c) { return c == '-' || c == '=' || c == '*' || c == '_'; }

// What a line is to the reading, by its lead.
enum class Lead { kBlank, kColumnOne, kOneSpace, kContinuation };

// A line led by a tab, by two spaces or more, or by "|" (after spaces or none) continues the
// description above; one space and text is a heading.
Lead LeadOf(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  if (first == line.size())
    return Lead::kBlank;
  const char c = line[first];
  if (c == '\t')
    return IsBlankLine(line.substr(first)) ? Lead::kBlank : Lead::kContinuation;
  if (c == '|' || first >= 2)
    return Lead::kContinuation;
  return first == 0 ? Lead::kColumnOne : Lead::kOneSpace;
}

}  // namespace

void SkippedLines::Add(int line, std::string_view text) {
  if (count++ < kShownLines)
    shown.emplace_back(line, std::string(text));
}

bool AnyLayoutReader::FeedFirst(std::string_view line) {
  if (stopped_)
    return false;
  first_lines_.append(line);
  first_line_ends_.push_back(first_lines_.size());
  detector_.Feed(line);
  return !detector_.Done() || Decide();
}

bool AnyLayoutReader::Finish() {
  if (stopped_ || (!decided_ && !Decide()))
    return false;
  return Close();
}

// The layout from the lines kept so far, which are then read as every later one.
bool AnyLayoutReader::Decide() {
  decided_ = true;
  layout_ = detector_.Layout();
  const std::string lines = std::move(first_lines_);
  const std::vector<std::size_t> ends = std::move(first_line_ends_);
  first_lines_ = {};
  first_line_ends_ = {};
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    if (!Read(std::string_view{lines}.substr(start, end - start)))
      return false;
    start = end;
  }
  // The lines kept go now; the entry at hand must not point into them.
  if (open_ && !persisted_)
    Persist();
  return true;
}

bool AnyLayoutReader::Read(std::string_view line) {
  ++number_;
  if (layout_.family == LayoutFamily::kNone)
    return true;
  switch (LeadOf(line)) {
    case Lead::kBlank: return Close();
    case Lead::kColumnOne:
      if (!Close())
        return false;
      if (!IsRuleStart(line.front()) || !IsRuleLine(line))
        ReadColumnOne(line);
      return true;
    case Lead::kOneSpace:
      if (!Close())
        return false;
      if (!IsRuleLine(line) && entries_ > 0)
        skipped_.headings.Add(number_, line);
      return true;
    case Lead::kContinuation: break;
  }
  // A rule among the continuation lines is part of the description.
  if (open_) {
    if (!persisted_)
      Persist();  // the entry line, the line before this one, is still there
    if (continuation_count_ == continuations_.size())
      continuations_.emplace_back();
    continuations_[continuation_count_++].assign(line);
  } else if (!dropping_) {
    skipped_.no_entry_above.Add(number_, line);
  }
  return true;
}

void AnyLayoutReader::ReadColumnOne(std::string_view line) {
  if (layout_.family == LayoutFamily::kDir)
    ReadDirLine(line);
  else
    ReadNameLine(line);
}

void AnyLayoutReader::ReadDirLine(std::string_view line) {
  DirEntryLine entry;
  if (ReadExactDirLine(line, &entry, name_buffer_.data())) {  // the common case
    Open(entry.name, entry.size, entry.description, true);
    return;
  }
  if (!ReadDirEntryLine(line, &entry)) {
    // A title, a "Name Size Date" row, or an entry line out of shape.
    NameEntryLine name;
    if (ReadNameEntryLine(line, &name) && LooksLikeFileName(name.name))
      skipped_.entry_like.Add(number_, line);
    return;
  }
  if (entry.directory_row)
    return;
  if (!entry.dos_name && !IsDosName(entry.name)) {
    skipped_.not_dos_names.Add(number_, entry.name);
    dropping_ = true;
    return;
  }
  Open(entry.name, entry.size, entry.description);
}

void AnyLayoutReader::ReadNameLine(std::string_view line) {
  NameEntryLine entry;
  ReadNameEntryLine(line, &entry);
  const LeadToken token = layout_.token;
  const bool has_token = (token == LeadToken::kCounter && entry.counter) ||
                         (token == LeadToken::kSize && (entry.size || entry.k_size)) ||
                         (token == LeadToken::kDate && entry.date);
  if (!IsDosName(entry.name)) {
    if (LooksLikeFileName(entry.name)) {
      skipped_.not_dos_names.Add(number_, entry.name);
      dropping_ = true;
    }
    return;
  }
  if (entry.name.find('.') == std::string_view::npos && !has_token)
    return;  // a title line
  std::string_view text = has_token ? entry.after_token : entry.text;
  // A size and a date, as a DIR layout line with its date far out of column has them.
  if (token == LeadToken::kSize && has_token && ListingDateAt(text, 0) > 0) {
    text = text.substr(ListingDateAt(text, 0));
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  }
  Open(entry.name, token == LeadToken::kSize && entry.size ? entry.token : std::string_view(),
       text);
}

void AnyLayoutReader::Open(std::string_view name, std::string_view size, std::string_view text,
                           bool upper) {
  open_ = true;
  persisted_ = false;
  entry_number_ = number_;
  name_ = upper ? name : UpperCased(name, name_buffer_);
  size_ = WithoutCommas(size, size_buffer_);
  text_ = text;
  continuation_count_ = 0;
}

void AnyLayoutReader::Persist() {
  name_ = Kept(name_, name_buffer_);
  size_ = Kept(size_, size_buffer_);
  text_ = Kept(text_, text_buffer_);
  persisted_ = true;
}

bool AnyLayoutReader::Close() {
  dropping_ = false;
  if (!open_)
    return true;
  open_ = false;
  const std::vector<std::string_view>* description = &one_line_;
  if (continuation_count_ == 0 && text_.size() <= kDescriptionWidth) {  // the common case
    one_line_[0] = text_;
  } else {
    description_.Make(text_, continuations_, continuation_count_);
    description = &description_.lines();
  }
  ++entries_;
  EntryRead entry;
  entry.line = entry_number_;
  entry.name = name_;
  entry.size = size_;
  entry.description = description;
  if (sink_.Take(entry))
    return true;
  stopped_ = true;
  return false;
}

AnyLayoutListing ReadAnyLayout(const std::vector<std::string>& lines) {
  struct Collect : EntrySink {
    std::vector<AnyLayoutEntry> entries;
    bool Take(const EntryRead& entry) override {
      entries.push_back({entry.line,
                         std::string(entry.name),
                         std::string(entry.size),
                         {entry.description->begin(), entry.description->end()}});
      return true;
    }
  } collect;
  AnyLayoutReader reader(collect);
  for (const std::string& line : lines) reader.Feed(line);
  reader.Finish();
  return {reader.layout(), std::move(collect.entries), reader.skipped()};
}

}  // namespace veldan
