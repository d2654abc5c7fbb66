// The DIR layout, columns counted from 1: the one place for how a listing in it is read (the
// build, its lint and the any-layout reader) and how the move run writes an entry into a DIR
// file. What is read and what is written differ: a listing's size field starts at column 14 and
// its description is read from 32, while an entry is written with its size flush right to 21
// (from 16 at the earliest) and its first description line from 34.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "support/text_helpers.h"

namespace veldan {

// Read from a listing.
inline constexpr std::size_t kListingNameColumn = 1;
inline constexpr std::size_t kListingNameWidth = 13;
inline constexpr std::size_t kListingSizeColumn = 14;  // thousands commas allowed
inline constexpr std::size_t kListingSizeWidth = 8;
inline constexpr std::size_t kListingDateColumn = 24;  // MM-DD-YY
inline constexpr std::size_t kListingDateWidth = 8;
// An entry line has the first hyphen of its date in this column; every other line is a
// description line of the entry above it.
inline constexpr std::size_t kEntryDateHyphenColumn = 26;
// The description of an entry line, and the whole of a description line, from here on.
inline constexpr std::size_t kListingDescriptionColumn = 32;

// Written into a DIR file.
inline constexpr int kWrittenNameColumn = 1;
inline constexpr int kWrittenSizeColumn = 16;      // a size of up to 6 characters starts here
inline constexpr int kWrittenSizeLastColumn = 21;  // every size ends here
inline constexpr int kWrittenDateColumn = 24;
inline constexpr int kWrittenDescriptionColumn = 34;
inline constexpr int kWrittenContinuationColumn = 32;

static_assert(kListingDateColumn + 2 == kEntryDateHyphenColumn,
              "MM- comes before the first hyphen");
static_assert(kWrittenContinuationColumn == static_cast<int>(kListingDescriptionColumn),
              "a continuation line is written where a listing's description lines are read");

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
      : name_(TrimSpaces(Columns(line, kListingNameColumn, kListingNameWidth))),
        description_(TrimSpaces(Columns(line, kListingDescriptionColumn))) {
    const std::string_view size = Columns(line, kListingSizeColumn, kListingSizeWidth);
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
  std::array<char, kListingSizeWidth> digits_;  // a size written with commas, without them
};

}  // namespace veldan
