// The columns of a listing in DIR layout, counted from 1, as the build reads them: the one
// place the build and its lint take them from.
#pragma once

#include <cstddef>
#include <string_view>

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

}  // namespace veldan
