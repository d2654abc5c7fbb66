// The checks of a listing's fields that the lint and the any-layout reader share: whether a
// text is a DOS file name (8.3), a size, or a date.
#pragma once

#include <cstddef>
#include <string_view>

namespace veldan {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What keeps `name` from being a DOS file name of at most 8 characters, a dot and at most 3
// more; nullptr when it is one. Letters include the characters above 127, which code page 437
// uses for accented ones; a space, "*", "?" and other punctuation than !#$%&'()-@^_`{}~ are
// not allowed, and a name needs a letter or digit. When the answer is kBadCharacter, `*bad`
// receives the first character that is not allowed.
extern const char* const kBadCharacter;
const char* NameProblem(std::string_view name, char* bad);
bool IsDosName(std::string_view name);
// IsDosName, and when true `*upper` is the name with its small letters made capital: `name`
// itself when it has none, else written into `buffer` (room for 12).
bool UpperCasedDosName(std::string_view name, char* buffer, std::string_view* upper);

// Whether `text` is a size as a listing writes it: digits, with or without thousands commas
// ("1,234,567"), never a comma first or last.
inline bool IsListingSize(std::string_view text) {
  if (text.empty() || !IsDigit(text.front()) || !IsDigit(text.back()))
    return false;
  for (const char c : text) {
    if (!IsDigit(c) && c != ',')
      return false;
  }
  return true;
}

// Whether `text` at `at` holds a date NN-NN-NN or NN/NN/NN (a year of four digits too),
// followed by a space or the end; its length, 0 when there is none. The lint's test of a date
// in DIR layout.
inline std::size_t DateAt(std::string_view text, std::size_t at) {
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

// Whether `text` at `at` holds a date in any of the forms real listings use, followed by a
// space, a tab or the end: MM-DD-YY, MM/DD/YY or MM.DD.YY with a year of 2, 3 (a generator's
// 102 for 2002) or 4 digits, a month 01-12 and a day 01-31. Its length, 0 when there is none.
std::size_t ListingDateAt(std::string_view text, std::size_t at);

// Whether `word` is a date YYMMDD (a month 01-12 and a day 01-31).
bool IsCompactDate(std::string_view word);

}  // namespace veldan
