// The columns of a listing in DIR layout, counted from 1, as the build reads them: the one
// place the build and its lint take them from.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "support/text_helpers.h"

namespace veldan {

inline constexpr std::size_t kNameColumn = 1;
inline constexpr std::size_t kNameWidth = 13;
inline constexpr std::size_t kSizeColumn = 14;  // thousands commas allowed
inline constexpr std::size_t kSizeWidth = 8;
inline constexpr std::size_t kDateColumn = 24;  // MM-DD-YY
inline constexpr std::size_t kDateWidth = 8;
// An entry line has the first hyphen of its date in this column; every other line is a
// description line of the entry above it.
inline constexpr std::size_t kEntryDateHyphenColumn = 26;
inline constexpr std::size_t kDescriptionColumn = 32;

static_assert(kDateColumn + 2 == kEntryDateHyphenColumn, "MM- comes before the first hyphen");

inline bool IsEntryLine(std::string_view line) {
  return line.size() >= kEntryDateHyphenColumn && line[kEntryDateHyphenColumn - 1] == '-';
}

// The columns of an entry line as the build stores them, cut once for the build and its lint:
// the name (columns 1-13) and the size (columns 14-21, thousands commas removed) without their
// spaces, and the description from column 32 without its spaces. The views point into the line,
// or for a size with commas into the object itself, which is therefore never copied.
class EntryColumns {
 public:
  explicit EntryColumns(std::string_view line)
      : name_(TrimSpaces(Columns(line, kNameColumn, kNameWidth))),
        description_(TrimSpaces(Columns(line, kDescriptionColumn))) {
    const std::string_view size = Columns(line, kSizeColumn, kSizeWidth);
    if (size.find(',') == std::string_view::npos) {
      size_ = TrimSpaces(size);
      return;
    }
    std::size_t length = 0;
    for (const char c : size) {
      if (c != ',')
        digits_[length++] = c;
    }
    size_ = TrimSpaces(std::string_view(digits_.data(), length));
  }
  EntryColumns(const EntryColumns&) = delete;
  EntryColumns& operator=(const EntryColumns&) = delete;

  std::string_view name() const { return name_; }
  std::string_view size() const { return size_; }
  std::string_view description() const { return description_; }

 private:
  std::string_view name_;
  std::string_view description_;
  std::string_view size_;
  std::array<char, kSizeWidth> digits_;  // a size written with commas, without them
};

}  // namespace veldan
