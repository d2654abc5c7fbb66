// The description lines an entry read in any layout (option /A) is stored with: kept as they
// are when they already fit the DIR layout, otherwise joined and wrapped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldan {

// The longest line of a description that is joined and wrapped; each further line is stored
// as "| " and such a line, so that it lands in the column of a DIR layout continuation line.
inline constexpr std::size_t kWrapWidth = 45;

// Where the lines of one entry are made, kept from entry to entry so that its buffers are
// reused.
class DescriptionLines {
 public:
  // The description lines from the text of the entry line (without spaces or tabs at either
  // end) and its continuation lines as written, into lines(); each at most 50 characters, the first
  // the entry's description, each further one led by "|". When they already fit the DIR layout (the
  // text at most 50 characters, each continuation line "|" at column 32 with only spaces before it
  // and at most 50 characters from there, trailing spaces aside), the text and the lines from
  // column 32 as the column rule stores them; otherwise the words of the text and of the
  // continuation lines (without their lead and "|") joined by single spaces and wrapped at spaces
  // into lines of at most kWrapWidth characters (a longer word cut), every line after the first led
  // by
  // "| ". The views point into the arguments or into this object, until the next Make.
  void Make(std::string_view text, const std::vector<std::string>& continuations,
            std::size_t count);
  const std::vector<std::string_view>& lines() const { return lines_; }

 private:
  void AddWords(std::string_view text);
  void AddWord(std::string_view word);

  std::vector<std::string_view> lines_;
  std::vector<std::string> wrapped_;  // the first `wrapped_count_` in use
  std::size_t wrapped_count_ = 0;
};

}  // namespace veldan
