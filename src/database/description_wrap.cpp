// Descriptions kept or wrapped. The wrapped lines are built in strings that live from entry to
// entry: a build of many entries makes no allocation per entry once they have grown.
#include "database/description_wrap.h"

#include "database/listing_layout.h"
#include "database/records.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = decltype(DescriptionRecord::Text)::kCapacity;
constexpr std::string_view kContinuationLead = "| ";

bool IsWhite(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimWhite(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsWhite(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && IsWhite(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::size_t WithoutTrailingSpaces(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return end;
}

// "|" at column 32 with only spaces before it, and at most 50 characters from there.
bool IsDirContinuation(std::string_view line) {
  const std::size_t bar = kListingDescriptionColumn - 1;
  if (line.size() <= bar || line[bar] != '|')
    return false;
  for (std::size_t i = 0; i < bar; ++i) {
    if (line[i] != ' ')
      return false;
  }
  return WithoutTrailingSpaces(line.substr(bar)) <= kDescriptionWidth;
}

// The text of a continuation line without its lead and its "|".
std::string_view ContinuationText(std::string_view line) {
  std::string_view text = TrimWhite(line);
  if (!text.empty() && text.front() == '|')
    text = TrimWhite(text.substr(1));
  return text;
}

}  // namespace

void DescriptionLines::Make(std::string_view text, const std::vector<std::string>& continuations,
                            std::size_t count) {
  lines_.clear();
  if (count == 0 && text.size() <= kDescriptionWidth) {  // the common case
    lines_.push_back(text);
    return;
  }
  bool fits = text.size() <= kDescriptionWidth;
  for (std::size_t i = 0; fits && i < count; ++i) fits = IsDirContinuation(continuations[i]);
  if (fits) {
    lines_.push_back(text);
    // As the column rule stores them: the first 50 characters from column 32.
    for (std::size_t i = 0; i < count; ++i) {
      lines_.push_back(
          Columns(continuations[i], kListingDescriptionColumn).substr(0, kDescriptionWidth));
    }
    return;
  }
  wrapped_count_ = 1;
  if (wrapped_.empty())
    wrapped_.emplace_back();
  wrapped_[0].clear();
  AddWords(text);
  for (std::size_t i = 0; i < count; ++i) AddWords(ContinuationText(continuations[i]));
  for (std::size_t i = 0; i < wrapped_count_; ++i) lines_.push_back(wrapped_[i]);
}

void DescriptionLines::AddWords(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsWhite(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !IsWhite(text[end])) ++end;
    if (end > at)
      AddWord(text.substr(at, end - at));
    at = end;
  }
}

void DescriptionLines::AddWord(std::string_view word) {
  while (word.size() > kWrapWidth) {
    AddWord(word.substr(0, kWrapWidth));
    word.remove_prefix(kWrapWidth);
  }
  std::string& last = wrapped_[wrapped_count_ - 1];
  const std::size_t lead = wrapped_count_ == 1 ? 0 : kContinuationLead.size();
  if (last.size() == lead) {
    last.append(word);
  } else if (last.size() - lead + 1 + word.size() <= kWrapWidth) {
    last.append(1, ' ').append(word);
  } else {
    if (wrapped_count_ == wrapped_.size())
      wrapped_.emplace_back();
    std::string& next = wrapped_[wrapped_count_++];
    next.assign(kContinuationLead).append(word);
  }
}

}  // namespace veldan
